// The tray: its menu, the registration state it shows, and the close box hiding the window to
// it with [ui] CloseToTray; without a tray nothing changes.
#include <QAction>
#include <QMenu>

#include "tests/ui/window_fixture.h"

namespace {

// Drives a DesktopDialer over a FakeBackEnd and judges the result from outside: the tray menu
// among the application's top-level widgets, the Ended signal through ended, and the shutdown
// through backEnd->stops. OpenWithTray comes first in each test, since it builds the window and
// sets backEnd. The dialer asks for a tray through a callback that reads trayAvailable, so a test
// can make one appear while the window lives. The menu is looked up afresh at each use, which lets
// the same helpers serve a menu made later.
class TrayTest : public WindowTest {
 protected:
  void OpenWithTray(bool available, bool closeToTray) {
    trayAvailable = available;
    window = std::make_unique<DesktopDialer>(DesktopDialer::Context{
        Folder(),
        [this, closeToTray](DialerAgentUserInterface& ui, const MessageSink& sink) {
          auto made = std::make_unique<FakeBackEnd>(ui, sink, rings);
          made->settings.closeToTray = closeToTray;
          // Kept before the return, which moves the ownership out of made; the tests then reach
          // the back end through this plain pointer.
          backEnd = made.get();
          return made;
        },
        FakeNotifiers(), [this] { return trayAvailable; }});
    ASSERT_TRUE(window.Open());
    window->show();
    QObject::connect(window.get(), &CCorvaneDlg1::Ended, [this] { ended = true; });
  }
  static QMenu* TrayMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == "trayMenu") return qobject_cast<QMenu*>(widget);
    }
    return nullptr;
  }
  // Needs an existing menu, as the result of TrayMenu() is used unchecked.
  static QStringList TrayItems() {
    QStringList items;
    for (QAction* action : TrayMenu()->actions()) {
      if (!action->isSeparator()) items << WithoutMnemonic(action->text());
    }
    return items;
  }
  // Finds the action by object name, so the choice does not depend on its text; an unknown name
  // fails the test instead of passing silently.
  static void Choose(const char* name) {
    for (QAction* action : TrayMenu()->actions()) {
      if (action->objectName() == name) return action->trigger();
    }
    ADD_FAILURE() << name;
  }
  bool ended = false;
  bool trayAvailable = false;
};

TEST_F(TrayTest, TheTrayMenuShowsTheWindowSignsInAgainAndExits) {
  OpenWithTray(true, false);
  ASSERT_NE(TrayMenu(), nullptr);
  EXPECT_EQ(TrayItems(), QStringList({"Show", "Call log", "Reconnect", "Exit"}));
  // Drops the calls recorded so far, so that the exact comparison below sees only what Reconnect
  // causes.
  Agent().ClearCalls();
  Choose("trayReconnectAction");
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"SignIn "});

  window->hide();
  Choose("trayShowAction");
  EXPECT_TRUE(window->isVisible());

  WhenModalOpens([](QWidget* dialog) {
    EXPECT_EQ(dialog->objectName(), "CCallLogDlg");
    dialog->close();
  });
  window->hide();
  Choose("trayCallLogAction");
  EXPECT_TRUE(window->isVisible());

  Choose("trayExitAction");
  EXPECT_TRUE(ended);
  EXPECT_EQ(backEnd->stops, 1);
}

TEST_F(TrayTest, WithCloseToTrayTheCloseBoxHidesAndExitStillEnds) {
  OpenWithTray(true, true);
  window->close();
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(ended);
  EXPECT_EQ(backEnd->stops, 0);
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed()) << "a dialog closed meanwhile ends nothing";

  Choose("trayShowAction");
  EXPECT_TRUE(window->isVisible());
  Control<QAction>("exitAction")->trigger();
  EXPECT_TRUE(ended);
  EXPECT_EQ(backEnd->stops, 1);
  // The quit setting belongs to the whole application, so it must be back once the window is gone,
  // or later tests in this process would inherit it.
  window.reset();
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

TEST_F(TrayTest, WithoutATrayNothingChanges) {
  OpenWithTray(false, true);
  EXPECT_EQ(TrayMenu(), nullptr);
  window->close();
  EXPECT_TRUE(ended) << "the close box ends the application as before";
  EXPECT_EQ(backEnd->stops, 1);
}

// A tray that appears after the window started (a panel started later) is joined then, with
// the state it should show and the close box going to it.
TEST_F(TrayTest, ATrayThatAppearsLaterIsJoined) {
  OpenWithTray(false, true);
  Report({.status = "Registered", .registered = true});
  window.Dialer()->JoinTray();
  EXPECT_EQ(TrayMenu(), nullptr) << "still none";
  trayAvailable = true;
  window.Dialer()->JoinTray();
  ASSERT_NE(TrayMenu(), nullptr);
  EXPECT_EQ(TrayItems(), QStringList({"Show", "Call log", "Reconnect", "Exit"}));
  window.Dialer()->JoinTray();
  // Counted over all top-level widgets, because TrayMenu() returns the first match and would hide
  // a second menu.
  int menus = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    menus += widget->objectName() == "trayMenu";
  EXPECT_EQ(menus, 1) << "joined once";
  window->close();
  QApplication::processEvents();
  EXPECT_FALSE(ended) << "the close box now hides the window to the tray";
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
