// Channel selection: the two races over the relay channels.
//
// Registration: the ticket request goes out on every usable channel of every relay at once;
// the channel whose ticket reaches the agent first becomes the registration channel, and the
// others are closed. Once registered, channel tests go out on the UDP test channels; the first
// confirmed one carries the voice.
//
// Channel ids, for relay r = 0, 1, 2:  r*16+1 UDP registration,  r*16+2 UDP test,  r*16+3 TCP.
// Relay table entries:  0..2 TCP (TCPPORT),  3..5 UDP registration,  6..8 UDP test (UDPPORT).
//
// Threads: none of its own; the agent serialises every call under its lock.
// Posts through the PollerQueue handed to each call; owns only its own values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "foundation/fixed_buffer.h"
#include "foundation/poller_interfaces.h"

struct RelayEntry {
  uint32_t address = 0;  // IPv4, host byte order
  int32_t port = 0;
  bool Usable() const { return address != 0 && port >= 1 && port <= 65535; }
};

enum ChannelTestState : int32_t {
  kTestNotStarted = 0,
  kTestRunning = 1,
  kTestSucceeded = 2,
  kTestTimedOut = 3,
};

inline constexpr int kRegistrationTag = 3;
inline constexpr int kChannelTestTag = 4;

inline int UdpRegistrationChannel(int relay) {
  return relay * 16 + 1;
}
inline int UdpTestChannel(int relay) {
  return relay * 16 + 2;
}
inline int TcpChannel(int relay) {
  return relay * 16 + 3;
}
inline int RelayOfChannel(int id) {
  return (id & 0xF0) >> 4;
}

class ChannelSelection {
 public:
  using RelayTable = std::array<RelayEntry, 9>;

  // Start of a login: no channel chosen, no test run.
  void BeginSession();

  // Relay r's three entries from its address and the ports; address 0 leaves it out.
  void SetRelay(int relay, uint32_t address, int32_t tcpPort, int32_t udpPort, int32_t testPort);

  // Posts the wrapped ticket request on every usable channel; the deadline is now + 8060 ms.
  void StartRegistration(PollerQueue& poller, const FixedBuffer& request, uint32_t nowMs);
  // The ticket came on id: it becomes the registration channel, the other channels close.
  void OnTicket(PollerQueue& poller, int id);
  // Posts the test messages, the relay after the registration relay first.
  void StartChannelTest(PollerQueue& poller,
                        const std::function<FixedBuffer(int channelId)>& wrappedTestMessage,
                        uint32_t nowMs);
  // The first confirmation makes testId the media channel; the other test channels close.
  void OnChannelOk(PollerQueue& poller, int testId);
  // Whether id is a test channel that the running test opened.
  bool IsTestChannelOpen(int id) const;
  // Ends a running test whose deadline has come.
  void CheckTestDeadline(uint32_t nowMs);
  bool RegistrationDeadlinePassed(uint32_t nowMs) const;

  int VoiceChannel() const {
    return channelTestState == kTestSucceeded ? mediaTestChannel : registrationChannel;
  }

  RelayTable relayTable{};
  int32_t sendsPerChannel = 2;
  bool tryTcpFirst = false;
  FixedBuffer registrationMessage;
  uint32_t registrationDeadline = 0;
  int32_t registrationChannel = -1;
  FixedBuffer testMessage;
  uint32_t channelTestDeadline = 0;
  int32_t channelTestState = kTestNotStarted;
  int32_t mediaTestChannel = -1;

 private:
  std::array<bool, 3> testChannelOpened{};

  void PostUdpGroup(PollerQueue& poller, int baseDelay);
  void PostTcpGroup(PollerQueue& poller, int baseDelay);
};
