/*
 * Checks when SessionWatch gives up on the agent's session and asks for a new sign-in. The tests
 * bring the agent into some state, move the clock in small steps, tick the agent and then the
 * watch, and compare the status text and the callback counts. The sign-in callback here only
 * counts, so the agent stays as it was until the test itself puts it into the next state. Time is
 * simulated, which lets a test cover minutes of silence and check a limit to within one step.
 */
#include "session/session_watch.h"

#include <gtest/gtest.h>

#include "agent/media_frames.h"
#include "tests/agent/agent_fixture.h"

namespace {

class SessionWatchTest : public AgentTest {
 protected:
  // Ticks the agent and the watch every 500 ms for ms milliseconds.
  void Run(int64_t ms) {
    // Works in whole steps, so Run(750) would advance 1000 ms. Time moves first and the agent
    // ticks before the watch, so the watch judges the state the agent has reached at that moment.
    for (int64_t t = 0; t < ms; t += 500) {
      AdvanceMs(500);
      agent.Tick();
      watch.Tick();
    }
  }
  // The soft-switch acknowledges the image the agent sent last.
  void Acknowledge() {
    // The sequence is read when this is called, so call it after the Run in which the image went
    // out.
    ServerSays(1, "[ACK:1:9:659:" + std::to_string(agent.SessionImage().sequence) + "]");
  }

