#include "lab/soft_switch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/g729a.h"
#include "foundation/token_readers.h"
#include "lab/lab_media.h"
#include "provisioning/relay_wrapping.h"

namespace {

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

// The switch and the fake dialers have to share these: the dialer wraps with both, and unwraps by
// skipping the prefix's length and applying the key.
const FixedBuffer kPrefix("cV7#Rq");
const FixedBuffer kKey("LabKey");

struct Sent {
  ChannelRef channel;
  FixedBuffer bytes;
};

// Delivers nothing; it keeps what the switch sends to every dialer in one list, in sending order,
// until a dialer takes its share.
class RecordingTransport final : public RelayTransport {
 public:
  void Send(const ChannelRef& channel, const FixedBuffer& bytes) override {
    sent.push_back({channel, bytes});
  }
  std::vector<Sent> sent;
};

// One simulated dialer: keeps its sequence, session and key as the dialer's session image does.
class FakeDialer {
 public:
  FakeDialer(SoftSwitch& sw, RecordingTransport& transport, int relay, uint16_t port)
      : sw_(sw), transport_(transport) {
    channel_.relay = relay;
    channel_.kind = ChannelKind::Udp;
    channel_.address = 0x7F000001;
    channel_.port = port;
  }

  // The switch handles the message within this call, so whatever it answers at once is already
  // recorded on return.
  void Send(const std::string& message) { sw_.OnChunk(channel_, Wrap(message)); }

  FixedBuffer Wrap(const std::string& message) {
    return WrapRelayMessage(FixedBuffer(message.c_str()), kPrefix, kKey);
  }

  // Registers and applies the lab's answer; returns the state it was given.
  uint32_t Register(const std::string& user, const std::string& password,
                    const std::string& callerId) {
    Send("[GETTICKET:10000:2010:10:1:dev]");
    const std::string ticket = TakeTexts().at(0);
    // Skips the 7 characters of "TICKET:". The first number is read only to move past it; the
    // second is the ticket number sent back in REGIMAGE, and the text after it yields the user
    // key.
    int32_t pos = 7;
    const FixedBuffer t(ticket.c_str());
    NextNumber(t, pos, ':', ']');
    const uint32_t number = static_cast<uint32_t>(NextNumber(t, pos, ':', ']'));
    FixedBuffer text;
    NextTokenCopy(text, t, pos, ':', ']');
    // Must be set before the answer is read, since ApplyImages passes over images that carry
    // another key.
    userKey = DeriveUserKey(text);
    sequence += 20;
    Send("[REGIMAGE:10100:0:" + std::to_string(userKey) + ":" + std::to_string(sequence) +
         ":1:0:" + std::to_string(number) + ":2010:10:1:dev:" + user + ":" + password + ":" +
         callerId + ":lab]");
    return ApplyImages();
  }

  // Raises the sequence before sending, so an image the switch numbered lower is out of date from
  // here on and ApplyImages will ignore it.
  void SendImage(uint32_t state, uint32_t reason, const std::string& number = "") {
    sequence += 20;
    Send("[IMAGE:20000:" + std::to_string(sessionId) + ":" + std::to_string(userKey) + ":" +
         std::to_string(sequence) + ":" + std::to_string(state) + ":" + std::to_string(reason) +
         ":0:" + number + ":]");
  }

  void SendVoice(const std::string& frames) {
    FixedBuffer frame;
    // The dialer's media header is 10 bytes: a zero that marks media, then session id, low 16 bits
    // of the user key and payload length, high byte first. Thirty coded bytes give length bytes 0
    // and 30, and 42 bytes in total with the check value. Media is not wrapped like text.
    const uint8_t header[] = {0,
                              static_cast<uint8_t>(sessionId >> 8),
                              static_cast<uint8_t>(sessionId),
                              static_cast<uint8_t>(userKey >> 8),
                              static_cast<uint8_t>(userKey),
                              0,
                              0,
                              static_cast<uint8_t>(frames.size() >> 8),
                              static_cast<uint8_t>(frames.size()),
                              0};
    frame.Append(header, sizeof(header));
    // No length is passed here, so the frames given to SendVoice must not contain a zero byte.
    frame.Append(frames.c_str());
    const uint16_t check = MediaCheckValue(0, static_cast<int>(frames.size()), 0);
    frame.AppendByte(static_cast<uint8_t>(check >> 8));
    frame.AppendByte(static_cast<uint8_t>(check));
    sw_.OnChunk(channel_, frame);
  }

