// The application ended from outside while a call is up: the desktop session manager's quit
// takes the road a signal takes (hang up, wait for the call's end, sign off, stop).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include "tests/ui/fake_back_end.h"
#include "ui/corvane_app.h"

namespace {

TEST(AppQuit, AQuitDuringACallHangsUpThenSignsOffAndStopsAndTheProgramEndsWithZero) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the event loop's GLib wake-ups between threads are beyond what "
                  "ThreadSanitizer can follow, as on the session bus";
#endif
  QTemporaryDir folder;
  RingCounts rings;
  FakeBackEnd* backEnd = nullptr;
  int argc = 1;
  char name[] = "corvane";
  char* argv[] = {name, nullptr};
  CCorvaneApp app(argc, argv,
                  {folder.path().toStdString(),
                   [&](DialerAgentUserInterface& ui, const MessageSink& sink) {
                     auto made = std::make_unique<FakeBackEnd>(ui, sink, rings);
                     backEnd = made.get();
                     return made;
                   },
                   {},
                   false});
  bool up = false;
  QTimer call;
  QObject::connect(&call, &QTimer::timeout, [&] {
    if (backEnd == nullptr) return;
    FakeOperations& agent = backEnd->operations;
    const std::vector<std::string> calls = agent.Calls();
    if (!up && !calls.empty()) {
      // Signed in: a call goes up, and then the session manager quits the application.
      agent.SetLines(
          {.status = "Connected", .balanceReplies = 1, .callUp = true, .phase = CallPhase::kUp});
      app.MainWindow()->AgentEvents().StatusChanged();
      up = true;
      QTimer::singleShot(100, qApp, &QCoreApplication::quit);
    } else if (std::count(calls.begin(), calls.end(), "HangUp") == 1 &&
               agent.Lines().phase != CallPhase::kIdle) {
      // The call ends, and the operator's balance after it comes.
      agent.SetLines({.status = "Registered", .balanceReplies = 2});
      app.MainWindow()->AgentEvents().StatusChanged();
    }
  });
  call.start(10);
  EXPECT_EQ(app.Run(), 0);
  ASSERT_NE(backEnd, nullptr);
  EXPECT_EQ(backEnd->stops, 1) << "the session signed off and stopped, once";
  const std::vector<std::string> calls = backEnd->operations.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "HangUp"), 1) << "the call was hung up first";
}

}  // namespace
