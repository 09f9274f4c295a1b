/*
 * Checks the contacts dialog together with the file behind it. A contact is two 32-byte slots,
 * name then number, and the tests compare the raw bytes, so they fix the file format as well as
 * the dialog's behaviour. Each test gets an empty data folder, adds contacts through the store or
 * the dialog, and compares the list, the file, the result code and selectedNumber. That last
 * member works in both directions: a caller may preset it, and Call or Sms replaces it with the
 * selected row's number.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include "tests/support/item_views.h"
#include "tests/support/qtest_world_main.h"

#include "dialogs/contacts_dialog.h"
#include "store/contact_store.h"
#include "store/edition.h"
#include "tests/dialogs/dialog_test_support.h"
#include "widgets/look.h"

using namespace std::string_literals;

namespace {

// One 32-byte slot as the file holds it, built byte by byte.
std::string Slot(const std::string& text, uint8_t capacity = 15) {
  // A slot is 8 zero bytes, 16 bytes of text padded with zeros, then the length and the capacity
  // as four bytes each, low byte first. "Ann" therefore has its text at offset 8, a 3 at offset 24
  // and a 15 at offset 28. At least one padding zero remains after the text, since the longest
  // that fits is 15 bytes.
  std::string slot(8, '\0');
  slot += text;
  slot.resize(24, '\0');
  slot += static_cast<char>(text.size());
  // The s suffix matters: it makes a string that knows its length of three, whereas a plain
  // literal would end at its first zero and add nothing.
  slot += "\0\0\0"s;
  slot += static_cast<char>(capacity);
  slot += "\0\0\0"s;
  return slot;
}

QTreeView* List(QWidget& dialog) {
  return dialog.findChild<QTreeView*>("contactList");
}
QLineEdit* Edit(QWidget& dialog, const char* name) {
  return dialog.findChild<QLineEdit*>(name);
}

// Gives each row as "name|number", in the order shown.
QStringList Rows(QWidget& dialog) {
  QStringList rows;
  QTreeView* list = List(dialog);
  for (int i = 0; i < RowCount(list); ++i) {
    rows << CellText(list, i, 0) + "|" + CellText(list, i, 1);
  }
  return rows;
}

void SelectRow(QWidget& dialog, int row) {
  ChooseRow(List(dialog), row);
}

}  // namespace

class ContactsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { folder = std::make_unique<TempDataFolder>(); }
  void cleanup() { folder.reset(); }

  // The whole file is compared, so an Enter that saved twice, once through the edit and once
  // through the button, would be noticed.
  void enterSavesExactlyOneRecordAndShowsIt() {
    CAddNewContact dialog(folder->Path());
    dialog.show();
    Edit(dialog, "nameEdit")->setText("Ann");
    Edit(dialog, "numberEdit")->setText("5551234");
    QTest::keyClick(Edit(dialog, "numberEdit"), Qt::Key_Return);

    QCOMPARE(ReadRaw(*folder / kContactsFileName), Slot("Ann") + Slot("5551234"));
    QCOMPARE(Rows(dialog), QStringList{"Ann|5551234"});
    QVERIFY(dialog.isVisible());
    QCOMPARE(Edit(dialog, "nameEdit")->text(), "Ann");
    QCOMPARE(Edit(dialog, "numberEdit")->text(), "5551234");

    Click(&dialog, "saveButton");  // the same pair again is a second, separate entry
    QCOMPARE(Rows(dialog), (QStringList{"Ann|5551234", "Ann|5551234"}));
  }

  // Limits count bytes of UTF-8, not characters: ten Cyrillic letters of two bytes and one space
  // make 21 bytes, over the limit of 15 although there are only 11 characters.
  void refusedEntriesWriteNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << ""
                             << "5551234"
                             << "Please complete all the information";
    QTest::newRow("no number") << "Ann"
                               << ""
                               << "Please complete all the information";
    QTest::newRow("16-byte name")
        << QString(16, 'n') << "5551234"
        << "The name is too long: at most 15 letters of A–Z, fewer for other letters";
    QTest::newRow("11 Cyrillic letters, 21 bytes")
        << QString::fromUtf8("иван петров") << "5551234"
        << "The name is too long: at most 15 letters of A–Z, fewer for other letters";
    QTest::newRow("16-byte number") << "Ann" << QString(16, '9')
                                    << "The number is too long: at most 15 digits or letters of "
                                       "A–Z, fewer for other characters";
  }

  // The boxes take what the record's 15-byte slots hold, as one types: 15 letters of A–Z,
  // fewer Cyrillic ones (two bytes each), fewer CJK ones (three bytes each).
  void theBoxesTakeWhatTheSlotsHold_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // The expected texts each fill exactly 15 bytes. "иван пет" is seven letters of two bytes and
    // a space, and five CJK characters take three bytes each. One more letter would not fit, and a
    // partly stored letter would be unreadable.
    QTest::newRow("A-Z name") << "nameEdit"
                              << "abcdefghijklmnopq"
                              << "abcdefghijklmno";
    QTest::newRow("Cyrillic name") << "nameEdit"
                                   << "иван петров"
                                   << "иван пет";
    QTest::newRow("CJK name") << "nameEdit"
                              << "王小明王小明"
                              << "王小明王小";
    QTest::newRow("number") << "numberEdit"
                            << "+1234567890123456"
                            << "+12345678901234";
  }

  void theBoxesTakeWhatTheSlotsHold() {
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    CAddNewContact dialog(folder->Path());
    dialog.show();
    QLineEdit* box = Edit(dialog, edit.toUtf8().constData());
    box->setFocus();
    // As a keyboard layout types them: each key press carries its letter.
    for (const QChar letter : typed) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
      QApplication::sendEvent(box, &press);
    }
    QCOMPARE(box->text(), kept);
  }

  void refusedEntriesWriteNothing() {
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QString, message);
    CAddNewContact dialog(folder->Path());
    dialog.show();
    // Text set from code is not cut to the slot size as typed text is. That is how an overlong
    // entry gets as far as Save, whose own check is tested here.
    Edit(dialog, "nameEdit")->setText(name);
    Edit(dialog, "numberEdit")->setText(number);
    QString shown;
    // Arranged before the click, since the message box holds up the click until it is answered.
    AcceptNextMessageBox(&shown);
    Click(&dialog, "saveButton");

    QCOMPARE(shown, message);
    QVERIFY(!std::filesystem::exists(*folder / kContactsFileName));
    QVERIFY(dialog.isVisible());
    // What the user entered must survive the refusal, so that it can be corrected instead of typed
    // again.
    QCOMPARE(Edit(dialog, "nameEdit")->text(), name);
    QCOMPARE(Edit(dialog, "numberEdit")->text(), number);
  }

  void failedSaveSaysWhyAndShowsWhatTheFileHolds() {
    QVERIFY(AppendContact(folder->Path(), {"Ann", "1"}));
    const std::string before = ReadRaw(*folder / kContactsFileName);
    CAddNewContact dialog(folder->Path());
    dialog.show();
    Edit(dialog, "nameEdit")->setText("Bob");
    Edit(dialog, "numberEdit")->setText("2");
    QString shown;
    {
      // A contact takes 64 bytes, so the file may grow from 64 to 84 and the new record breaks off
      // after 20 bytes. The block keeps the limit in force for the save alone.
      const FileSizeLimit fullDisk(before.size() + 20);
      AcceptNextMessageBox(&shown);
      Click(&dialog, "saveButton");
    }
    QVERIFY(!shown.isEmpty());
    // The partial record must be gone. Left in place, it would leave the file with a length that
    // is not a whole number of contacts.
    QCOMPARE(ReadRaw(*folder / kContactsFileName), before);
    QCOMPARE(Rows(dialog), QStringList{"Ann|1"});
    QVERIFY(dialog.isVisible());
  }

  // Only an empty name counts as missing; three spaces are accepted and stored unchanged. The
  // number takes the full 15 bytes, the largest size that fits.
  void blankNameIsAcceptedAndFifteenBytesFit() {
    CAddNewContact dialog(folder->Path());
    dialog.show();
    Edit(dialog, "nameEdit")->setText("   ");
    Edit(dialog, "numberEdit")->setText(QString(15, '9'));
    Click(&dialog, "saveButton");
    QCOMPARE(LoadContacts(folder->Path()),
             (std::vector<contactEntry>{{"   ", std::string(15, '9')}}));
  }

  void deletingByButtonOrKeyKeepsTheOthersInOrder() {
    for (const contactEntry& entry : {contactEntry{"Ann", "1"}, {"Bob", "2"}, {"Cid", "3"}}) {
      QVERIFY(AppendContact(folder->Path(), entry));
    }
    CAddNewContact dialog(folder->Path());
    dialog.show();
    Click(&dialog, "deleteButton");  // nothing selected: nothing happens
    QCOMPARE(Rows(dialog).size(), 3);

    // The middle contact is deleted, which shows that both of its slots go and that the record
    // after it moves up intact.
    SelectRow(dialog, 1);
    Click(&dialog, "deleteButton");
    QCOMPARE(ReadRaw(*folder / kContactsFileName),
             Slot("Ann") + Slot("1") + Slot("Cid") + Slot("3"));
    QCOMPARE(Rows(dialog), (QStringList{"Ann|1", "Cid|3"}));

    SelectRow(dialog, 0);
    dialog.activateWindow();
    // A widget has keyboard focus only while its window is active, so the test waits for that
    // before it focuses the list and presses Delete.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    List(dialog)->setFocus();
    QTest::keyClick(List(dialog), Qt::Key_Delete);  // no question asked
    QCOMPARE(Rows(dialog), QStringList{"Cid|3"});
    QCOMPARE(LoadContacts(folder->Path()), (std::vector<contactEntry>{{"Cid", "3"}}));
    QVERIFY(dialog.isVisible());
  }

  // Both buttons hand back the number, but Sms closes with Rejected, the same result as Cancel. A
  // caller cannot tell those two apart by the result and has to look at selectedNumber.
  void callAndSmsHandBackTheSelectedNumber_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("outcome");
    QTest::newRow("Call") << "callButton" << int(QDialog::Accepted);
    QTest::newRow("Sms") << "smsButton" << int(QDialog::Rejected);
  }

  void callAndSmsHandBackTheSelectedNumber() {
    QFETCH(QString, button);
    QFETCH(int, outcome);
    QVERIFY(AppendContact(folder->Path(), {"Ann", "5551234"}));
    QVERIFY(AppendContact(folder->Path(), {"Bob", "5559876"}));
    CAddNewContact dialog(folder->Path());
    dialog.show();
    // Without a selection there is no number to hand back, so the button must neither close the
    // dialog nor fill in the member.
    Click(&dialog, button.toLatin1().constData());
    QVERIFY2(dialog.isVisible(), "no row selected: the dialog stays open");
    QCOMPARE(dialog.selectedNumber, "");

    SelectRow(dialog, 1);
    Click(&dialog, button.toLatin1().constData());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), outcome);
    QCOMPARE(dialog.selectedNumber, "5559876");
  }

  void cancelAndEscapeKeepThePresetNumber_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
  }

  void cancelAndEscapeKeepThePresetNumber() {
    QFETCH(bool, escape);
    QVERIFY(AppendContact(folder->Path(), {"Ann", "5551234"}));
    CAddNewContact dialog(folder->Path());
    // A row with another number is selected below, so 777 survives only if leaving the dialog
    // really ignores the selection.
    dialog.selectedNumber = "777";
    dialog.show();
    SelectRow(dialog, 0);
    if (escape) {
      QTest::keyClick(List(dialog), Qt::Key_Escape);
    } else {
      Click(&dialog, "cancelButton");
    }
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.selectedNumber, "777");
  }

  void openingShowsPresetNumberColumnsAndEmptySlots() {
    // A name slot written by a build that kept longer texts elsewhere carries no text.
    WriteRaw(*folder / kContactsFileName, Slot("", 31) + Slot("9") + Slot("Ann") + Slot("1"));
    CAddNewContact dialog(folder->Path());
    // Set before the dialog is shown, because the number box is expected to hold it on opening.
    dialog.selectedNumber = "5550000";
    dialog.resize(403, 300);
    dialog.show();
    QCOMPARE(Edit(dialog, "numberEdit")->text(), "5550000");
    QCOMPARE(Edit(dialog, "nameEdit")->text(), "");
    QCOMPARE(Rows(dialog), (QStringList{"|9", "Ann|1"}));
    const int width = List(dialog)->viewport()->width();
    // The column widths come from whole-number division, so a width under 5 would make both
    // expected values 0 and prove nothing.
    QVERIFY(width > 100);
    // The columns share the list two to three. A width of 383, for example, gives 383 / 5 = 76, so
    // 152 and 228, with the 3 pixels left over unused.
    QCOMPARE(List(dialog)->columnWidth(0), 2 * (width / 5));
    QCOMPARE(List(dialog)->columnWidth(1), 3 * (width / 5));
    QCOMPARE(HeaderText(List(dialog), 0), "Name");
    QCOMPARE(HeaderText(List(dialog), 1), "Number");
  }

  void darkTextOnTheThemeWithUsualEditsAndList() {
    CAddNewContact dialog(folder->Path());
    dialog.show();
    const QColor theme(ThemeColour.red, ThemeColour.green, ThemeColour.blue);
    // The pixel is taken close to the corner, where the window background shows rather than a
    // widget.
    QCOMPARE(dialog.grab().toImage().pixelColor(2, 2), theme);
    QCOMPARE(dialog.findChild<QLabel*>("nameLabel")->palette().color(QPalette::WindowText),
             QColor(look::kInk));
    // The element type is spelled out because the list mixes QLineEdit and QTreeView pointers,
    // from which no common type could be deduced.
    for (QWidget* usual : std::initializer_list<QWidget*>{
             Edit(dialog, "nameEdit"), Edit(dialog, "numberEdit"), List(dialog)}) {
      for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base}) {
        // The comparison is with the application's palette for that kind of widget, so the
        // dialog's own colours must not spread to the edits and the list.
        QVERIFY2(usual->palette().color(role) == QApplication::palette(usual).color(role),
                 qPrintable(usual->objectName()));
      }
    }
  }

  void tabFollowsReadingOrder() {
    CAddNewContact dialog(folder->Path());
    dialog.show();
    // The contact list comes first and the buttons last. TabOrder names just the visible, enabled
    // widgets, so disabling a button while no row is selected would break this test.
    const QStringList order{"contactList",  "nameEdit",   "numberEdit", "saveButton",
                            "deleteButton", "callButton", "smsButton",  "cancelButton"};
    QCOMPARE(TabOrder(dialog), order);
    QVERIFY(InReadingOrder(dialog, order));
  }

 private:
  std::unique_ptr<TempDataFolder> folder;
};

CORVANE_QTEST_MAIN(ContactsDialogTest)
#include "contacts_dialog_test.moc"
