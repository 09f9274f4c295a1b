// The account dialog, and the start-up that shows it before the main window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "store/account_store.h"
#include "tests/ui/fake_back_end.h"
#include "ui/account_dialog.h"
#include "ui/corvane_app.h"

namespace {

// Drives the account dialog over a store in a temporary folder that lasts as long as the fixture.
// The dialog tests save a known account, build the dialog on the same folder, fill or press its
// widgets, and read the store back to see what was kept. Widgets are found by object name, so a
// name given to the helpers must exist in the dialog. The last test starts the whole application
// with a fake back end over an empty folder.
class AccountDialogTest : public ::testing::Test {
 protected:
  std::filesystem::path Folder() const { return folder.path().toStdString(); }
  static QLineEdit* Box(QWidget& dialog, const char* name) {
    return dialog.findChild<QLineEdit*>(QString::fromUtf8(name));
  }
  static void Press(QWidget& dialog, const char* name) {
    dialog.findChild<QAbstractButton*>(QString::fromUtf8(name))->click();
  }
  QTemporaryDir folder;
};

TEST_F(AccountDialogTest, ShowsTheStoredAccountWithTheOperatorCodeHidden) {
  ASSERT_TRUE(SaveAccount(Folder(), {"1234", "ann", "pw1", "5551001"}));
  CorvaneSetting dialog(Folder());
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Setting");
  EXPECT_EQ(Box(dialog, "userNameEdit")->text(), "ann");
  EXPECT_EQ(Box(dialog, "passwordEdit")->text(), "pw1");
  EXPECT_EQ(Box(dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Box(dialog, "callerIdEdit")->text(), "5551001");
  // The dialog is already shown, so false here means the box itself is hidden; before show()
  // isVisible() would be false for the other boxes too.
  EXPECT_FALSE(Box(dialog, "operatorCodeEdit")->isVisible());
  EXPECT_FALSE(dialog.findChild<QWidget*>("operatorCodeLabel")->isVisible());
}

TEST_F(AccountDialogTest, SaveStoresTheBoxesCutTo999BytesAndKeepsTheHiddenOperatorCode) {
  ASSERT_TRUE(SaveAccount(Folder(), {"1234", "ann", "pw1", "5551001"}));
  CorvaneSetting dialog(Folder());
  dialog.show();
  // 1200 one-byte characters go in and 999 must come back. The operator code is not typed, so its
  // 1234 has to survive from the earlier record.
  Box(dialog, "userNameEdit")->setText(QString(1200, 'u'));
  Box(dialog, "passwordEdit")->setText("");
  Box(dialog, "callerIdEdit")->setText("5559999");
  Press(dialog, "saveButton");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(LoadAccount(Folder()).record,
            (AccountRecord{"1234", std::string(999, 'u'), "", "5559999"}));
}

TEST_F(AccountDialogTest, ResetBringsBackTheStoredValuesAndKeepsTheDialogOpen) {
  ASSERT_TRUE(SaveAccount(Folder(), {"1234", "ann", "pw1", "5551001"}));
  CorvaneSetting dialog(Folder());
  dialog.show();
  Box(dialog, "userNameEdit")->setText("typed");
  Box(dialog, "passwordEdit")->setText("typed");
  Press(dialog, "resetButton");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Box(dialog, "userNameEdit")->text(), "ann");
  EXPECT_EQ(Box(dialog, "passwordEdit")->text(), "pw1");
  // Saving after the reset proves the boxes really hold the stored values: a leftover "typed"
  // would end up in the record compared below.
  Press(dialog, "saveButton");
  EXPECT_EQ(LoadAccount(Folder()).record, (AccountRecord{"1234", "ann", "pw1", "5551001"}));
}

TEST_F(AccountDialogTest, ASaveTheStoreRefusesIsExplainedAndTheDialogStaysOpen) {
  ASSERT_TRUE(SaveAccount(Folder(), {"1234", "ann", "pw1", "5551001"}));
  CorvaneSetting dialog(Folder());
  dialog.show();
  Box(dialog, "passwordEdit")->setText(QString(800, 'p'));
  QString explained;
  // The message box blocks inside click(), so its closer must be queued before Save is pressed and
  // runs in the box's own event loop. With no box, explained stays null and the check below fails.
  QTimer::singleShot(0, [&explained] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      explained = box->windowTitle();
      box->close();
    }
  });
  Press(dialog, "saveButton");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(explained.isNull());
  EXPECT_EQ(LoadAccount(Folder()).record.password, "pw1");
}

TEST_F(AccountDialogTest, FirstStartOpensTheEmptyAccountDialogAndThenTheMainWindow) {
  RingCounts rings;
  FakeBackEnd* backEnd = nullptr;
  int argc = 1;
  char name[] = "corvane";
  char* argv[] = {name, nullptr};
  CCorvaneApp app(argc, argv,
                  {Folder(),
                   [&](DialerAgentUserInterface& ui, const MessageSink& sink) {
                     auto made = std::make_unique<FakeBackEnd>(ui, sink, rings);
                     backEnd = made.get();
                     return made;
                   },
                   {}});
  QStringList shownFields;
  // Queued first because InitInstance() does not return until the modal dialog closes. A failed
  // ASSERT_NE leaves just this lambda, not the test.
  QTimer::singleShot(0, [&shownFields] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "CorvaneSetting");
    for (const char* box : {"userNameEdit", "passwordEdit", "callerIdEdit"}) {
      shownFields << dialog->findChild<QLineEdit*>(box)->text();
    }
    dialog->close();  // the close box saves nothing, and the main window still opens
  });
  ASSERT_TRUE(app.InitInstance());
  // Three empty strings rather than an empty list, which is what would remain if the lambda never
  // reached the boxes.
  EXPECT_EQ(shownFields, QStringList({"", "", ""}));
  ASSERT_NE(app.MainWindow(), nullptr);
  EXPECT_TRUE(app.MainWindow()->isVisible());
  ASSERT_NE(backEnd, nullptr);
  EXPECT_EQ(backEnd->operations.Calls(), std::vector<std::string>{"SignIn "});
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Sample.txt"));
}

}  // namespace
