/*
 * Checks what WindowCommands does when the dialogs it opens are answered in different ways. The
 * dialogs are real, but the main window is a FakeWindow that writes the requests it gets into a
 * log. A test registers its answer with WhenModalOpens before it calls the command, because the
 * dialog opens and ends inside that call. Afterwards it compares the log, the number box and
 * sometimes the contacts file. Whole-log comparisons also prove that nothing else was asked for
 * and that the order was right.
 */
#include <QLineEdit>
#include <QTreeView>

#include "tests/support/item_views.h"
#include "tests/support/qtest_world_main.h"

#include "store/call_log_store.h"
#include "store/contact_store.h"
#include "tests/dialogs/dialog_test_support.h"
#include "ui/window_commands.h"

namespace {

// The main window as the dialog commands see it: a number box, a call that may be up, and a
// log of everything asked of it.
class FakeWindow : public WindowCommandHost {
 public:
  QWidget* DialogParent() override { return nullptr; }
  std::string NumberBoxText() const override { return numberBox; }
  // Not logged, so tests check numberBox itself and the log holds only the other requests.
  void SetNumberBoxText(const std::string& text) override { numberBox = text; }
  void FocusNumberBox() override { log << "focus"; }
  bool CallIsUp() const override { return callUp; }
  // Leaves callUp alone: whether a call is up is decided by the test, not by what was dialled or
  // hung up.
  void Dial(const std::string& number) override { log << "dial " + QString::fromStdString(number); }
  void HangUp() override { log << "hang up"; }
  // As the real window does: the shown lists follow the files.
  void RefreshContactList() override {
    log << "refresh contacts";
    if (contacts) contacts->Reload();
  }
  void ReloadNumberList() override {
    log << "reload numbers";
    if (calls) calls->Reload();
  }
  void SendSmsViaWebService(const std::string& user, const std::string& password,
                            const std::string& sender, const std::string& recipients,
                            const std::string& text) override {
    // Joining the fields with bars lets one string comparison check each value and its position.
    log << QString::fromStdString("sms " + user + "|" + password + "|" + sender + "|" + recipients +
                                  "|" + text);
  }

