/*
 * Drives the SMS dialog through its widgets, found by object name, and checks its three results:
 * the recipients, the message and the dialog code. The address book comes from a temporary folder
 * that is filled anew before each test, so the tests share no contacts. The room left for a
 * message is tested twice: as the plain function SmsRoomLeft, and as the label and the refusal
 * that the dialog shows for it. Steps inside the contacts dialog are registered before the click
 * that opens it, and the result is read once that click has returned.
 */
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include "tests/support/item_views.h"
#include "tests/support/qtest_world_main.h"

#include "dialogs/sms_dialog.h"
#include "foundation/url.h"
#include "provisioning/account_services.h"
#include "store/contact_store.h"
#include "tests/dialogs/dialog_test_support.h"

namespace {

// One letter for each field, so the account adds just four bytes to the request and the length
// below can be counted by hand.
const SmsServiceAccount kService{"h", "u", "p", "s"};
// The request for no recipients and no message:
// "h/WS/CMPWebService.asmx/SendTextMultiMessage?Username=u&Password=p&From=s&To=&Message=".
constexpr int kEmptyRequestLength = 86;

// The name must be the object name the dialog gave the box: findChild returns null for any other.
QLineEdit* Edit(QWidget& dialog, const char* name) {
  return dialog.findChild<QLineEdit*>(name);
}

// Picks the contact at row with the button of that name when the contacts dialog opens.
void PickFromContacts(QWidget& smsDialog, int row, const char* button) {
  // Registered before the click, because the contacts dialog is modal: the click does not return
  // until that dialog has closed, so a step placed after it would come too late.
  WhenModalOpens(
      [row, button](QWidget* contacts) {
        auto* list = contacts->findChild<QTreeView*>("contactList");
        // A negative row leaves the list without a selection made here.
        if (row >= 0) ChooseRow(list, row);
        Click(contacts, button);
      },
      &smsDialog);
  Click(&smsDialog, "pickButton");
}

}  // namespace