  // The text replies sent to this dialer since the last call, unwrapped, brackets removed.
  std::vector<std::string> TakeTexts() {
    std::vector<std::string> texts;
    for (const auto& s : TakeMine()) {
      // A leading zero byte marks media. TakeMine has already removed those frames, so reading
      // texts discards waiting media, and TakeMedia likewise discards waiting texts.
      if (s.bytes.At(0) == 0) continue;
      texts.push_back(Text(*BracketedBody(UnwrapRelayMessage(s.bytes, kPrefix.Length(), kKey))));
    }
    return texts;
  }

  // The media frames sent to this dialer since the last call.
  std::vector<FixedBuffer> TakeMedia() {
    std::vector<FixedBuffer> frames;
    for (const auto& s : TakeMine()) {
      if (s.bytes.At(0) == 0) frames.push_back(s.bytes);
    }
    return frames;
  }

  // Applies newer images as the dialer would, acknowledging them; returns the last state.
  uint32_t ApplyImages() {
    // Works on a list already taken out of the transport, so the acknowledgements sent inside the
    // loop cannot disturb it.
    for (const auto& text : TakeTexts()) {
      if (text.rfind("IMAGE:", 0) != 0) continue;
      const FixedBuffer m(text.c_str());
      // Skips the 6 characters of "IMAGE:".
      int32_t pos = 6;
      const uint32_t t = static_cast<uint32_t>(NextNumber(m, pos, ':', ']'));
      const uint32_t session = static_cast<uint32_t>(NextNumber(m, pos, ':', ']'));
      const uint32_t key = static_cast<uint32_t>(NextNumber(m, pos, ':', ']'));
      const uint32_t seq = static_cast<uint32_t>(NextNumber(m, pos, ':', ']'));
      const uint32_t st = static_cast<uint32_t>(NextNumber(m, pos, ':', ']'));
      const uint32_t why = static_cast<uint32_t>(NextNumber(m, pos, ':', ']'));
      if (key != userKey) continue;
      // Adopted before the sequence is checked, so even an outdated image for this key sets the
      // session id.
      sessionId = session;
      // With sequence at 20, an image numbered 19 is ignored without an acknowledgement, 20 is
      // acknowledged but changes nothing, and 21 is acknowledged and applied.
      if (seq < sequence) continue;
      Send("[ACK:" + std::to_string(t) + ":" + std::to_string(session) + ":" + std::to_string(key) +
           ":" + std::to_string(seq) + "]");
      if (seq == sequence) continue;
      sequence = seq;
      state = st;
      reason = why;
    }
    TakeMine();  // the acknowledgements' own traffic, if any
    return state;
  }

  uint32_t userKey = 0;
  uint32_t sessionId = 0;
  uint32_t sequence = 0;
  uint32_t state = 0;
  uint32_t reason = 0;

 private:
  std::vector<Sent> TakeMine() {
    std::vector<Sent> mine;
    std::vector<Sent> others;
    // Splits the shared list without changing its order and puts the other dialers' messages back,
    // so one dialer's read never loses another's.
    for (auto& s : transport_.sent) (s.channel == channel_ ? mine : others).push_back(s);
    transport_.sent = others;
    return mine;
  }

  SoftSwitch& sw_;
  RecordingTransport& transport_;
  ChannelRef channel_;
};

class SoftSwitchTest : public ::testing::Test {
 protected:
  SoftSwitchTest() : log(clock) {
    // User, password, caller id and starting balance. Bob starts with nothing so that a refusal
    // for lack of balance can be tested.
    config.accounts = {{"ann", "pw1", "5551001", 10000}, {"bob", "pw2", "5552002", 0}};
    // Charged for each started minute: ann's 10000 falls to 7500 on connection and to 5000 when
    // the second minute begins.
    config.ratePerMinute = 2500;
    config.timings = {100, 50, 400, 5000};
    log.OpenFile("/dev/null");
    // Built last, once the configuration is filled in. The empty buffer means no announcement is
    // loaded; a test that needs one replaces the switch.
    sw = std::make_unique<SoftSwitch>(config, kPrefix, kKey, FixedBuffer(), clock, transport, log);
  }