  int signIns = 0;
  int statusChanges = 0;
  // Declared after the counters because members are initialised in order of declaration and the
  // callbacks write to both.
  SessionWatch watch{agent, clock, [this] { ++signIns; }, [this] { ++statusChanges; }};
};

TEST_F(SessionWatchTest, AnAnsweringSessionIsLeftAlone) {
  ReachRegistered();
  // Six periods of 30 s make three minutes, well beyond the 60.5 s after which an unanswered
  // session is given up in the next test.
  for (int period = 0; period < 6; ++period) {
    Run(30000);
    Acknowledge();
  }
  EXPECT_EQ(signIns, 0);
  EXPECT_EQ(watch.StatusText(), "");
}

TEST_F(SessionWatchTest, SignsInAgainWhenTheSessionLooksDead) {
  struct Case {
    const char* name;
    std::function<void(SessionWatch&)> reach;
    int64_t quietMs;  // how long until the watch acts
  };
  const Case cases[] = {
      {"keep-alives unanswered for two periods", [this](SessionWatch&) { ReachRegistered(); },
       60500},
      {"still registering", [this](SessionWatch&) { ReachOnline(); }, 20500},
      {"the clock jumped",
       [this](SessionWatch& w) {
         ReachRegistered();
         // Lets the watch see a time before the jump. Its next tick comes in the loop's last step,
         // more than kClockJumpMs later, which is why this case needs only 500 ms.
         w.Tick();
         AdvanceMs(SessionWatch::kClockJumpMs + 1);
       },
       500},
      {"no relay answered", [this](SessionWatch&) { ReachAwaitingTicket(); }, 8500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest calls TearDown once, after the whole test body, so a test that goes through several
    // sessions has to call it between them.
    AgentTest::TearDown();
    // A new watch for each case keeps the growing pause of one case out of the next, so each
    // expects the first pause of 2 s. The fixture's own watch is not ticked here and adds nothing
    // to signIns.
    SessionWatch fresh(
        agent, clock, [this] { ++signIns; }, [this] { ++statusChanges; });
    signIns = 0;
    c.reach(fresh);
    // Stops one step short of quietMs: for 8500 it makes 16 steps and checks up to 8000 ms that
    // nothing is shown. The step after the loop reaches 8500 ms, where the watch must act. For 500
    // the loop body never runs.
    for (int64_t t = 0; t + 500 < c.quietMs; t += 500) {
      AdvanceMs(500);
      agent.Tick();
      fresh.Tick();
      ASSERT_EQ(fresh.StatusText(), "") << "after " << t + 500 << " ms";
    }
    AdvanceMs(500);
    agent.Tick();
    fresh.Tick();
    EXPECT_EQ(fresh.StatusText(), "Reconnecting in 2 s");
    // The whole pause passes in one step; the tick after it both asks for the sign-in and clears
    // the text.
    AdvanceMs(2000);
    fresh.Tick();
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(fresh.StatusText(), "");
  }
}

TEST_F(SessionWatchTest, ThePauseBetweenTriesDoublesToAMinuteAndResetsOnceRegistered) {
  std::vector<int64_t> pauses;
  ReachAwaitingTicket();
  for (int attempt = 0; attempt < 7; ++attempt) {
    Run(8500);  // the ticket deadline passes: "VPN not found"
    ASSERT_EQ(agent.ConnectionStatusValue(), 7);
    int64_t waited = 0;
    const int before = signIns;
    // Measures the pause in steps of 500 ms, starting from the tick at which the ticket deadline
    // was noticed.
    while (signIns == before) {
      Run(500);
      waited += 500;
    }
    pauses.push_back(waited);
    AgentTest::TearDown();
    // Plays the part of the sign-in that the callback only counted: the agent waits for a ticket
    // again and will fail again in the next round.
    ReachAwaitingTicket();
  }
  // Each pause doubles the one before, but 32000 is followed by 60000 and not 64000, and the last
  // entry shows that it stays there.
  EXPECT_EQ(pauses, (std::vector<int64_t>{2000, 4000, 8000, 16000, 32000, 60000, 60000}));

  ServerSays(1, "[TICKET:1:77:AB]");
  ServerSays(1, ImageMessage(40, kRegistered, 0));
  // The watch must tick while the agent is registered, or it would not learn that the sign-in
  // worked and would go on with the long pause.
  Run(500);
  AgentTest::TearDown();
  ReachAwaitingTicket();
  Run(8500);
  // 1.5 s of the new 2 s pause are left here, and the text still says 2 s. Without the reset it
  // would show a far longer pause.
  Run(500);
  EXPECT_EQ(watch.StatusText(), "Reconnecting in 2 s");
}

TEST_F(SessionWatchTest, ASignInThatFailedBetweenTwoTicksIsTriedAgainOnce) {
  // Started and failed before the watch's first tick, as a refused connection does on a busy
  // machine; then nothing changes until the watch's own sign-in.
  Start();
  agent.OnPollerReady(false, 1);
  ASSERT_EQ(agent.ConnectionStatusValue(), 1);
  // This is the watch's first tick, so it must recognise the failure from the agent's state alone,
  // without having seen the attempt begin.
  Run(500);
  EXPECT_EQ(watch.StatusText(), "Reconnecting in 2 s");
  // The pause ends after 2 s of this run. The failure stays visible for the other 8 s, enough for
  // another try after 4 s if the same failure were counted again.
  Run(10000);
  EXPECT_EQ(signIns, 1) << "one sign-in for one failure, however long it stays shown";
}

TEST_F(SessionWatchTest, ACancelledOrRefusedSignInStaysAsItIs) {
  ReachAwaitingTicket();
  agent.HangUp();
  // Much longer than the first pause of 2 s, so a sign-in wrongly planned after the cancellation
  // would show up in the count.
  Run(10000);
  AgentTest::TearDown();
  ReachAwaitingTicket("<STATUS>0:Account blocked");
  Run(10000);
  EXPECT_EQ(signIns, 0);
}

TEST_F(SessionWatchTest, ASilentConnectedCallIsEndedThenTheSessionSignsInAgain) {
  ReachRegistered();
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(80, kConnected, 0));
  // Drops what dialling and connecting reported, so that the front of Notable() below is the first
  // event of the silent period.
  ui.Clear();
  // Brackets the limit: after 14.5 s without any sign from the other side the call still stands,
  // and by 15.5 s it has ended with reason 15.
  Run(14500);
  EXPECT_EQ(ui.Count("CallFinished(15)"), 0);
  Run(1000);
  EXPECT_EQ(ui.Notable().front(), "CallFinished(15)");
  EXPECT_NE(SentTexts(1).back().find(":2:3:15:555:]"), std::string::npos) << SentTexts(1).back();
  EXPECT_EQ(Text(agent.ErrorLineText()), "No reply from SIP Switch");
  // Covers the first pause of 2 s, which starts once the call has ended; no sign-in happens while
  // the call is up.
  Run(2000);
  EXPECT_EQ(signIns, 1);
}

TEST_F(SessionWatchTest, AVoicelessCallStaysUpWhileTheSwitchAcknowledgesItsKeepAlives) {
  ReachRegistered();
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(80, kConnected, 0));
  ui.Clear();
  // No voice either way (no microphone on either side); the switch acknowledges each image.
  uint32_t acknowledged = agent.SessionImage().sequence;
  // 40 s is more than twice the time after which the silent call in the test above was ended, so
  // the acknowledgements alone keep this one up.
  for (int second = 0; second < 40; ++second) {
    Run(1000);
    // Answers each new sequence once. Acknowledging on every round would hide whether one answer
    // per image is enough.
    if (agent.SessionImage().sequence != acknowledged) {
      Acknowledge();
      acknowledged = agent.SessionImage().sequence;
    }
  }
  EXPECT_EQ(agent.CallStateValue(), kConnected);
  EXPECT_TRUE(ui.Notable().empty()) << ui.Notable().front();
  EXPECT_EQ(signIns, 0);
}

