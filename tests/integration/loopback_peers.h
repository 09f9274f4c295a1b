// Small operator-side peers on 127.0.0.1 for tests of the agent over the real poller: a web
// server that answers each request with a fixed reply and closes, and a UDP relay that
// answers tickets, registration images, images and channel tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fixed_buffer.h"

// Answers every HTTP request with reply(requestText), then closes the connection.
class OneShotWebServer {
 public:
  explicit OneShotWebServer(std::function<std::string(const std::string&)> reply);
  ~OneShotWebServer();
  uint16_t Port() const { return port_; }
  std::vector<std::string> Requests() const;

 private:
  void Serve();
  std::function<std::string(const std::string&)> reply_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A relay with a registration port and a test port; messages are wrapped with prefixLength
// bytes of prefix and the key, as the dialer wraps them.
class UdpRelay {
 public:
  enum class Answers { All, TicketsOnly, None };
  UdpRelay(int prefixLength, std::string key, std::string prefixSource,
           Answers answers = Answers::All);
  ~UdpRelay();
  uint16_t RegistrationPort() const { return regPort_; }
  uint16_t TestPort() const { return testPort_; }
  // Unwrapped messages received, in order.
  std::vector<std::string> Received() const;
  // Sends an unwrapped text to the last peer of the registration port, as one datagram.
  void SendRaw(const std::string& bytes);
  void Send(const std::string& message);
  uint32_t userKey() const { return userKey_; }

 private:
  void Serve();
  void Answer(int socket, const std::string& message, const void* peer, unsigned peerLength);
  std::string Wrap(const std::string& message) const;
  int prefixLength_;
  std::string key_;
  std::string prefix_;
  Answers answers_;
  int regSocket_ = -1;
  int testSocket_ = -1;
  uint16_t regPort_ = 0;
  uint16_t testPort_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<std::string> received_;
  std::vector<uint8_t> lastPeer_;
  uint32_t userKey_ = 0;
  uint32_t sequence_ = 0;
  std::thread thread_;
};
