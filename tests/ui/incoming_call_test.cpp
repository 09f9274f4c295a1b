// The incoming-call controller on its own: one question and one ring tone per offered call, the
// answer reaching the agent only while the call is still offered, and a missed call noticed.
#include "ui/incoming_call.h"

#include <gtest/gtest.h>

#include "tests/ui/fake_back_end.h"
#include "tests/ui/fake_notifier.h"

namespace {

// Surrounds the controller with fakes and with callbacks that only count or note what they were
// asked, so no window or question box is needed. A test feeds it Offered, LinesChanged, Answered
// or NotificationAction and then reads the counts, the agent's calls and the notices. The question
// is never answered by itself: a test has to call Answered.
struct Scene {
  Scene(bool active = true)
      : controller(agent, notifier,
                   {.active = [active] { return active; },
                    .ask = [this] { ++asked; },
                    .closeQuestion = [this] { ++closed; },
                    .chooseInQuestion = [this](bool yes) { chosen.push_back(yes); },
                    .show = [this] { ++shown; },
                    .makeRingTone = [this] { return std::make_unique<FakeRingTone>(rings); }}) {}

  FakeOperations agent;
  FakeNotifier notifier;
  RingCounts rings;
  int asked = 0;
  int closed = 0;
  int shown = 0;
  std::vector<bool> chosen;
  // Declared last, so the agent, the notifier and the counts exist before it and are destroyed
  // after it.
  IncomingCallController controller;
};

const StatusLines kOffered{
    .remoteParty = "5550777", .callOffered = true, .phase = CallPhase::kOffered};
const StatusLines kGone{.status = "Registered"};

TEST(IncomingCall, AnOfferRaisedOnEveryTickIsOneQuestionAndOneRingTone) {
  for (const bool active : {true, false}) {
    Scene scene(active);
    // 40 repeats of the same offer must add nothing to what the first one did.
    for (int tick = 0; tick < 40; ++tick) scene.controller.Offered(kOffered);
    EXPECT_EQ(scene.asked, 1);
    EXPECT_EQ(scene.rings.made, 1);
    EXPECT_EQ(scene.rings.playing, 1);
    EXPECT_EQ(scene.notifier.shown.size(), active ? 0u : 1u) << "a notification only when away";
    EXPECT_TRUE(scene.controller.QuestionOpen());
  }
}

TEST(IncomingCall, TheAnswerReachesTheAgentOnlyWhileTheCallIsOffered) {
  const struct {
    const char* name;
    bool yes;
    StatusLines when;
    std::vector<std::string> calls;
  } cases[] = {
      {"Yes", true, kOffered, {"AnswerCall"}},
      {"No", false, kOffered, {"RejectCall"}},
      {"Yes after the caller gave up", true, kGone, {}},
  };
  for (const auto& c : cases) {
    Scene scene;
    scene.controller.Offered(kOffered);
    scene.controller.Answered(c.yes, c.when);
    // The second answer must do nothing; otherwise the agent would have two calls and the notice
    // would be withdrawn twice.
    scene.controller.Answered(c.yes, c.when);
    EXPECT_EQ(scene.agent.Calls(), c.calls) << c.name;
    EXPECT_EQ(scene.rings.stopped, 1) << c.name;
    EXPECT_EQ(scene.notifier.withdrawn, std::vector<std::string>{"call"}) << c.name;
    EXPECT_FALSE(scene.controller.QuestionOpen()) << c.name;
  }
}

TEST(IncomingCall, ACallerWhoGivesUpLeavesAMissedCallAndClosesTheQuestion) {
  Scene scene;
  scene.controller.LinesChanged(kGone);
  EXPECT_EQ(scene.closed, 0) << "no question, nothing missed";
  scene.controller.Offered(kOffered);
  // Lines that still offer the call leave the question open.
  scene.controller.LinesChanged(kOffered);
  EXPECT_EQ(scene.closed, 0);
  scene.controller.LinesChanged(kGone);
  EXPECT_EQ(scene.closed, 1);
  // The window counts as active here, so the offer itself gave no notice and this one is the
  // missed call.
  ASSERT_EQ(scene.notifier.shown.size(), 1u);
  EXPECT_EQ(scene.notifier.shown[0].tag, "missed");
  // kGone names no caller, so the number has to be remembered from the offer.
  EXPECT_EQ(scene.notifier.shown[0].body, "5550777");
}

TEST(IncomingCall, TheNotificationsActionsAnswerThroughTheQuestion) {
  Scene scene(false);
  scene.controller.NotificationAction("call", "answer");
  EXPECT_TRUE(scene.chosen.empty()) << "no question open";
  scene.controller.Offered(kOffered);
  scene.controller.NotificationAction("call", "answer");
  // The first choice was only noted and never came back as Answered, so the question is still open
  // and this one gets through too.
  scene.controller.NotificationAction("call", "reject");
  scene.controller.NotificationAction("balance", "answer");
  // "default" brings up the window without choosing an answer, while the "balance" notice before
  // it has no say over the call.
  scene.controller.NotificationAction("call", "default");
  EXPECT_EQ(scene.chosen, (std::vector<bool>{true, false}));
  EXPECT_EQ(scene.shown, 1);
}

}  // namespace
