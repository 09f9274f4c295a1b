#include "provisioning/channel_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_poller.h"

namespace {

struct Step {
  RequestKind kind;
  int id;
  int delayMs;
};

std::vector<Step> Steps(const RecordingPoller& poller) {
  std::vector<Step> steps;
  for (const auto& p : poller.posts) {
    // The delay is compared for sends only; for the other kinds it is set to 0, so expected lists
    // write 0 there whatever was posted.
    steps.push_back({p.kind, p.id, p.kind == RequestKind::Send ? p.delayMs : 0});
  }
  return steps;
}

void ExpectSteps(const RecordingPoller& poller, const std::vector<Step>& expected) {
  const auto steps = Steps(poller);
  // A differing count ends this helper before the loop could index past the shorter list. It ends
  // only the helper, and the calling test runs on.
  ASSERT_EQ(steps.size(), expected.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].kind, expected[i].kind) << "step " << i;
    EXPECT_EQ(steps[i].id, expected[i].id) << "step " << i;
    EXPECT_EQ(steps[i].delayMs, expected[i].delayMs) << "step " << i;
  }
}

class ChannelSelectionTest : public ::testing::Test {
 protected:
  // Relay 1 gets address 0, which marks it as not set, so registration skips it and uses relays 0
  // and 2, with ids 1, 3, 33 and 35.
  ChannelSelectionTest() {
    channels.SetRelay(0, 0x0A000001, 443, 5060, 5070);
    channels.SetRelay(1, 0, 443, 5060, 5070);
    channels.SetRelay(2, 0x0A000003, 443, 5060, 5070);
  }
  ChannelSelection channels;
  RecordingPoller poller;
};

constexpr auto kUdp = RequestKind::OpenUdp;
constexpr auto kTcp = RequestKind::OpenTcp;
constexpr auto kSend = RequestKind::Send;
constexpr auto kClose = RequestKind::Close;

TEST_F(ChannelSelectionTest, RegistrationFansOutUdpThenTcp) {
  // Each UDP channel gets two sends 25 ms apart, at 85 and 110, in case a datagram is lost. Each
  // TCP channel gets a single send at 360. The UDP channels of all usable relays are posted before
  // the first TCP channel.
  channels.StartRegistration(poller, FixedBuffer("REQ"), 1000);
  ExpectSteps(poller, {{kUdp, 1, 0},
                       {kSend, 1, 85},
                       {kSend, 1, 110},
                       {kUdp, 33, 0},
                       {kSend, 33, 85},
                       {kSend, 33, 110},
                       {kTcp, 3, 0},
                       {kSend, 3, 360},
                       {kTcp, 35, 0},
                       {kSend, 35, 360}});
  EXPECT_EQ(channels.registrationDeadline, 1000u + 8060u);
  for (const auto& p : poller.OfKind(kSend)) {
    EXPECT_EQ(p.payload, "REQ");
    EXPECT_EQ(p.tag, kRegistrationTag);
  }
  // The second UDP open belongs to relay 2, not relay 1, as the relay with address 0 has no entry.
  EXPECT_EQ(poller.OfKind(kUdp)[1].address, 0x0A000003u);
  EXPECT_EQ(poller.OfKind(kUdp)[1].port, 5060);
  EXPECT_EQ(poller.OfKind(kUdp)[0].spare, 60);
  // The deadline itself counts as passed: with a start at 1000, 9059 is still in time and 9060 is
  // not.
  EXPECT_FALSE(channels.RegistrationDeadlinePassed(1000 + 8059));
  EXPECT_TRUE(channels.RegistrationDeadlinePassed(1000 + 8060));
}

TEST_F(ChannelSelectionTest, TryTcpFirstPostsTheTcpGroupFirst) {
  // Only the order of the two groups changes; the delays stay as they were, so the UDP sends at 85
  // and 110 still fall due before the TCP send at 360.
  channels.tryTcpFirst = true;
  channels.StartRegistration(poller, FixedBuffer("REQ"), 0);
  ExpectSteps(poller, {{kTcp, 3, 0},
                       {kSend, 3, 360},
                       {kTcp, 35, 0},
                       {kSend, 35, 360},
                       {kUdp, 1, 0},
                       {kSend, 1, 85},
                       {kSend, 1, 110},
                       {kUdp, 33, 0},
                       {kSend, 33, 85},
                       {kSend, 33, 110}});
}

