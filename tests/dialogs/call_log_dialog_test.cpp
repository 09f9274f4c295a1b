/*
 * Checks the call log dialog against real log and cost files in a temporary folder. Three calls
 * are appended before each test; a test then opens the dialog, reads its list as text, presses
 * buttons or keys, and looks at the files, the dialog's result and the number it hands back. That
 * number is filled in only by the Call button, which is how a caller tells a chosen call from a
 * plain OK.
 */
#include <QTreeView>

#include "tests/support/item_views.h"
#include "tests/support/qtest_world_main.h"

#include "dialogs/call_log_dialog.h"
#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "tests/dialogs/dialog_test_support.h"

namespace {

QTreeView* List(QWidget& dialog) {
  return dialog.findChild<QTreeView*>("callList");
}

// Joins the first three columns with bars, so a whole row can be compared as one string. The cost
// in column 3 is left out and read separately where it matters.
QStringList Rows(QWidget& dialog) {
  QStringList rows;
  QTreeView* list = List(dialog);
  for (int i = 0; i < RowCount(list); ++i) {
    rows << CellText(list, i, 0) + "|" + CellText(list, i, 1) + "|" + CellText(list, i, 2);
  }
  return rows;
}

}  // namespace

class CallLogDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder = std::make_unique<TempDataFolder>();
    const std::time_t fifthOfMarch = 1709658249;  // some moment of 5 March 2024
    int call = 0;
    // The calls are appended oldest first, one minute apart: 5551111 at +60 seconds, 5552222 at
    // +120 and 5553333 at +180. The dialog has to turn this order round.
    for (const char* number : {"5551111", "5552222", "5553333"}) {
      QVERIFY(AppendCallLog(
          folder->Path(), MakeCallLogEntry(number, fifthOfMarch + 60 * ++call, "Duration 01:15")));
    }
  }
  void cleanup() { folder.reset(); }

  void listsTheNewestCallFirstInItsColumns() {
    CCallLogDlg dialog(folder->Path());
    dialog.show();
    const QStringList rows = Rows(dialog);
    QCOMPARE(rows.size(), 3);
    // The moment is the afternoon of 5 March in UTC, which is already 6 March in some time zones.
    // The prefix stops before the last digit of the day so that the test passes in either case.
    QVERIFY(rows[0].startsWith("5553333|2024-03-0"));
    QVERIFY(rows[1].startsWith("5552222|"));
    QVERIFY(rows[2].startsWith("5551111|"));
    QVERIFY(rows[0].endsWith("|01:15"));
    QCOMPARE(List(dialog)->columnWidth(0), 119);
    QCOMPARE(List(dialog)->columnWidth(1), 144);
    QCOMPARE(List(dialog)->columnWidth(2), 119);
    QTreeView* list = List(dialog);
    QCOMPARE(HeaderText(list, 0) + HeaderText(list, 1) + HeaderText(list, 2), "NumberTimeDuration");
  }

  // Clear empties the log file but does not remove it, and the list keeps its four columns with no
  // rows in them.
  void clearEmptiesFileAndListAndStaysOpen() {
    CCallLogDlg dialog(folder->Path());
    dialog.show();
    Click(&dialog, "clearButton");
    QCOMPARE(std::filesystem::file_size(*folder / kCallLogFileName), 0u);
    QCOMPARE(Rows(dialog), QStringList());
    QVERIFY(dialog.isVisible());
    QCOMPARE(List(dialog)->model()->columnCount(), 4);
  }

  void showsTheCostOfTheCallsWhoseCostIsKnownAndClearForgetsIt() {
    const std::vector<CallLogEntry> log = LoadCallLog(folder->Path());
    const std::string before = ReadRaw(*folder / kCallLogFileName);
    // The log loads oldest first while the list shows the newest first, so log[2] is row 0 and
    // log[1] is row 1. The call in log[0] gets no cost, and its cell in row 2 stays blank.
    QVERIFY(AppendCallCost(folder->Path(), log[1], "0.20"));
    QVERIFY(AppendCallCost(folder->Path(), log[2], "0.10"));
    QVERIFY(AppendCallCost(folder->Path(), log[2], "0.30"));  // the last line for a call wins
    // Costs live in a file of their own, so recording them must not alter a byte of the log.
    QCOMPARE(ReadRaw(*folder / kCallLogFileName), before);
    {
      CCallLogDlg dialog(folder->Path());
      dialog.show();
      QTreeView* list = List(dialog);
      QCOMPARE(HeaderText(list, 3), "Cost");
      QCOMPARE(CellText(list, 0, 3), "0.30");
      QCOMPARE(CellText(list, 1, 3), "0.20");
      QCOMPARE(CellText(list, 2, 3), "");
      Click(&dialog, "clearButton");
    }
    // Unlike the log, the cost file is removed by Clear. Costs left behind would refer to calls
    // that are no longer listed.
    QVERIFY(!std::filesystem::exists(*folder / kCallCostFileName));
  }

  void callHandsBackTheShownRowsNumber() {
    CCallLogDlg dialog(folder->Path());
    dialog.show();
    Click(&dialog, "callButton");
    QVERIFY2(dialog.isVisible(), "no row selected: the dialog stays open");
    Click(&dialog, "smsButton");
    QVERIFY2(dialog.isVisible(), "Sms does nothing");

    // Row 1 is the middle call in either order, 5552222.
    ChooseRow(List(dialog), 1);
    Click(&dialog, "callButton");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedNumber, "5552222");
  }

  // The first column holds either a button's object name or one of the words "enter" and "escape",
  // which the test sends as key presses.
  void okCancelEnterAndEscapeHandBackNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("outcome");
    QTest::newRow("OK") << "okButton" << int(QDialog::Accepted);
    QTest::newRow("Enter") << "enter" << int(QDialog::Accepted);
    QTest::newRow("Cancel") << "cancelButton" << int(QDialog::Rejected);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
  }

  void okCancelEnterAndEscapeHandBackNothing() {
    QFETCH(QString, how);
    QFETCH(int, outcome);
    CCallLogDlg dialog(folder->Path());
    dialog.show();
    // A row is selected first, because an empty number proves nothing unless there was one to hand
    // back.
    ChooseRow(List(dialog), 0);
    if (how == "enter") {
      QTest::keyClick(List(dialog), Qt::Key_Return);
    } else if (how == "escape") {
      QTest::keyClick(List(dialog), Qt::Key_Escape);
    } else {
      Click(&dialog, how.toLatin1().constData());
    }
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), outcome);
    QCOMPARE(dialog.selectedNumber, "");
  }

  void missingFileShowsAnEmptyList() {
    // The setup has already written a log, so it is deleted to get the state before any first
    // call.
    std::filesystem::remove(*folder / kCallLogFileName);
    CCallLogDlg dialog(folder->Path());
    dialog.show();
    QCOMPARE(Rows(dialog), QStringList());
  }

  void tabFollowsReadingOrder() {
    CCallLogDlg dialog(folder->Path());
    dialog.show();
    const QStringList order{"callList",  "clearButton", "callButton",
                            "smsButton", "okButton",    "cancelButton"};
    QCOMPARE(TabOrder(dialog), order);
    QVERIFY(InReadingOrder(dialog, order));
  }

 private:
  std::unique_ptr<TempDataFolder> folder;
};

CORVANE_QTEST_MAIN(CallLogDialogTest)
#include "call_log_dialog_test.moc"