  std::string numberBox;
  bool callUp = false;
  QStringList log;
  // Neither model is owned. Both pointers stay null until init() sets them, which is why the
  // refresh methods test them first.
  ContactsModel* contacts = nullptr;
  CallLogModel* calls = nullptr;
};

// Selects row (when not -1) in the next modal dialog and clicks the named button there.
void AnswerDialog(int row, const char* button) {
  // The button pointer is copied, not its characters, so the string has to live until the dialog
  // has been answered.
  WhenModalOpens([row, button](QWidget* dialog) {
    if (row >= 0) {
      auto* list = dialog->findChild<QTreeView*>();
      ChooseRow(list, row);
    }
    Click(dialog, button);
  });
}

}  // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each one and around
// each row of its _data function. Rows therefore start from the same two contacts and an empty
// call log.
class WindowCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder = std::make_unique<TempDataFolder>();
    // Empties the log and resets callUp and the model pointers, so it has to come before the
    // pointers are set below.
    window = FakeWindow();
    settings = DialerSettings();
    settings.smsServiceHost = "sms.example:8080";
    settings.smsServiceUser = "user";
    settings.smsServicePassword = "secret";
    settings.smsSenderNumber = "5550000";
    QVERIFY(AppendContact(folder->Path(), {"Ann", "5551234"}));
    // The spaces around the number are deliberate: they show where a number is trimmed and where
    // it is passed on as stored.
    QVERIFY(AppendContact(folder->Path(), {"Bob", " 5559876 "}));
    contacts = std::make_unique<ContactsModel>(folder->Path());
    calls = std::make_unique<CallLogModel>(folder->Path());
    window.contacts = contacts.get();
    window.calls = calls.get();
    commands =
        std::make_unique<WindowCommands>(folder->Path(), settings, window, *contacts, *calls);
  }
  void cleanup() {
    // Goes in reverse order of creation: the commands were built on the models, and the models on
    // the folder.
    commands.reset();
    calls.reset();
    contacts.reset();
    folder.reset();
  }

  // A row is chosen before cancelling, so an unchanged number box shows that the selection alone
  // has no effect.
  void contactThenCancelDialsNothing() {
    window.numberBox = "typed";
    AnswerDialog(0, "cancelButton");
    commands->OpenContacts();
    QCOMPARE(window.log, QStringList{});
    QCOMPARE(window.numberBox, "typed");
  }

  // The number box gets the number as stored, spaces included, while the dialled number is
  // trimmed.
  void contactThenCallDialsTheTrimmedNumber() {
    AnswerDialog(1, "callButton");
    commands->OpenContacts();
    QCOMPARE(window.numberBox, " 5559876 ");
    QCOMPARE(window.log, (QStringList{"focus", "dial 5559876"}));
  }

  // Row 0 is 5552222, the call appended last, so the dialog lists the newest call first.
  void callLogThenCallDialsItsNumber() {
    QVERIFY(AppendCallLog(folder->Path(), MakeCallLogEntry("5551111", 0, "Duration 00:05")));
    QVERIFY(AppendCallLog(folder->Path(), MakeCallLogEntry("5552222", 0, "Duration 00:07")));
    AnswerDialog(0, "callButton");
    commands->OpenCallLog();
    QCOMPARE(window.numberBox, "5552222");
    QCOMPARE(window.log, (QStringList{"reload numbers", "dial 5552222"}));
  }

  void duringACallOnlyCallInEitherDialogHangsUp_data() {
    QTest::addColumn<bool>("callLog");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("hangUps");
    QTest::newRow("contacts Cancel") << false << 0 << "cancelButton" << 0;
    QTest::newRow("contacts Call") << false << 0 << "callButton" << 1;
    QTest::newRow("call log OK") << true << 0 << "okButton" << 0;
    QTest::newRow("call log Cancel") << true << 0 << "cancelButton" << 0;
    QTest::newRow("call log Call") << true << 0 << "callButton" << 1;
  }

  void duringACallOnlyCallInEitherDialogHangsUp() {
    QFETCH(bool, callLog);
    QFETCH(int, row);
    QFETCH(QString, button);
    QFETCH(int, hangUps);
    // Gives the call log a row 0 to choose. The contacts rows of the table do not need it.
    QVERIFY(AppendCallLog(folder->Path(), MakeCallLogEntry("5551111", 0, "")));
    window.callUp = true;
    // Holds the characters that AnswerDialog points to until the command has returned.
    const QByteArray name = button.toLatin1();
    AnswerDialog(row, name.constData());
    if (callLog) {
      commands->OpenCallLog();
    } else {
      commands->OpenContacts();
    }
    // filter() matches parts of entries, so other requests such as "focus" do not disturb the
    // count. With a call up, Call ends it and dials nothing new.
    QCOMPARE(window.log.filter("hang up").size(), hangUps);
    QCOMPARE(window.log.filter("dial").size(), 0);
  }

  void smsInTheContactsWritesToThatContactInsteadOfDialling_data() {
    QTest::addColumn<bool>("callUp");
    QTest::addColumn<QStringList>("before");
    QTest::newRow("idle") << false << QStringList{"focus"};
    QTest::newRow("during a call, which goes on") << true << QStringList{"focus"};
  }

  void smsInTheContactsWritesToThatContactInsteadOfDialling() {
    QFETCH(bool, callUp);
    QFETCH(QStringList, before);
    window.callUp = callUp;
    QString recipients;
    WhenModalOpens([&recipients](QWidget* contacts) {
      auto* list = contacts->findChild<QTreeView*>();
      ChooseRow(list, 0);
      // Registered before smsButton is clicked, because the SMS dialog opens during that click.
      // The contacts dialog, still open then, is passed along.
      WhenModalOpens(
          [&recipients](QWidget* sms) {
            recipients = sms->findChild<QLineEdit*>("recipientsEdit")->text();
            sms->findChild<QLineEdit*>("messageEdit")->setText("Hi");
            Click(sms, "sendButton");
          },
          contacts);
      Click(contacts, "smsButton");
    });
    commands->OpenContacts();
    QCOMPARE(recipients, "5551234");
    // The whole log is compared, so a "dial" or a "hang up" would fail the test, also in the row
    // where a call is up.
    QCOMPARE(window.log, before + QStringList{"sms user|secret|5550000|5551234|Hi"});
  }

  // Call in the contacts dialog opened from here only picks the recipient: the log has no "dial".
  // The number keeps its spaces and the "&" arrives unescaped.
  void smsSentHandsOverTheSettingsThenTheResults() {
    WhenModalOpens([](QWidget* sms) {
      WhenModalOpens(
          [](QWidget* contacts) {
            auto* list = contacts->findChild<QTreeView*>();
            ChooseRow(list, 1);
            Click(contacts, "callButton");
          },
          sms);
      Click(sms, "pickButton");
      sms->findChild<QLineEdit*>("messageEdit")->setText("Hi there & bye");
      Click(sms, "sendButton");
    });
    commands->OpenSms();
    QCOMPARE(window.log, QStringList{"sms user|secret|5550000| 5559876 |Hi there & bye"});
  }

  void smsCancelledSendsNothing() {
    WhenModalOpens([](QWidget* sms) {
      sms->findChild<QLineEdit*>("recipientsEdit")->setText("5551234");
      sms->findChild<QLineEdit*>("messageEdit")->setText("Hi");
      Click(sms, "cancelButton");
    });
    commands->OpenSms();
    QCOMPARE(window.log, QStringList());
  }

  void savingAsContactPresetsTheNumberBoxAndRefreshesTheList_data() {
    QTest::addColumn<bool>("preset");
    QTest::newRow("+ / Save") << true;
    QTest::newRow("Add New") << false;
  }

  void savingAsContactPresetsTheNumberBoxAndRefreshesTheList() {
    QFETCH(bool, preset);
    // Filled for both rows, so the empty field expected for "Add New" shows that this command
    // ignores the number box.
    window.numberBox = "5557777";
    QString shownNumber;
    WhenModalOpens([&shownNumber](QWidget* contacts) {
      shownNumber = contacts->findChild<QLineEdit*>("numberEdit")->text();
      contacts->findChild<QLineEdit*>("nameEdit")->setText("Cid");
      contacts->findChild<QLineEdit*>("numberEdit")->setText("5557777");
      Click(contacts, "saveButton");
      auto* list = contacts->findChild<QTreeView*>();
      // Row 2 exists only once the save has reached the list, as Ann and Bob take rows 0 and 1.
      ChooseRow(list, 2);
      Click(contacts, "callButton");  // ends the dialog, but this command never dials
    });
    if (preset) {
      commands->SaveNumberAsContact();
    } else {
      commands->AddNewContact();
    }
    QCOMPARE(shownNumber, preset ? "5557777" : "");
    QCOMPARE(window.log, QStringList{"refresh contacts"});
    QCOMPARE(LoadContacts(folder->Path()).size(), 3u);
  }

  void contactListCommands() {
    // Choosing a contact fills the number box without dialling; the log checked after the next
    // command holds that command's entry alone.
    commands->ContactChosen(1);
    QCOMPARE(window.numberBox, " 5559876 ");

    commands->CallContact(0);
    QCOMPARE(window.numberBox, "5551234");
    QCOMPARE(window.log, QStringList{"dial 5551234"});

    window.log.clear();
    window.numberBox = "777";
    commands->CallContact(-1);  // no contact selected: the number box as it stands
    QCOMPARE(window.log, QStringList{"dial 777"});

    window.log.clear();
    window.callUp = true;
    // With a call up, the same command hangs up and does not dial Bob.
    commands->CallContact(1);
    QCOMPARE(window.log, QStringList{"hang up"});
  }

  void deletingAContactEmptiesTheNumberBoxAndRefreshesTheList() {
    window.numberBox = "5559876";
    // With no contact selected nothing is deleted, refreshed or emptied.
    commands->DeleteContact(-1);
    QCOMPARE(window.log, QStringList());
    QCOMPARE(window.numberBox, "5559876");
    QCOMPARE(LoadContacts(folder->Path()).size(), 2u);

    // Deletes Ann while the box holds Bob's number: the box is emptied whichever number it shows.
    commands->DeleteContact(0);
    QCOMPARE(window.log, QStringList{"refresh contacts"});
    QCOMPARE(window.numberBox, "");
    QCOMPARE(LoadContacts(folder->Path()), (std::vector<contactEntry>{{"Bob", " 5559876 "}}));
  }

 private:
  // Declared in order of creation, so destruction without cleanup() would also take the commands
  // first and the folder last.
  std::unique_ptr<TempDataFolder> folder;
  FakeWindow window;
  DialerSettings settings;
  std::unique_ptr<ContactsModel> contacts;
  std::unique_ptr<CallLogModel> calls;
  std::unique_ptr<WindowCommands> commands;
};

// The moc file is included below because the Q_OBJECT class is defined in a .cpp file, and its
// generated code needs that definition.
CORVANE_QTEST_MAIN(WindowCommandsTest)
#include "window_commands_test.moc"
