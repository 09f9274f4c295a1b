// Small peers on 127.0.0.1 and a recording listener for the poller tests.
//
// UdpEchoPeer answers every datagram with the same bytes and can send on its own; TcpPeer
// accepts connections and lets the test read, answer and close each of them. Each peer runs
// one thread of its own; the test thread drives it through its methods. RecordingListener
// keeps what the poller delivered, guarded by a mutex, and waits for it with a deadline.
// PollerTest gives each test a poller on a manual clock, not yet started.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "foundation/fixed_buffer.h"
#include "foundation/poller_interfaces.h"
#include "foundation/url.h"
#include "net/wpoller.h"

inline constexpr uint32_t kLoopback = 0x7F000001;
inline constexpr auto kDeadline = std::chrono::seconds(10);

// Polls condition until it holds or the deadline passes; true when it held.
bool WaitUntil(const std::function<bool()>& condition);

// Open file descriptors of this process.
int OpenDescriptorCount();

FixedBuffer Bytes(const std::string& text);

struct PollerEvent {
  enum class Kind { Ready, Closed, Failed, Data };
  Kind kind;
  int id;
  std::string data;
  uint32_t request = 0;
};

class RecordingListener : public WPollerListener {
 public:
  void OnPollerReady(bool ok, int value) override;
  void OnConnectionClosed(int id, uint32_t request) override;
  void OnConnectionFailed(int id, uint32_t request) override;
  void OnData(int id, const FixedBuffer& data, int length, uint32_t request) override;

  // Waits until condition holds for the events so far; true when it did before the deadline.
  bool WaitFor(const std::function<bool(const std::vector<PollerEvent>&)>& condition);
  bool WaitForData(int id, const std::string& text);
  bool WaitForCount(PollerEvent::Kind kind, int id, int count);

  std::vector<PollerEvent> Events() const;
  int Count(PollerEvent::Kind kind, int id) const;
  // Every byte delivered for id, in order.
  std::string DataOf(int id) const;

 private:
  void Record(PollerEvent event);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PollerEvent> events_;
};

// The message sink of the tests: keeps every text.
class MessageLog {
 public:
  std::function<void(const std::string&)> Sink();
  std::vector<std::string> Messages() const;
  bool Contains(const std::string& text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

class UdpEchoPeer {
 public:
  UdpEchoPeer();
  ~UdpEchoPeer();
  uint16_t Port() const { return port_; }

  std::vector<std::string> Received() const;
  bool WaitForReceived(size_t count);
  // Where the last datagram came from.
  sockaddr_in LastSource() const;
  // Sends from the peer's own socket.
  void SendTo(const sockaddr_in& target, const std::string& bytes);

 private:
  void Run();

  int socket_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  sockaddr_in lastSource_{};
  std::thread thread_;
};

class TcpPeer {
 public:
  TcpPeer();
  ~TcpPeer();
  uint16_t Port() const { return port_; }

  int Connections() const;
  // Bytes received so far on connection index (0 for the first accepted).
  std::string Received(int connection) const;
  bool WaitForReceived(int connection, const std::string& text);
  bool IsClosedByPeer(int connection) const;
  void Send(int connection, const std::string& bytes);
  void Close(int connection);
  // Ends the connection with a reset (RST) in place of the ordinary close.
  void Reset(int connection);

 private:
  struct Connection {
    int socket = -1;
    std::string received;
    bool closedByPeer = false;
  };
  void Run();
  void RunOnPeerThread(std::function<void()> task);

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::deque<Connection> connections_;
  std::vector<std::function<void()>> tasks_;
  std::thread thread_;
};

// A listening socket whose accept queue is full: a new connect to it stays under way.
class StuckListener {
 public:
  StuckListener();
  ~StuckListener();
  uint16_t Port() const { return port_; }
  // Accepts the filler, then the next connection once its handshake is retried, and reads
  // from it until count bytes came or the deadline passed.
  std::string ReleaseAndRead(size_t count);

 private:
  int listener_ = -1;
  int filler_ = -1;
  uint16_t port_ = 0;
};

// A loopback TCP port that refuses connections: bound, so no one else takes it, but not
// listening.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  uint16_t Port() const { return port_; }

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};

// Resolves "portal.test" to 127.0.0.1 and nothing else, without touching the network.
class StubResolver final : public HostResolver {
 public:
  uint32_t ResolveIpv4(const std::string& host) const override {
    return host == "portal.test" ? kLoopback : 0;
  }
};

class PollerTest : public ::testing::Test {
 protected:
  PollerTest() { poller.SetListener(&listener); }

  ManualClock clock{100000};
  StubResolver resolver;
  MessageLog messages;
  RecordingListener listener;
  WPoller poller{clock, resolver, messages.Sink()};
};