  // Ticks every 10 ms instead of jumping, so events that fall due at different times are handled
  // in turn. A wait that is not a multiple of 10 is rounded up: 15 becomes 20.
  void Advance(int ms) {
    for (int i = 0; i < ms; i += 10) {
      clock.Advance(10);
      sw->Tick();
    }
  }

  // Calls the announcement number and returns the coded frames of the next `bundles` media
  // frames, one per 200 ms, checking that each is one block of 20 frames.
  std::string AnnouncementFrames(FakeDialer& dialer, int bundles) {
    dialer.SendImage(kStateCalling, 0, config.numbers.announcement);
    EXPECT_EQ(dialer.ApplyImages(), kStateRinging);
    Advance(150);
    EXPECT_EQ(dialer.ApplyImages(), kStateConnected);  // drops the bundles sent so far
    std::string frames;
    for (int b = 0; b < bundles; ++b) {
      // 20 frames of 10 ms make 200 ms, so exactly one bundle should fall into each step.
      Advance(200);
      const auto media = dialer.TakeMedia();
      EXPECT_EQ(media.size(), 1u) << "bundle " << b;
      // Stops here because the lines below read media[0]; the failed expectation above has already
      // been recorded.
      if (media.size() != 1) break;
      EXPECT_EQ((media[0].At(3) << 8) | media[0].At(4), 201);  // one block: length, 20 frames
      EXPECT_EQ(media[0].At(6), 200);
      // The coded bytes start at 7, after the header and the block's own length byte at 6.
      frames += Text(media[0].Mid(7, 200));
    }
    return frames;
  }

  // Declared before the log and the switch, which are built with it. Members are destroyed in
  // reverse order, so the switch goes before the clock, log and transport it was given.
  ManualClock clock{1000000};
  LabLog log;
  LabConfig config;
  RecordingTransport transport;
  std::unique_ptr<SoftSwitch> sw;
};

TEST_F(SoftSwitchTest, RegistrationIsAcknowledgedAndCheckedAgainstTheAccounts) {
  FakeDialer ann(*sw, transport, 0, 4000);
  ann.Send("[GETTICKET:10000:2010:10:1:dev]");
  const auto ticket = ann.TakeTexts();
  ASSERT_EQ(ticket.size(), 1u);
  EXPECT_EQ(ticket[0].rfind("TICKET:", 0), 0u);

  EXPECT_EQ(ann.Register("ann", "pw1", "5551001"), kStateRegistered);
  EXPECT_EQ(sw->Registrations().size(), 1u);
  EXPECT_NE(ann.sessionId, 0u);

  // Shares relay 2 with the next dialer and differs from it by port, so each must get its own
  // refusal.
  FakeDialer wrong(*sw, transport, 2, 4002);
  EXPECT_EQ(wrong.Register("bob", "nope", "5552002"), kStateUnregistered);
  EXPECT_EQ(wrong.reason, kReasonInvalidPassword);
  FakeDialer stranger(*sw, transport, 2, 4003);
  EXPECT_EQ(stranger.Register("eve", "x", "1"), kStateUnregistered);
  EXPECT_EQ(stranger.reason, kReasonInvalidUser);
  // Still only ann: refused attempts leave no registration behind.
  EXPECT_EQ(sw->Registrations().size(), 1u);
}

TEST_F(SoftSwitchTest, EchoCallRingsConnectsEchoesAndIsCharged) {
  FakeDialer ann(*sw, transport, 0, 4000);
  ASSERT_EQ(ann.Register("ann", "pw1", "5551001"), kStateRegistered);
  ann.SendImage(kStateCalling, 0, config.numbers.echo);
  EXPECT_EQ(ann.ApplyImages(), kStateRinging);
  Advance(150);
  EXPECT_EQ(ann.ApplyImages(), kStateConnected);
  EXPECT_EQ(sw->Balance("ann"), 7500);  // the first minute

  // Two frames of 10 bytes, which must come back unchanged as a single block.
  ann.SendVoice(std::string(20, 'a'));
  const auto media = ann.TakeMedia();
  ASSERT_EQ(media.size(), 1u);
  // Server layout: 0, counter, spare, length 21 (one block: length byte 20 and the frames).
  EXPECT_EQ((media[0].At(3) << 8) | media[0].At(4), 21);
  EXPECT_EQ(media[0].At(6), 20);
  EXPECT_EQ(Text(media[0].Mid(7, 20)), std::string(20, 'a'));

  ann.SendImage(kStateConnected, 0);  // a keep-alive leaves the call as it is
  // Counted from after the connection, so it carries the call past its first full minute and a
  // second 2500 is taken.
  Advance(60000);
  EXPECT_EQ(sw->Balance("ann"), 5000);  // the second started minute
  // 53 is the character code of "5", the key the call record must show below.
  ann.Send("[DTMF:1:" + std::to_string(ann.sessionId) + ":" + std::to_string(ann.userKey) +
           ":20:53:]");
  ann.SendImage(kStateRegistered, kReasonDisconnected);
  const auto calls = sw->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].phase, "ended");
  EXPECT_EQ(calls[0].keys, "5");
  EXPECT_EQ(calls[0].charged, 5000);
}

