#include "agent/dialer_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/messages.h"

namespace {

// Copies by length and not up to a zero byte, since wrapped messages may hold any byte value.
std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

// Holds one SendText call. The repeat flag separates the copies that CancelRepeats is meant to
// stop from the first one.
struct Sent {
  std::string bytes;
  bool repeat;
  int delayMs;
};

// Records what the session image asks of its owner and lets tests set its fields.
class SessionImageProbe : public DialerState {
 public:
  SessionImageProbe(const ManualClock& clock, const RelayValues& relay, KeyCounter& keys)
      : DialerState(clock, relay, keys) {}

  // Sets the fields without any message going out. The sequence is the last one used, so the next
  // image carries 20 more.
  void SetFields(uint32_t session, uint32_t key, uint32_t seq, int32_t state) {
    sessionId = session;
    userKey = key;
    sequence = seq;
    imageState = state;
  }
  void SetNumber(const char* number) { dialledNumber = FixedBuffer(number); }
  // The start time is in whole seconds of the session clock: 100000 ms reads as 100.
  int32_t CallStart() const { return callStartTime; }

  std::vector<Sent> sent;
  int cancels = 0;
  int stateChanges = 0;
  std::vector<int32_t> endedCalls;

 protected:
  void SendText(const FixedBuffer& message, bool repeat, int delayMs) override {
    sent.push_back({Text(message), repeat, delayMs});
  }
  void CancelRepeats() override { ++cancels; }
  void OnStateChanged() override { ++stateChanges; }
  void OnCallEnded(int32_t seconds) override { endedCalls.push_back(seconds); }
};

class SessionImageTest : public ::testing::Test {
 protected:
  // The session clock reads 10000 at construction; SetClockMs moves it to an exact value.
  void SetClockMs(int64_t ms) { clock.Set(kBase + ms - 10000); }
  FixedBuffer Image(const char* body) { return FixedBuffer(body); }