TEST_F(SessionWatchTest, ACallThatRingsOrHearsVoiceIsNotEnded) {
  ReachRegistered();
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(80, kRinging, 0));
  // A minute without any answer: the limit that ends a silent connected call must not apply while
  // the call is still ringing.
  Run(60000);
  EXPECT_EQ(agent.CallStateValue(), kRinging);

  // Numbered from the agent's current sequence, since that may have moved on during the minute of
  // ringing.
  ServerSays(1, ImageMessage(agent.SessionImage().sequence + 20, kConnected, 0));
  for (int second = 0; second < 30; ++second) {
    // Builds a voice frame of 18 bytes: a 6-byte head whose byte 4 is 10, ten bytes of content,
    // and a 16-bit check value with its high byte first. The 10 in the head, the content's length
    // and the argument to MediaCheckValue have to agree.
    std::string frame(6, '\0');
    frame[4] = 10;
    frame += std::string(10, 'f');
    const uint16_t check = MediaCheckValue(0, 10, 0);
    frame += static_cast<char>(check >> 8);
    frame += static_cast<char>(check & 0xFF);
    Deliver(1, frame);
    Run(1000);
  }
  EXPECT_EQ(agent.CallStateValue(), kConnected);
  EXPECT_EQ(signIns, 0);
}

TEST_F(SessionWatchTest, TurnedOffItDoesNothing) {
  // The last argument switches the watch off. An enabled one would sign in after 8.5 s of waiting
  // and a 2 s pause; the loop below runs for 20 s.
  SessionWatch off(
      agent, clock, [this] { ++signIns; }, [] {}, false);
  ReachAwaitingTicket();
  for (int i = 0; i < 40; ++i) {
    AdvanceMs(500);
    agent.Tick();
    off.Tick();
  }
  EXPECT_EQ(signIns, 0);
  EXPECT_EQ(off.StatusText(), "");
}

}  // namespace