// Qt Test runs each private slot as a test, with init before and cleanup after every data row. A
// slot ending in _data fills the table for the test of the same name, and QFETCH must use the
// column names and types given there.
class SmsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder = std::make_unique<TempDataFolder>();
    // The order matters to the tests that choose by row: Ann is expected at row 0 and Bob at row
    // 1.
    QVERIFY(AppendContact(folder->Path(), {"Ann", "5551234"}));
    QVERIFY(AppendContact(folder->Path(), {"Bob", "5559876"}));
  }
  void cleanup() { folder.reset(); }

  void pickedNumbersAreJoinedByCommas_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    // The empty box shows that no comma is put in front of the first number.
    QTest::newRow("empty box") << ""
                               << "5551234,5559876";
    QTest::newRow("typed 123") << "123"
                               << "123,5551234,5559876";
  }

  void pickedNumbersAreJoinedByCommas() {
    QFETCH(QString, typed);
    QFETCH(QString, result);
    CSmsDialog dialog(folder->Path(), kService);
    dialog.show();
    Edit(dialog, "recipientsEdit")->setText(typed);
    // Two picks in a row through different buttons: both must hand the number back, and the second
    // must add to the text that the first left behind.
    PickFromContacts(dialog, 0, "callButton");
    PickFromContacts(dialog, 1, "smsButton");
    QCOMPARE(Edit(dialog, "recipientsEdit")->text(), result);
    QVERIFY(dialog.isVisible());
  }

  // The window hands its address-book model to the picker, so a contact saved there shows in
  // the window's list without the file being read again by the window.
  void aContactSavedInThePickerReachesTheSharedModel() {
    ContactsModel shared(folder->Path());
    // The model is filled before the dialog gets it, so the count of 3 below can only come from
    // the save in the picker.
    shared.Reload();
    QCOMPARE(shared.rowCount(), 2);
    CSmsDialog dialog(folder->Path(), kService, nullptr, &shared);
    dialog.show();
    WhenModalOpens(
        [](QWidget* contacts) {
          contacts->findChild<QLineEdit*>("nameEdit")->setText("Cy");
          contacts->findChild<QLineEdit*>("numberEdit")->setText("5550000");
          Click(contacts, "saveButton");
          // Saving leaves the picker open, so it has to be closed here for the click on pickButton
          // to return. Cancel also shows that a saved contact is not taken as a recipient.
          Click(contacts, "cancelButton");
        },
        &dialog);
    Click(&dialog, "pickButton");
    QCOMPARE(shared.rowCount(), 3);
    QCOMPARE(Edit(dialog, "recipientsEdit")->text(), "");
  }

  void contactsClosedWithoutChoosingChangeNothing() {
    CSmsDialog dialog(folder->Path(), kService);
    dialog.show();
    Edit(dialog, "recipientsEdit")->setText("123");
    // A row is selected here, so it is the button alone that decides that no number is taken.
    PickFromContacts(dialog, 0, "cancelButton");
    QCOMPARE(Edit(dialog, "recipientsEdit")->text(), "123");

    // Noted inside the callback and checked after it, since the picker has been closed by the time
    // the click returns.
    bool stayedOpen = false;
    WhenModalOpens(
        [&stayedOpen](QWidget* contacts) {
          Click(contacts, "callButton");  // no row selected
          stayedOpen = contacts->isVisible();
          Click(contacts, "cancelButton");
        },
        &dialog);
    Click(&dialog, "pickButton");
    QVERIFY(stayedOpen);
    QCOMPARE(Edit(dialog, "recipientsEdit")->text(), "123");
  }

  void sendHandsBothBoxesOverExactly_data() {
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("message");
    // The outer spaces and the ampersand must come back untouched: the dialog neither trims the
    // text nor hands it over in encoded form.
    QTest::newRow("text") << "5551234,5559876"
                          << " Hi there & bye ";
    QTest::newRow("empty message") << "5551234"
                                   << "";
    // Empty boxes are accepted too; the dialog does not insist on a recipient or a message.
    QTest::newRow("nothing at all") << ""
                                    << "";
  }

  void sendHandsBothBoxesOverExactly() {
    QFETCH(QString, recipients);
    QFETCH(QString, message);
    CSmsDialog dialog(folder->Path(), kService);
    dialog.show();
    Edit(dialog, "recipientsEdit")->setText(recipients);
    Edit(dialog, "messageEdit")->setText(message);
    // Return in the message box has to work as the Send button does.
    QTest::keyClick(Edit(dialog, "messageEdit"), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.recipients, recipients.toStdString());
    QCOMPARE(dialog.message, message.toStdString());
  }

  void cancelAndEscapeLeaveBothResultsEmpty_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
  }

  // Both boxes are filled first, so empty results prove that the text was not copied on the way
  // out.
  void cancelAndEscapeLeaveBothResultsEmpty() {
    QFETCH(bool, escape);
    CSmsDialog dialog(folder->Path(), kService);
    dialog.show();
    Edit(dialog, "recipientsEdit")->setText("5551234");
    Edit(dialog, "messageEdit")->setText("Hello");
    if (escape) {
      QTest::keyClick(Edit(dialog, "messageEdit"), Qt::Key_Escape);
    } else {
      Click(&dialog, "cancelButton");
    }
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.recipients, "");
    QCOMPARE(dialog.message, "");
  }

  void roomCountsEveryByteOfTheRequest_data() {
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("room");
    // Every row below is this number less the encoded size of what it adds. Letters and digits
    // cost one byte; a byte that must be escaped costs three, as a percent sign and two hex
    // digits.
    const int empty = kMaxUrlLength - kEmptyRequestLength;
    QTest::newRow("nothing yet") << ""
                                 << "" << empty;
    QTest::newRow("a letter") << ""
                              << "a" << empty - 1;
    QTest::newRow("a space") << ""
                             << " " << empty - 3;
    // The comma is escaped as well: 1 + 3 + 1 = 5.
    QTest::newRow("two recipients") << "1,2"
                                    << "" << empty - 5;
    // Two bytes in UTF-8, each escaped: 2 * 3 = 6. The CJK character has three bytes and costs 9,
    // the emoji has four and costs 12.
    QTest::newRow("a non-ASCII letter") << "" << QString::fromUtf8("\xC3\xA9") << empty - 6;
    QTest::newRow("a Cyrillic letter") << "" << QString::fromUtf8("ж") << empty - 6;
    QTest::newRow("a CJK character") << "" << QString::fromUtf8("王") << empty - 9;
    QTest::newRow("an emoji") << "" << QString::fromUtf8("\xF0\x9F\x98\x80") << empty - 12;
    QTest::newRow("a long text") << "" << QString(200, 'a') << empty - 200;
  }

  void roomCountsEveryByteOfTheRequest() {
    QFETCH(QString, recipients);
    QFETCH(QString, message);
    QFETCH(int, room);
    QCOMPARE(SmsRoomLeft(kService, recipients.toStdString(), message.toStdString()), room);
  }

  void tooManyCountsTheTypedCharactersToRemoveAtTheirEncodedCost_data() {
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fits") << ""
                          << "0 characters left";
    // The message is already full, so one letter is one byte over. A space is three bytes over but
    // still one character to delete, and that is the number the label must show.
    QTest::newRow("a letter") << "a"
                              << "1 character too many";
    QTest::newRow("a space") << " "
                             << "1 character too many";
    QTest::newRow("two spaces") << "  "
                                << "2 characters too many";
    QTest::newRow("an accented letter") << QString::fromUtf8("\xC3\xA9") << "1 character too many";
    // Two UTF-16 units in a QString and twelve bytes in the request, yet one character for the
    // user.
    QTest::newRow("a letter outside the BMP")
        << QString::fromUtf8("\xF0\x9F\x98\x80") << "1 character too many";
    // Five bytes over, 1 + 1 + 3. Taking off the space and one letter frees only four, so all
    // three have to go.
    QTest::newRow("a word and a space") << "ab "
                                        << "3 characters too many";
  }

  void tooManyCountsTheTypedCharactersToRemoveAtTheirEncodedCost() {
    QFETCH(QString, added);
    QFETCH(QString, shown);
    const std::string recipients = "5551234";
    // The room with an empty message, which is what the message may use up once encoded.
    const int room = SmsRoomLeft(kService, recipients, "");
    CSmsDialog dialog(folder->Path(), kService);
    Edit(dialog, "recipientsEdit")->setText(QString::fromStdString(recipients));
    // Full with letters and spaces (each space takes three), then what the row adds.
    const QString full = QString(" ").repeated(room / 6) + QString(room - 3 * (room / 6), 'a');
    // With a room of 100 this is 16 spaces and 52 letters: 16 * 3 + 52 = 100. The check guards the
    // rows, which all count from a message that fits exactly.
    QCOMPARE(SmsRoomLeft(kService, recipients, full.toStdString()), 0);
    Edit(dialog, "messageEdit")->setText(full + added);
    QCOMPARE(dialog.findChild<QLabel*>("roomLabel")->text(), shown);
    // The space and the accented letter cost 3 + 6 = 9, so together with room - 9 letters the
    // message is full to the byte.
    Edit(dialog, "messageEdit")->setText(QString(room - 9, 'a') + QString::fromUtf8(" \xC3\xA9"));
    QCOMPARE(dialog.findChild<QLabel*>("roomLabel")->text(), "0 characters left");
  }

  void aFullSmsIsSentWholeAndOneMoreCharacterIsRefused() {
    const std::string recipients = "5551234";
    const int room = SmsRoomLeft(kService, recipients, "");
    const std::string full(static_cast<size_t>(room), 'a');
    // What fits is not cut on its way: the address the dialer requests ends with all of it.
    const FixedBuffer url =
        SmsRequestUrl(FixedBuffer("h"), FixedBuffer("u"), FixedBuffer("p"), FixedBuffer("s"),
                      FixedBuffer(recipients.c_str()), FixedBuffer(full.c_str()));
    // Answers for the host "h" without a network query; only the path of the parsed address
    // matters here.
    struct NoLookup : HostResolver {
      uint32_t ResolveIpv4(const std::string&) const override { return 0; }
    };
    // Compares the end of the path with the whole text, so a buffer that cut even the last letter
    // would fail the test.
    QVERIFY(ParseUrl(url, NoLookup()).path.ends_with("&Message=" + full));

    CSmsDialog dialog(folder->Path(), kService);
    dialog.show();
    Edit(dialog, "recipientsEdit")->setText(QString::fromStdString(recipients));
    Edit(dialog, "messageEdit")->setText(QString::fromStdString(full + "a"));
    QCOMPARE(dialog.findChild<QLabel*>("roomLabel")->text(), "1 character too many");
    QString refusal;
    AcceptNextMessageBox(&refusal, &dialog);
    Click(&dialog, "sendButton");
    QVERIFY(refusal.contains("1 character too long"));
    QVERIFY(dialog.isVisible());
    // The refusal leaves the result unset, although the box still holds the text.
    QCOMPARE(dialog.message, "");

    // The same dialog goes on after the refusal: one letter less and Send accepts.
    Edit(dialog, "messageEdit")->setText(QString::fromStdString(full));
    QCOMPARE(dialog.findChild<QLabel*>("roomLabel")->text(), "0 characters left");
    Click(&dialog, "sendButton");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.message, full);
  }

  // Recipients that leave no room for any message: the counter and the refusal say that fewer
  // recipients are what helps, not a shorter message.
  void recipientsThatTakeAllTheRoomAreNamed() {
    // Adds numbers until the room turns negative with no message at all. Each further number costs
    // ten bytes, seven digits and an escaped comma, so the list ends at the first length that does
    // not fit.
    QStringList numbers;
    while (SmsRoomLeft(kService, numbers.join(',').toStdString(), "") >= 0) numbers << "5551234";
    CSmsDialog dialog(folder->Path(), kService);
    dialog.show();
    Edit(dialog, "recipientsEdit")->setText(numbers.join(','));
    QCOMPARE(dialog.findChild<QLabel*>("roomLabel")->text(), "Too many recipients for one SMS");
    // Typing a message must not turn the label into a count of characters to remove, since
    // removing them would not help.
    Edit(dialog, "messageEdit")->setText("Hello");
    QCOMPARE(dialog.findChild<QLabel*>("roomLabel")->text(), "Too many recipients for one SMS");
    QString refusal;
    AcceptNextMessageBox(&refusal, &dialog);
    Click(&dialog, "sendButton");
    QVERIFY2(refusal.contains("the recipients alone"), qPrintable(refusal));
    QVERIFY(dialog.isVisible());

    // One number fewer is the last list that still had room for an empty message, so the label
    // must go back to counting.
    numbers.removeLast();
    Edit(dialog, "recipientsEdit")->setText(numbers.join(','));
    QVERIFY(dialog.findChild<QLabel*>("roomLabel")->text() != "Too many recipients for one SMS");
  }

  void tabFollowsReadingOrder() {
    CSmsDialog dialog(folder->Path(), kService);
    dialog.show();
    const QStringList order{"recipientsEdit", "pickButton", "messageEdit", "sendButton",
                            "cancelButton"};
    // Compares the order by keyboard first, then checks that the same order matches the layout on
    // screen.
    QCOMPARE(TabOrder(dialog), order);
    QVERIFY(InReadingOrder(dialog, order));
  }

 private:
  std::unique_ptr<TempDataFolder> folder;
};

// Q_OBJECT in a source file needs the moc output included after the class, as below; without it
// the test does not link.
CORVANE_QTEST_MAIN(SmsDialogTest)
#include "sms_dialog_test.moc"
