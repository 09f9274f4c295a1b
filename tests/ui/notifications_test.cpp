// The window's desktop notifications, over the notifier double: an offered call while the
// window is away, its Answer and Reject, and a missed call.
#include "tests/ui/window_fixture.h"
#include "widgets/look.h"

namespace {

class NotificationTest : public WindowTest {
 protected:
  // Another window takes the focus, as when the user works elsewhere.
  void LookAway() {
    // Activation is asynchronous, so the helper waits until the focus has really moved before it
    // checks that the dialer lost it.
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    ASSERT_FALSE(window->isActiveWindow());
  }
  // The state with the caller's number is reported before the event that announces the call, and
  // the events are processed so that the checks after Offer see the outcome.
  void Offer() {
    Report({.status = "Incoming Call#", .remoteParty = "5550142", .callOffered = true});
    window->AgentEvents().IncomingCall();
    QApplication::processEvents();
  }
  // A member rather than a local of LookAway: destroyed on return, it could no longer hold the
  // focus.
  QWidget elsewhere;
};

TEST_F(NotificationTest, AnswerAndRejectOfTheNotificationDoWhatYesAndNoDo) {
  // The first pair names its type, from which the list's type is deduced; the second is converted
  // to it.
  for (const auto& [key, call] :
       {std::pair<std::string, std::string>{"answer", "AnswerCall"}, {"reject", "RejectCall"}}) {
    Open();
    LookAway();
    // Opening the window leaves a SignIn entry, so the record is cleared for the exact comparison
    // below to hold only the answer.
    Agent().ClearCalls();
    Offer();
    // Expected to be 1 in both passes, so each pass has to start with an empty list.
    ASSERT_EQ(notifier->shown.size(), 1u);
    const FakeNotifier::Shown& shown = notifier->shown[0];
    EXPECT_EQ(shown.tag, "call");
    EXPECT_EQ(shown.summary, "Incoming call");
    EXPECT_EQ(shown.body, "5550142");
    EXPECT_EQ(shown.actionKeys, (std::vector<std::string>{"answer", "reject", "default"}));
    EXPECT_TRUE(shown.urgent);

    notifier->Choose("call", key);
    QApplication::processEvents();
    EXPECT_EQ(Agent().Calls(), std::vector<std::string>{call}) << key;
    EXPECT_EQ(OpenBox(), nullptr) << "the question closes with the notification's answer";
    EXPECT_EQ(notifier->withdrawn, std::vector<std::string>{"call"});
    EXPECT_EQ(rings.stopped, rings.playing);
    // The same choice arriving again, after the question is settled, must add no second call.
    notifier->Choose("call", key);
    EXPECT_EQ(Agent().Calls().size(), 1u) << "an answered call is answered once";
    // Ends this pass's dialer before the next Open; assigning over a held dialer would destroy the
    // old one only after the new one had been constructed.
    window.reset();
  }
}

TEST_F(NotificationTest, TheActiveWindowAsksWithoutANotification) {
  Open();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Offer();
  ASSERT_NE(OpenBox(), nullptr);
  EXPECT_TRUE(notifier->shown.empty());
  OpenBox()->button(QMessageBox::Yes)->click();
  QApplication::processEvents();
  // The calls were not cleared after Open here, so the sign-in is filtered out instead.
  EXPECT_EQ(Without(Agent().Calls(), "SignIn "), std::vector<std::string>{"AnswerCall"});
}

TEST_F(NotificationTest, ACallerWhoGaveUpLeavesAMissedCall) {
  Open();
  LookAway();
  Offer();
  // The call is no longer offered and nobody answered it, which makes it a missed one. The number
  // is still in the report and becomes the notice's body.
  Report({.status = "Registered", .remoteParty = "5550142"});
  EXPECT_EQ(OpenBox(), nullptr);
  // The list keeps withdrawn notifications too: index 0 is the offered call, index 1 the missed
  // one.
  ASSERT_EQ(notifier->shown.size(), 2u);
  EXPECT_EQ(notifier->shown[1].tag, "missed");
  EXPECT_EQ(notifier->shown[1].summary, "Missed call");
  EXPECT_EQ(notifier->shown[1].body, "5550142");
  EXPECT_TRUE(notifier->shown[1].actionKeys.empty());
  EXPECT_EQ(notifier->withdrawn, std::vector<std::string>{"call"});
  EXPECT_TRUE(Without(Agent().Calls(), "SignIn ").empty());

  // A late choice on the withdrawn notification must not reach the agent.
  notifier->Choose("call", "answer");
  EXPECT_TRUE(Without(Agent().Calls(), "SignIn ").empty()) << "nothing is left to answer";
}

}  // namespace

namespace {

TEST_F(NotificationTest, TheBalanceLineTurnsRedAndANoticeSaysSoBelowTheLimit) {
  Open();
  auto* line = Control<QLabel>("balanceLine");
  // Together with the 0.90 below this brackets the default limit: 1.00 is not yet low, 0.90 is.
  Report({.balance = "Balance : 1.00"});
  EXPECT_FALSE(line->property("low").toBool());
  EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(look::kInk));
  EXPECT_TRUE(notifier->shown.empty());

  Report({.balance = "Balance : 0.90"});
  EXPECT_TRUE(line->property("low").toBool());
  EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(look::kDurationInk));
  ASSERT_EQ(notifier->shown.size(), 1u);
  EXPECT_EQ(notifier->shown[0].tag, "balance");
  EXPECT_EQ(notifier->shown[0].summary, "Low balance");
  EXPECT_EQ(notifier->shown[0].body, "Balance : 0.90");
  // The balance was low already, so a further fall shows no second notice.
  Report({.balance = "Balance : 0.80"});
  EXPECT_EQ(notifier->shown.size(), 1u) << "one notice until the balance recovers";
  Report({.balance = "Balance : 20.00"});
  EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(look::kInk));
}

TEST_F(NotificationTest, TheLimitIsTheSettingOfTheUiSection) {
  // Built by hand because the limit has to be in the back end's settings before the window opens.
  window = std::make_unique<DesktopDialer>(
      DesktopDialer::Context{Folder(),
                             [this](DialerAgentUserInterface& ui, const MessageSink& sink) {
                               auto made = std::make_unique<FakeBackEnd>(ui, sink, rings);
                               made->settings.lowBalance = 5.00;
                               // A plain pointer for the test's use; the dialer owns the back end,
                               // so it is valid only as long as that dialer lives.
                               backEnd = made.get();
                               return made;
                             },
                             FakeNotifiers(), NoTray});
  ASSERT_TRUE(window.Open());
  // 4.99 is low only against the 5.00 set above; under the default limit, where 1.00 passes, it
  // would raise no notice.
  Report({.balance = "Balance : 4.99"});
  EXPECT_TRUE(Control<QLabel>("balanceLine")->property("low").toBool());
  EXPECT_EQ(notifier->shown.size(), 1u);
}

}  // namespace