  // SetClockMs(12345) sets the manual clock to 500000 + 12345 - 10000 = 502345.
  static constexpr int64_t kBase = 500000;
  ManualClock clock{kBase};
  RelayValues relay;
  KeyCounter keys;
  // Has to stay below the clock, relay and keys. Members are built in the order of declaration,
  // and the image is given all three.
  SessionImageProbe image{clock, relay, keys};
};

// The fields are time, session, key, sequence, state, reason, duration and number. Sequence 20
// becomes 40 and kCalling is 4. Repeats of the image before are cancelled first, then the same
// text goes out at once, after 2 seconds and after 4 seconds.
TEST_F(SessionImageTest, ImageTextAndThreeCopies) {
  image.SetFields(7, 4242, 20, kCalling);
  image.SetNumber("0123");
  SetClockMs(12345);
  image.SendImage();
  ASSERT_EQ(image.sent.size(), 3u);
  EXPECT_EQ(image.sent[0].bytes, "[IMAGE:12345:7:4242:40:4:0:0:0123:]");
  EXPECT_FALSE(image.sent[0].repeat);
  EXPECT_EQ(image.sent[0].delayMs, 0);
  EXPECT_TRUE(image.sent[1].repeat);
  EXPECT_EQ(image.sent[1].delayMs, 2000);
  EXPECT_TRUE(image.sent[2].repeat);
  EXPECT_EQ(image.sent[2].delayMs, 4000);
  EXPECT_EQ(image.sent[2].bytes, image.sent[0].bytes);
  EXPECT_EQ(image.cancels, 1);
  EXPECT_EQ(image.stateChanges, 1);
}

// The user key 659 is derived from the AB in the ticket. The first image has sequence 20 and state
// 1, and the ticket number 77 leads the account fields. The last field is empty because no sip
// text was set.
TEST_F(SessionImageTest, RegistrationImageCarriesTheAccountInOrder) {
  SetClockMs(12345);
  image.Register(77, FixedBuffer("AB"), 2010, 10, 1, FixedBuffer("123456789"), FixedBuffer("ann"),
                 FixedBuffer("pw"), FixedBuffer("5551234"));
  EXPECT_EQ(image.UserKey(), DeriveUserKey(FixedBuffer("AB")));
  ASSERT_EQ(image.sent.size(), 3u);
  EXPECT_EQ(image.sent[0].bytes,
            "[REGIMAGE:12345:0:659:20:1:0:77:2010:10:1:123456789:ann:pw:5551234:]");
  // A second ticket while still registering changes nothing.
  image.Register(78, FixedBuffer("ZZ"), 2010, 10, 1, FixedBuffer("x"), FixedBuffer("y"),
                 FixedBuffer("z"), FixedBuffer("w"));
  EXPECT_EQ(image.sent.size(), 3u);
}

// With a relay prefix and key installed, the text goes out behind 4 prefix bytes. Unwrapping with
// the same values must give back the plain image.
TEST_F(SessionImageTest, WrappedWithThePrefixAndKey) {
  relay.Install(4, FixedBuffer("k"));
  image.SetFields(1, 2, 0, kRegistered);
  SetClockMs(12345);
  image.SendImage();
  const FixedBuffer wrapped(image.sent[0].bytes.data(),
                            static_cast<int>(image.sent[0].bytes.size()));
  EXPECT_EQ(image.sent[0].bytes.substr(0, 4), std::string(kDefaultRelayPrefixSource, 4));
  EXPECT_EQ(Text(relay.Unwrap(wrapped)), "[IMAGE:12345:1:2:20:2:0:0::]");
}

// An image newer than our sequence 40 is acknowledged and applied. An equal one is acknowledged
// again, in case the first acknowledgement was lost, but changes nothing. An older one is dropped
// in silence, though the session id 9 is taken over in all three cases.
TEST_F(SessionImageTest, ReceivedImagesBySequence) {
  struct Case {
    uint32_t received;
    bool acknowledged;
    bool applied;
  };
  const Case cases[] = {{60, true, true}, {40, true, false}, {20, false, false}};
  for (const auto& c : cases) {
    SessionImageProbe probe(clock, relay, keys);
    probe.SetFields(0, 4242, 40, kRegistered);
    const std::string msg = "IMAGE:555:9:4242:" + std::to_string(c.received) + ":5:0:0:::";
    probe.OnImageMessage(FixedBuffer(msg.c_str()));
    if (c.acknowledged) {
      ASSERT_EQ(probe.sent.size(), 1u) << c.received;
      EXPECT_EQ(probe.sent[0].bytes, "[ACK:555:9:4242:" + std::to_string(c.received) + "]");
      EXPECT_FALSE(probe.sent[0].repeat);
    } else {
      EXPECT_TRUE(probe.sent.empty()) << c.received;
    }
    EXPECT_EQ(probe.ImageStateValue(), c.applied ? kRinging : kRegistered) << c.received;
    EXPECT_EQ(probe.Sequence(), c.applied ? c.received : 40u);
    EXPECT_EQ(probe.stateChanges, c.applied ? 1 : 0);
    EXPECT_EQ(probe.SessionId(), 9u);
  }
}

// The key is checked before anything is taken from the message, so even the session id stays at 3.
TEST_F(SessionImageTest, ImagesForAnotherUserKeyAreDropped) {
  image.SetFields(3, 4242, 40, kRegistered);
  image.OnImageMessage(FixedBuffer("IMAGE:555:9:4243:60:5:0:0:::"));
  image.OnImageMessage(FixedBuffer("ACK:555:9:4243:40"));
  EXPECT_TRUE(image.sent.empty());
  EXPECT_EQ(image.cancels, 0);
  EXPECT_EQ(image.SessionId(), 3u);
  EXPECT_EQ(image.ImageStateValue(), kRegistered);
}

// An acknowledgement of 40 is out of date once 60 has gone out, and stopping the repeats for it
// could lose the newer image. Its session id is still taken over.
TEST_F(SessionImageTest, AcknowledgementCancelsRepeatsOnlyForOurSequence) {
  image.SetFields(0, 4242, 60, kCalling);
  image.OnImageMessage(FixedBuffer("ACK:1:5:4242:40"));
  EXPECT_EQ(image.cancels, 0);
  EXPECT_EQ(image.SessionId(), 5u);
  image.OnImageMessage(FixedBuffer("ACK:1:5:4242:60"));
  EXPECT_EQ(image.cancels, 1);
  EXPECT_TRUE(image.sent.empty());
}

// The length runs from the image that connected the call to the one that ended it: 165000 - 100000
// ms are 65 seconds.
TEST_F(SessionImageTest, LeavingConnectedReportsTheCallLength) {
  image.SetFields(0, 4242, 40, kRinging);
  SetClockMs(100000);
  image.OnImageMessage(FixedBuffer("IMAGE:1:1:4242:60:6:0:0:::"));
  EXPECT_EQ(image.CallStart(), 100);
  SetClockMs(165000);
  image.OnImageMessage(FixedBuffer("IMAGE:1:1:4242:80:2:5:0:::"));
  EXPECT_EQ(image.endedCalls, std::vector<int32_t>{65});
  EXPECT_EQ(image.ImageReasonValue(), 5);
}

TEST_F(SessionImageTest, KeepAliveAfterThePeriod) {
  image.SetFields(0, 1, 0, kRegistered);
  SetClockMs(40000);
  // Reset starts the period afresh at 40000 ms, and the default of 30 seconds then ends at 70000.
  // It also clears the fields, which is why they are set again.
  image.Reset();
  image.SetFields(0, 1, 0, kRegistered);
  SetClockMs(69999);
  image.KeepAlive();
  EXPECT_TRUE(image.sent.empty());
  SetClockMs(70000);
  image.KeepAlive();
  EXPECT_EQ(image.sent.size(), 3u);
}

// An operation that does not fit the state sends nothing and leaves the state alone. Ending a call
// that is still calling or ringing gives reason 2, and ending a connected or offered one gives
// reason 3.
TEST_F(SessionImageTest, CallControlTransitions) {
  struct Case {
    int32_t from;
    void (*operation)(SessionImageProbe&);
    int32_t to;
    int32_t reason;
    int images;  // sent, three copies each
  };
  auto dial = [](SessionImageProbe& p) { p.PlaceCall(FixedBuffer("555")); };
  auto dialOther = [](SessionImageProbe& p) { p.PlaceCall(FixedBuffer("666")); };
  auto end = [](SessionImageProbe& p) { p.EndCall(); };
  auto accept = [](SessionImageProbe& p) { p.Accept(); };
  auto unregister = [](SessionImageProbe& p) { p.Unregister(); };
  // The probe's number is 555, so dial repeats the number in use and dialOther changes it. A
  // connected call is ended by an image of its own before the next step, which makes two images
  // and six sends.
  const Case cases[] = {
      {kRegistered, dial, kCalling, 0, 1},
      {kCalling, dial, kCalling, 0, 0},
      {kCalling, dialOther, kCalling, 0, 1},
      {kConnected, dialOther, kCalling, 0, 2},  // the connected call is ended first
      {kIncomingConnected, dialOther, kCalling, 0, 2},
      {kIncomingRinging, dialOther, kIncomingRinging, 0, 0},
      {kConnected, unregister, kUnregistered, 0, 2},
      {kIdle, dial, kIdle, 0, 0},
      {kRinging, end, kRegistered, 2, 1},
      {kCalling, end, kRegistered, 2, 1},
      {kConnected, end, kRegistered, 3, 1},
      {kIncomingRinging, end, kRegistered, 3, 1},
      {kIncomingCall, end, kRegistered, 3, 1},
      {kRegistering, end, kUnregistered, 0, 1},
      {kRegistered, end, kRegistered, 0, 0},
      {kIncomingRinging, accept, kIncomingConnected, 10, 1},
      {kRegistered, unregister, kUnregistered, 0, 1},
      {kUnregistered, unregister, kUnregistered, 0, 0},
      {kIdle, unregister, kIdle, 0, 0},
  };
  for (const auto& c : cases) {
    SessionImageProbe probe(clock, relay, keys);
    probe.SetFields(0, 1, 0, c.from);
    probe.SetNumber("555");
    c.operation(probe);
    EXPECT_EQ(probe.ImageStateValue(), c.to) << c.from << "->" << c.to;
    EXPECT_EQ(probe.ImageReasonValue(), c.reason) << c.from << "->" << c.to;
    EXPECT_EQ(probe.sent.size(), 3u * c.images) << c.from << "->" << c.to;
  }
}

// A local hang-up measures the length in the same way as an end sent by the server. The 65 seconds
// also go out in the image, after state 2 and reason 3.
TEST_F(SessionImageTest, HangingUpAConnectedCallReportsItsLength) {
  image.SetFields(0, 1, 40, kRinging);
  SetClockMs(100000);
  image.OnImageMessage(FixedBuffer("IMAGE:1:1:1:60:6:0:0:::"));
  SetClockMs(165000);
  image.EndCall();
  EXPECT_EQ(image.endedCalls, std::vector<int32_t>{65});
  EXPECT_NE(image.sent.back().bytes.find(":2:3:65::]"), std::string::npos);
}

// The call was on offer for 30 seconds but not connected, so the reported length is 0.
TEST_F(SessionImageTest, RefusingAnOfferedCallReportsNoLength) {
  image.SetFields(0, 1, 40, kRegistered);
  SetClockMs(100000);
  image.OnImageMessage(FixedBuffer("IMAGE:1:1:1:60:9:0:0:777::"));
  EXPECT_EQ(Text(image.RemoteParty()), "777");
  SetClockMs(130000);
  image.EndCall();
  EXPECT_EQ(image.endedCalls, std::vector<int32_t>{0});
}

TEST_F(SessionImageTest, AnOfferedCallTheCallerEndsIsReportedOnceAsMissed) {
  struct Case {
    int32_t offered;
    const char* next;
    std::vector<int32_t> ended;
  };
  const Case cases[] = {
      {kIncomingCall, "IMAGE:1:1:1:61:2:3:0:777::", {0}},
      {kIncomingRinging, "IMAGE:1:1:1:61:2:3:0:777::", {0}},
      {kIncomingCall, "IMAGE:1:1:1:61:3:0:0:777::", {0}},
      {kIncomingCall, "IMAGE:1:1:1:61:9:0:0:777::", {}},
      {kIncomingRinging, "IMAGE:1:1:1:61:10:0:0:777::", {}},
  };
  for (const Case& c : cases) {
    SessionImageProbe probe(clock, relay, keys);
    probe.SetFields(0, 1, 40, kRegistered);
    SetClockMs(100000);
    const std::string offer = "IMAGE:1:1:1:60:" + std::to_string(c.offered) + ":0:0:777::";
    probe.OnImageMessage(FixedBuffer(offer.c_str()));
    SetClockMs(130000);
    probe.OnImageMessage(FixedBuffer(c.next));
    EXPECT_EQ(probe.endedCalls, c.ended) << c.offered << " then " << c.next;
    // A repeat of the same image reports nothing more.
    probe.OnImageMessage(FixedBuffer(c.next));
    EXPECT_EQ(probe.endedCalls, c.ended) << c.offered << " then " << c.next;
  }
}

// The sequence goes from 40 to 60, state and reason are both 10, and the duration starts at 0 with
// the answer.
TEST_F(SessionImageTest, AnswerMakesTheDurationFieldZero) {
  image.SetFields(0, 1, 40, kIncomingRinging);
  SetClockMs(12345);
  image.Accept();
  EXPECT_EQ(image.sent[0].bytes, "[IMAGE:12345:0:1:60:10:10:0::]");
}

// Keys are numbered by their own counter, 20 and then 40, so the image sequence stays at 40. A key
// is sent as its character code, 53 for '5' and 35 for '#', in a single copy, and it cancels the
// repeats still waiting.
TEST_F(SessionImageTest, KeysCarryTheCounterAndCancelRepeats) {
  image.SetFields(3, 4242, 40, kConnected);
  SetClockMs(12345);
  image.SendKey('5');
  image.SendKey('#');
  ASSERT_EQ(image.sent.size(), 2u);
  EXPECT_EQ(image.sent[0].bytes, "[DTMF:12345:3:4242:20:53:]");
  EXPECT_EQ(image.sent[1].bytes, "[DTMF:12345:3:4242:40:35:]");
  EXPECT_FALSE(image.sent[1].repeat);
  EXPECT_EQ(image.cancels, 2);
  EXPECT_EQ(image.Sequence(), 40u);
}

}  // namespace