TEST_F(ChannelSelectionTest, TicketClosesEveryOtherRegistrationChannel) {
  // The ticket came over channel 17, so that one stays open and the other five of the six
  // registration ids are closed. This goes by id, not by what was opened: 19 belongs to relay 1,
  // which has no address here, and is closed as well.
  channels.OnTicket(poller, 17);
  EXPECT_EQ(channels.registrationChannel, 17);
  ASSERT_EQ(poller.cancels.size(), 1u);
  // One cancel with id -1 and the registration tag stands for the pending registration requests of
  // all channels, so sends still waiting for their delay do not go out.
  EXPECT_EQ(poller.cancels[0].id, -1);
  EXPECT_EQ(poller.cancels[0].tag, kRegistrationTag);
  ExpectSteps(poller,
              {{kClose, 1, 0}, {kClose, 3, 0}, {kClose, 19, 0}, {kClose, 33, 0}, {kClose, 35, 0}});
}

TEST_F(ChannelSelectionTest, ChannelTestStartsAfterTheRegistrationRelay) {
  ChannelSelection all;
  for (int r = 0; r < 3; ++r) all.SetRelay(r, 0x0A000001 + r, 443, 5060, 5070);
  // Channel 19 belongs to relay 1, as 19 / 16 is 1. The test therefore begins with relay 2 and
  // wraps around, giving ids 34, 2 and 18, with the registration relay last. Each relay starts 75
  // ms after the one before, at 525, 600 and 675, and repeats its send 25 ms later.
  all.registrationChannel = 19;
  all.StartChannelTest(
      poller, [](int id) { return FixedBuffer(std::to_string(id).c_str()); }, 2000);
  ExpectSteps(poller, {{kUdp, 34, 0},
                       {kSend, 34, 525},
                       {kSend, 34, 550},
                       {kUdp, 2, 0},
                       {kSend, 2, 600},
                       {kSend, 2, 625},
                       {kUdp, 18, 0},
                       {kSend, 18, 675},
                       {kSend, 18, 700}});
  // The payload is built per channel: the third send is the first one of channel 2, and the
  // callback turned that id into "2".
  EXPECT_EQ(poller.OfKind(kSend)[2].payload, "2");
  EXPECT_EQ(poller.OfKind(kSend)[2].tag, kChannelTestTag);
  // 825 is 600 plus 75 for each of the three tested relays; with no relay to test, the last test
  // here gets the bare 600.
  EXPECT_EQ(all.channelTestDeadline, 2000u + 825u);
  EXPECT_EQ(all.channelTestState, kTestRunning);
}

TEST_F(ChannelSelectionTest, ConfirmationPicksTheMediaChannel) {
  channels.registrationChannel = 1;
  channels.channelTestState = kTestRunning;
  // While the test is still running, voice falls back to the registration channel.
  EXPECT_EQ(channels.VoiceChannel(), 1);
  channels.OnChannelOk(poller, 34);
  EXPECT_EQ(channels.mediaTestChannel, 34);
  EXPECT_EQ(channels.VoiceChannel(), 34);
  // The confirmed channel 34 stays open and the test channels of the other two relays are closed.
  // The registration channel is not touched.
  ExpectSteps(poller, {{kClose, 2, 0}, {kClose, 18, 0}});
  EXPECT_EQ(poller.cancels[0].tag, kChannelTestTag);
}

TEST_F(ChannelSelectionTest, TestWithoutTestPortsTimesOutAfter600Ms) {
  ChannelSelection noTest;
  // A test port of 0 leaves the relay out of the channel test, so nothing is posted. The test
  // still runs until its deadline, and voice then stays on the registration channel.
  noTest.SetRelay(0, 0x0A000001, 443, 5060, 0);
  noTest.registrationChannel = 1;
  noTest.StartChannelTest(
      poller, [](int) { return FixedBuffer(); }, 0);
  EXPECT_TRUE(poller.posts.empty());
  noTest.CheckTestDeadline(599);
  EXPECT_EQ(noTest.channelTestState, kTestRunning);
  noTest.CheckTestDeadline(600);
  EXPECT_EQ(noTest.channelTestState, kTestTimedOut);
  EXPECT_EQ(noTest.VoiceChannel(), 1);
}

}  // namespace