TEST_F(SoftSwitchTest, TestNumbersEndWithTheirReasons) {
  struct Case {
    std::string number;
    uint32_t reason;
    int waitMs;
  };
  // "77777" belongs to no account or test number and must end like the not-found number. The
  // no-answer case waits longer because it ends by running out of ringing time.
  const Case cases[] = {{config.numbers.busy, kReasonBusy, 100},
                        {config.numbers.notFound, kReasonNotFound, 100},
                        {"77777", kReasonNotFound, 100},
                        {config.numbers.noBalance, kReasonNoBalance, 100},
                        {config.numbers.noAnswer, kReasonNoAnswer, 500}};
  FakeDialer ann(*sw, transport, 0, 4000);
  ASSERT_EQ(ann.Register("ann", "pw1", "5551001"), kStateRegistered);
  // One dialer makes all the calls in turn, so each must leave it registered and able to call
  // again.
  for (const auto& c : cases) {
    ann.SendImage(kStateCalling, 0, c.number);
    ann.ApplyImages();
    Advance(c.waitMs);
    EXPECT_EQ(ann.ApplyImages(), kStateRegistered) << c.number;
    EXPECT_EQ(ann.reason, c.reason) << c.number;
  }
  EXPECT_EQ(sw->Balance("ann"), 10000);  // nothing connected, nothing charged
}

TEST_F(SoftSwitchTest, CallWithoutBalanceIsRefused) {
  FakeDialer bob(*sw, transport, 0, 4000);
  ASSERT_EQ(bob.Register("bob", "pw2", "5552002"), kStateRegistered);
  bob.SendImage(kStateCalling, 0, config.numbers.echo);
  Advance(100);
  EXPECT_EQ(bob.ApplyImages(), kStateRegistered);
  EXPECT_EQ(bob.reason, kReasonNoBalance);
}

TEST_F(SoftSwitchTest, CallBetweenTwoDialersRingsBridgesAndEndsBothSides) {
  // With a balance of his own, bob would show a wrong charge to the called side, and he can place
  // the second call below.
  sw->SetBalance("bob", 10000);
  FakeDialer ann(*sw, transport, 0, 4000);
  FakeDialer bob(*sw, transport, 1, 4001);
  ASSERT_EQ(ann.Register("ann", "pw1", "5551001"), kStateRegistered);
  ASSERT_EQ(bob.Register("bob", "pw2", "5552002"), kStateRegistered);

  ann.SendImage(kStateCalling, 0, "5552002");  // by caller id
  EXPECT_EQ(ann.ApplyImages(), kStateRinging);
  const auto offered = bob.TakeTexts();
  ASSERT_EQ(offered.size(), 1u);
  // The fields are state 9, reason 0, a zero, and then the caller's id, which is how bob learns
  // who is calling.
  EXPECT_NE(offered[0].find(":9:0:0:5551001:"), std::string::npos) << offered[0];

  bob.SendImage(kStateIncomingConnected, 10);
  EXPECT_EQ(ann.ApplyImages(), kStateConnected);
  bob.TakeTexts();

  ann.SendVoice(std::string(30, 'x'));
  const auto toBob = bob.TakeMedia();
  ASSERT_EQ(toBob.size(), 1u);
  EXPECT_EQ(Text(toBob[0].Mid(7, 30)), std::string(30, 'x'));
  // Unlike the echo number, a bridged call sends the voice to the other side and nothing back to
  // the speaker.
  EXPECT_TRUE(ann.TakeMedia().empty());

  bob.SendImage(kStateRegistered, kReasonDisconnected);
  EXPECT_EQ(ann.ApplyImages(), kStateRegistered);
  EXPECT_EQ(ann.reason, kReasonDisconnected);
  EXPECT_EQ(sw->Balance("ann"), 7500);  // the caller pays
  EXPECT_EQ(sw->Balance("bob"), 10000);

  // A call by user name that the caller cancels while it rings.
  bob.SendImage(kStateCalling, 0, "ann");
  bob.ApplyImages();
  ann.ApplyImages();
  EXPECT_EQ(ann.state, kStateIncomingRinging);
  // The caller's reason has to reach ann as it is, so that she sees a cancelled call and not an
  // ordinary hang-up.
  bob.SendImage(kStateRegistered, kReasonCancelled);
  EXPECT_EQ(ann.ApplyImages(), kStateRegistered);
  EXPECT_EQ(ann.reason, kReasonCancelled);
}