namespace {

TEST_F(SessionWatchTest, ANetworkChangeGivesExactlyOneSignInAfterThePause) {
  ReachRegistered();
  Run(500);
  EXPECT_TRUE(watch.NetworkChanged());
  EXPECT_TRUE(watch.NetworkChanged()) << "already scheduled";
  EXPECT_EQ(watch.StatusText(), "Reconnecting in 2 s");
  // A further change half-way through does not restart the pause: the sign-in comes 2 s after the
  // first change, not after the last.
  Run(1000);
  EXPECT_TRUE(watch.NetworkChanged());
  EXPECT_EQ(signIns, 0);
  Run(1000);
  EXPECT_EQ(signIns, 1);
  Acknowledge();
  Run(10000);
  EXPECT_EQ(signIns, 1) << "one sign-in for however many changes";
  EXPECT_EQ(watch.SignInsStarted(), 1);
}

TEST_F(SessionWatchTest, TheCountdownTellsTheFrontEndOfEachNewSecond) {
  std::vector<std::string> shown;
  // The callback needs the watch that is still being constructed, so it goes through this pointer,
  // which is set before NetworkChanged causes the first report.
  SessionWatch* counting = nullptr;
  SessionWatch watching(
      agent, clock, [] {}, [&] { shown.push_back(counting->StatusText()); });
  counting = &watching;
  ReachRegistered();
  ASSERT_TRUE(watching.NetworkChanged());
  // Seven steps of 250 ms make 1750 ms. Stopping short of 2 s keeps the cleared text at the end of
  // the pause out of the list.
  for (int t = 0; t < 7; ++t) {
    AdvanceMs(250);
    agent.Tick();
    watching.Tick();
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Reconnecting in 2 s", "Reconnecting in 1 s"}))
      << "one status change a second, none between";
}

TEST_F(SessionWatchTest, ANetworkChangeNeverSignsInDuringACall) {
  ReachRegistered();
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(80, kConnected, 0));
  // False means that no sign-in was planned, so the caller can tell that this change was not taken
  // up.
  EXPECT_FALSE(watch.NetworkChanged());
  Run(5000);
  EXPECT_EQ(signIns, 0);
  EXPECT_EQ(watch.StatusText(), "");

  // A call placed while the sign-in waits keeps the sign-in from happening.
  agent.HangUp();
  ServerSays(1, ImageMessage(90, kRegistered, 0));
  EXPECT_TRUE(watch.NetworkChanged());
  agent.Dial(FixedBuffer("556"));
  ServerSays(1, ImageMessage(100, kCalling, 0));
  // Longer than the 2 s pause that was running when the call began, so the planned sign-in has
  // been dropped and not merely delayed.
  Run(3000);
  EXPECT_EQ(signIns, 0);
  EXPECT_EQ(watch.StatusText(), "");
}

TEST_F(SessionWatchTest, ACallInProgressIsNeverCutOffByASignIn) {
  ReachRegistered();
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(80, kCallProgress, 0));
  ASSERT_EQ(agent.CallStateValue(), kCallProgress);
  EXPECT_FALSE(watch.NetworkChanged());
  // Gives the watch a time before the jump. The same jump in a registered session without a call
  // leads to a sign-in; here the call must win.
  watch.Tick();
  AdvanceMs(SessionWatch::kClockJumpMs + 1);  // a suspend and resume in the middle of it
  agent.Tick();
  watch.Tick();
  Run(3000);
  EXPECT_EQ(signIns, 0);
  EXPECT_EQ(watch.StatusText(), "");
  EXPECT_EQ(agent.CallStateValue(), kCallProgress);
}

TEST_F(SessionWatchTest, ANetworkChangeRenewsOnlyASessionThatIsThereOrFailedForTheNetwork) {
  EXPECT_FALSE(watch.NetworkChanged()) << "never signed in";
  ReachAwaitingTicket();
  agent.HangUp();
  EXPECT_FALSE(watch.NetworkChanged()) << "the user cancelled";
  AgentTest::TearDown();
  ReachAwaitingTicket("<STATUS>0:Account blocked");
  EXPECT_FALSE(watch.NetworkChanged()) << "the operator refused";
  AgentTest::TearDown();
  ReachAwaitingTicket();
  Run(8500);  // no relay answered
  ASSERT_EQ(agent.ConnectionStatusValue(), 7);
  EXPECT_TRUE(watch.NetworkChanged());

  // Looks at the same agent for which the enabled watch has just answered true, so the result
  // differs because of the last argument.
  SessionWatch off(
      agent, clock, [this] { ++signIns; }, [this] { ++statusChanges; }, false);
  EXPECT_FALSE(off.NetworkChanged());
}

}  // namespace
