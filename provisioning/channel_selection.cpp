#include "provisioning/channel_selection.h"

namespace {

// The signed difference keeps the comparison right when the millisecond counter wraps: now 0x10
// and deadline 0xFFFFFFF0 differ by 32, so the deadline is reached. It holds while the two are
// less than 2^31 ms apart, about 24 days.
bool Reached(uint32_t nowMs, uint32_t deadline) {
  return static_cast<int32_t>(nowMs - deadline) >= 0;
}

}  // namespace

void ChannelSelection::BeginSession() {
  registrationChannel = -1;
  mediaTestChannel = -1;
  channelTestState = kTestNotStarted;
  testChannelOpened = {};
}

void ChannelSelection::SetRelay(int relay, uint32_t address, int32_t tcpPort, int32_t udpPort,
                                int32_t testPort) {
  // Cleared first, so a relay given address 0 keeps no entries from an earlier call. relay must be
  // 0 to 2, or the indexes run into another group.
  relayTable[relay] = {};
  relayTable[3 + relay] = {};
  relayTable[6 + relay] = {};
  if (address == 0) return;
  relayTable[relay] = {address, tcpPort};
  relayTable[3 + relay] = {address, udpPort};
  relayTable[6 + relay] = {address, testPort};
}

void ChannelSelection::PostUdpGroup(PollerQueue& poller, int baseDelay) {
  for (int r = 0; r < 3; ++r) {
    const RelayEntry& entry = relayTable[3 + r];
    if (!entry.Usable()) continue;
    const int id = UdpRegistrationChannel(r);
    poller.PostOpenUdp(id, entry.address, static_cast<uint16_t>(entry.port),
                       static_cast<uint16_t>(baseDelay));
    for (int n = 1; n <= sendsPerChannel; ++n) {
      // With the default two sends and a base delay of 60, the message goes out at 85 and 110 ms,
      // after the open at 60.
      poller.PostSend(id, registrationMessage, kRegistrationTag, baseDelay + 25 * n);
    }
  }
}

void ChannelSelection::PostTcpGroup(PollerQueue& poller, int baseDelay) {
  for (int r = 0; r < 3; ++r) {
    const RelayEntry& entry = relayTable[r];
    if (!entry.Usable()) continue;
    const int id = TcpChannel(r);
    poller.PostOpenTcp(id, entry.address, static_cast<uint16_t>(entry.port),
                       static_cast<uint16_t>(baseDelay));
    poller.PostSend(id, registrationMessage, kRegistrationTag, baseDelay + 300);
  }
}

void ChannelSelection::StartRegistration(PollerQueue& poller, const FixedBuffer& request,
                                         uint32_t nowMs) {
  registrationMessage = request;
  constexpr int kBaseDelay = 60;
  if (tryTcpFirst) {
    PostTcpGroup(poller, kBaseDelay);
    PostUdpGroup(poller, kBaseDelay);
  } else {
    PostUdpGroup(poller, kBaseDelay);
    PostTcpGroup(poller, kBaseDelay);
  }
  registrationDeadline = nowMs + kBaseDelay + 8000;
}

void ChannelSelection::OnTicket(PollerQueue& poller, int id) {
  // Drops the registration sends still queued, which the separate tag tells apart from channel
  // test sends.
  poller.CancelQueued(-1, kRegistrationTag);
  registrationChannel = id;
  for (int r = 0; r < 3; ++r) {
    if (UdpRegistrationChannel(r) != id) poller.PostClose(UdpRegistrationChannel(r));
    if (TcpChannel(r) != id) poller.PostClose(TcpChannel(r));
  }
}

void ChannelSelection::StartChannelTest(
    PollerQueue& poller, const std::function<FixedBuffer(int channelId)>& wrappedTestMessage,
    uint32_t nowMs) {
  int delay = 500;
  const int firstRelay = RelayOfChannel(registrationChannel);
  for (int i = 0; i < 3; ++i) {
    // Starts with the relay after the registration relay and ends with that relay itself: from
    // relay 1 the order is 2, 0, 1.
    const int r = (firstRelay + i + 1) % 3;
    const RelayEntry& entry = relayTable[6 + r];
    if (!entry.Usable()) continue;
    const int id = UdpTestChannel(r);
    poller.PostOpenUdp(id, entry.address, static_cast<uint16_t>(entry.port),
                       static_cast<uint16_t>(delay));
    testChannelOpened[r] = true;
    delay += 25;
    testMessage = wrappedTestMessage(id);
    for (int n = 1; n <= sendsPerChannel; ++n) {
      poller.PostSend(id, testMessage, kChannelTestTag, delay);
      delay += 25;
    }
  }
  delay += 50;
  // delay has grown with each open and send, so the deadline follows the last send. Three usable
  // relays with two sends each take it from 500 to 725, then 775, and the deadline is now + 825
  // ms.
  channelTestDeadline = nowMs + static_cast<uint32_t>(delay) + 50;
  channelTestState = kTestRunning;
}

void ChannelSelection::OnChannelOk(PollerQueue& poller, int testId) {
  channelTestState = kTestSucceeded;
  poller.CancelQueued(-1, kChannelTestTag);
  mediaTestChannel = testId;
  for (int r = 0; r < 3; ++r) {
    if (UdpTestChannel(r) != mediaTestChannel) poller.PostClose(UdpTestChannel(r));
  }
}

bool ChannelSelection::IsTestChannelOpen(int id) const {
  const int relay = RelayOfChannel(id);
  // The bound is checked before the array is indexed. The id comparison turns away the relay's
  // other channels: 17 belongs to relay 1, whose test channel is 18.
  return relay < 3 && id == UdpTestChannel(relay) && testChannelOpened[relay];
}

void ChannelSelection::CheckTestDeadline(uint32_t nowMs) {
  // Only a running test can time out, so a success already recorded stays.
  if (channelTestState == kTestRunning && Reached(nowMs, channelTestDeadline)) {
    channelTestState = kTestTimedOut;
  }
}

bool ChannelSelection::RegistrationDeadlinePassed(uint32_t nowMs) const {
  return Reached(nowMs, registrationDeadline);
}
