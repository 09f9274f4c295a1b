// The notifier on a private session bus (ctest runs this program under dbus-run-session) with
// the stand-in notification server: what reaches the server, the user's actions coming back,
// and nothing lost or stuck while no server is there.
#include "tests/ui/notification_server.h"
#include "tests/ui/window_fixture.h"

namespace {

// Runs the event loop while it polls, which lets the D-Bus messages between the notifier and the
// in-process server be delivered; false if the condition still fails after 10 seconds.
bool WaitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, 10000);
}

TEST(DbusNotifier, WithoutAServerNothingIsShownAndNothingWaits) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
  DbusNotifier notifier;
  int actions = 0;
  notifier.SetActionHandler([&](const std::string&, const std::string&) { ++actions; });
  notifier.Show("call", "Incoming call", "5550142", {{"answer", "Answer"}}, true);
  notifier.Withdraw("call");
  // Gives a stray reply or action time to arrive before the count is checked.
  QTest::qWait(50);
  EXPECT_EQ(actions, 0);

  // A connection name that was never opened yields a disconnected connection. There is nothing to
  // compare: the test passes if both calls return.
  DbusNotifier offBus(QDBusConnection(QStringLiteral("no-such-connection")));
  offBus.Show("call", "Incoming call", "", {}, true);
  offBus.Withdraw("call");
}

TEST(DbusNotifier, NotificationsReachTheServerAndTheirActionsComeBack) {
  NotificationServer server;
  ASSERT_TRUE(server.Register());
  DbusNotifier notifier;
  std::vector<std::string> chosen;
  notifier.SetActionHandler(
      [&](const std::string& tag, const std::string& key) { chosen.push_back(tag + " " + key); });

  notifier.Show("call", "Incoming call", "5550142", {{"answer", "Answer"}, {"reject", "Reject"}},
                true);
  ASSERT_TRUE(WaitFor([&] { return server.notices.size() == 1; }));
  // A copy, because the list of notices grows twice more before call.id is last used, and growth
  // can move its elements.
  const NotificationServer::Notice call = server.notices[0];
  EXPECT_EQ(call.summary, "Incoming call");
  EXPECT_EQ(call.body, "5550142");
  // The protocol sends actions as one flat list, each key followed by its label.
  EXPECT_EQ(call.actions, QStringList({"answer", "Answer", "reject", "Reject"}));
  // Urgency 2 is the critical level of the desktop notification standard; the last argument of
  // Show asked for it.
  EXPECT_EQ(call.hints.value("urgency").toInt(), 2);

  notifier.Show("missed", "Missed call", "<b>5550142</b>", {}, false);
  ASSERT_TRUE(WaitFor([&] { return server.notices.size() == 2; }));
  EXPECT_EQ(server.notices[1].body, "&lt;b&gt;5550142&lt;/b&gt;") << "no markup from outside";
  // Action signals carry only a notification's id, so the notifier has to ignore an id it does not
  // hold. This one is sent before the real answer; by the time that has arrived, a wrongly
  // accepted one would show in the exact comparison of chosen.
  server.Invoke(server.notices[1].id + 100, "answer");  // somebody else's notification
  server.Invoke(call.id, "answer");
  ASSERT_TRUE(WaitFor([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, std::vector<std::string>{"call answer"});

  // The second Show under "missed" passes the id of the first as the one to replace, while "call"
  // keeps its own id, as the Withdraw after it shows.
  notifier.Show("missed", "Missed call", "5550143", {}, false);
  ASSERT_TRUE(WaitFor([&] { return server.notices.size() == 3; }));
  EXPECT_EQ(server.notices[2].replaces, server.notices[1].id) << "a tag shows one notification";
  notifier.Withdraw("call");
  ASSERT_TRUE(WaitFor([&] { return server.closed.size() == 1; }));
  EXPECT_EQ(server.closed[0], call.id);
}

class WindowOnTheBus : public WindowTest {
 protected:
  // Names no notifier in the Context, unlike the tests over the double, so the dialer makes its
  // own, which talks to the session bus. The other window takes the focus last because an offered
  // call raises a notification only while the dialer is not active.
  void OpenWithTheBusNotifier() {
    window = std::make_unique<DesktopDialer>(DesktopDialer::Context{
        Folder(), [this](DialerAgentUserInterface& ui, const MessageSink& sink) {
          auto made = std::make_unique<FakeBackEnd>(ui, sink, rings);
          backEnd = made.get();
          return made;
        }});
    ASSERT_TRUE(window.Open());
    window->show();
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  }
  QWidget elsewhere;
};

TEST_F(WindowOnTheBus, TheServersAnswerActionAnswersTheOfferedCall) {
  NotificationServer server;
  // The server is on the bus before the dialer opens, so the first notification already finds it.
  ASSERT_TRUE(server.Register());
  OpenWithTheBusNotifier();
  Agent().ClearCalls();
  Report({.status = "Incoming Call#", .remoteParty = "5550142", .callOffered = true});
  window->AgentEvents().IncomingCall();
  ASSERT_TRUE(WaitFor([&] { return server.notices.size() == 1; }));
  EXPECT_EQ(server.notices[0].body, "5550142");
  server.Invoke(server.notices[0].id, "answer");
  // The action comes back over the bus, so the test waits for it; one round of processEvents might
  // not be enough.
  ASSERT_TRUE(WaitFor([&] { return !Agent().Calls().empty(); }));
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"AnswerCall"});
  // Answering also closes the notification on the server, so none is left offering the call.
  EXPECT_TRUE(WaitFor([&] { return server.closed.size() == 1; }));
}

TEST_F(WindowOnTheBus, TheLowBalanceNoticeReachesTheServer) {
  NotificationServer server;
  ASSERT_TRUE(server.Register());
  OpenWithTheBusNotifier();
  // 0.40 lies below the default limit, as no setting is changed here.
  Report({.balance = "Balance : 0.40"});
  ASSERT_TRUE(WaitFor([&] { return server.notices.size() == 1; }));
  EXPECT_EQ(server.notices[0].summary, "Low balance");
  EXPECT_EQ(server.notices[0].body, "Balance : 0.40");
  EXPECT_TRUE(server.notices[0].actions.isEmpty());
}

}  // namespace
