// The session's tick as a front end's loop serves it, against the lab: every 50 ms while a
// sign-in is under way, about once a bundle of voice in a call; at rest (registered and idle) only
// when something falls due, which is seconds away; signed out, never on its own; a command or a
// reported change wakes it at once through its file descriptor.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "agent/dialer_agent_events.h"
#include "session/dialer_operations.h"
#include "session/dialer_session.h"
#include "session/front_end_core.h"
#include "session/session_watch.h"
#include "store/account_store.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

bool Readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

class SessionTickTest : public EndToEnd {
 protected:
  // Serves the tick as a front end's loop does until done holds or the time has passed; what
  // ServeTick said last, and the longest wait it asked for on the way.
  template <typename Done>
  int64_t ServeUntil(DialerSession& session, Done done,
                     std::chrono::milliseconds longest = std::chrono::seconds(10),
                     int64_t* longestWait = nullptr) {
    const auto until = std::chrono::steady_clock::now() + longest;
    int64_t due = session.ServeTick();
    while (!done() && std::chrono::steady_clock::now() < until) {
      if (longestWait != nullptr) *longestWait = std::max(*longestWait, due);
      pollfd ready{session.TickWakeFd(), POLLIN, 0};
      poll(&ready, 1, due < 0 ? 100 : static_cast<int>(std::min<int64_t>(due, 100)));
      due = session.ServeTick();
    }
    return due;
  }
};

TEST_F(SessionTickTest, RunsEvery50MsWhileUnderWayAndOnlyWhenDueAtRest) {
  StartLab();
  const auto folder = root_ / "dialer";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(SaveAccount(folder, {"", "ann", "pw1", "5551001"}));
  DialerSettings settings;
  settings.portalHost = "127.0.0.1:" + std::to_string(lab_->Port("portal"));
  settings.audioDevice = "none";
  DialerAgentEvents ui;
  DialerSession session(settings, ui, [](const std::string&) {});
  AgentOperations operations(session);
  FrontEndCore core(folder, [](const std::string&) {});
  core.Attach(operations, settings);
  ASSERT_TRUE(session.Start());

  EXPECT_EQ(ServeUntil(session, [] { return true; }), -1) << "signed out, nothing falls due";
  core.SignIn();
  EXPECT_TRUE(Readable(session.TickWakeFd())) << "a command wakes the tick";
  EXPECT_LE(session.ServeTick(), kTickPeriodMs) << "a sign-in under way ticks at its pace";

  ServeUntil(session, [&] { return core.Lines().registered; });
  ASSERT_TRUE(core.Lines().registered) << core.Lines().status;
  // The registration's repeats, the channel test and the balance settle within a few seconds.
  const int64_t atRest = ServeUntil(
      session, [] { return false; }, 6s);
  ASSERT_TRUE(core.Lines().resting) << core.Lines().status;
  EXPECT_GT(atRest, 1000) << "registered and idle, the tick waits for what falls due";
  EXPECT_LE(atRest, SessionWatch::kRestingLookMs);

  operations.Dial("9000");
  EXPECT_TRUE(Readable(session.TickWakeFd())) << "so does a call";
  EXPECT_LE(session.ServeTick(), kTickPeriodMs);
  ServeUntil(session, [&] { return core.Lines().phase == CallPhase::kUp; });
  ASSERT_EQ(core.Lines().phase, CallPhase::kUp) << core.Lines().status;
  int64_t longestInCall = 0;
  ServeUntil(
      session, [] { return false; }, 1s, &longestInCall);
  EXPECT_GT(longestInCall, kTickPeriodMs)
      << "a call's tick skips the ticks that could not find a bundle of voice yet";
  EXPECT_LE(longestInCall, 500);
  operations.HangUp();
  operations.Stop();
  EXPECT_EQ(ServeUntil(session, [&] { return core.Lines().phase == CallPhase::kIdle; }), -1)
      << core.Lines().status;
}

}  // namespace