TEST_F(SoftSwitchTest, AnnouncementLoopsItsFramesInBundlesOf200Ms) {
  FixedBuffer announcement;
  // Each frame repeats a character of its own, so a lost or misplaced frame shows. Thirty frames
  // do not divide into bundles of 20, so some bundles run across the end of the loop.
  for (int f = 0; f < 30; ++f) announcement.Append(std::string(10, char('A' + f)).c_str());
  // Replaced before the dialer is made, because FakeDialer keeps a reference to the switch object.
  sw = std::make_unique<SoftSwitch>(config, kPrefix, kKey, announcement, clock, transport, log);
  FakeDialer ann(*sw, transport, 0, 4000);
  ASSERT_EQ(ann.Register("ann", "pw1", "5551001"), kStateRegistered);

  const std::string played = AnnouncementFrames(ann, 4);
  const std::string once = Text(announcement);
  // The first bundle went out with the answer; the four taken are frames 20..99 of the loop.
  EXPECT_EQ(played, (once + once + once + once).substr(200, 800));
}

TEST_F(SoftSwitchTest, AnnouncementWithoutFramesPlaysCodedSilence) {
  FakeDialer ann(*sw, transport, 0, 4000);
  ASSERT_EQ(ann.Register("ann", "pw1", "5551001"), kStateRegistered);
  const std::string played = AnnouncementFrames(ann, 3);
  // Three bundles of 200 bytes; the size is asserted first so that the loop below steps through
  // whole frames.
  ASSERT_EQ(played.size(), 600u);
  for (size_t pos = 0; pos < played.size(); pos += kCodedFrameBytes) {
    EXPECT_FALSE(G729aIsErasedFrame(reinterpret_cast<const uint8_t*>(played.data() + pos)))
        << "frame at " << pos;
  }
}

TEST_F(SoftSwitchTest, LostImageIsRepeatedAndAnIncomingCallFromTheLabEchoes) {
  FakeDialer ann(*sw, transport, 0, 4000);
  ASSERT_EQ(ann.Register("ann", "pw1", "5551001"), kStateRegistered);
  std::string error;
  ASSERT_TRUE(sw->StartIncomingCall("ann", "5550000", error)) << error;
  // Takes the offer without acknowledging it or updating the dialer, as if it had never arrived.
  // The ringing state seen after the wait can therefore come only from a repeat.
  ann.TakeTexts();  // lost on the way
  Advance(2100);
  EXPECT_EQ(ann.ApplyImages(), kStateIncomingRinging);
  ann.SendImage(kStateIncomingConnected, 10);
  // There is no second dialer here, so the one frame that comes back is the lab's echo.
  ann.SendVoice(std::string(10, 'e'));
  EXPECT_EQ(ann.TakeMedia().size(), 1u);
  ASSERT_TRUE(sw->HangUpUser("ann", error));
  EXPECT_EQ(ann.ApplyImages(), kStateRegistered);
  EXPECT_EQ(ann.reason, kReasonDisconnected);
  EXPECT_FALSE(sw->StartIncomingCall("nobody", "1", error));
}

}  // namespace
