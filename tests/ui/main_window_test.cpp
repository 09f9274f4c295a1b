// The main window's commands and its reactions to the agent, over a fake agent.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QSlider>
#include <QThread>
#include <QToolButton>
#include <QTreeView>

#include <sys/stat.h>

#include <fstream>
#include <thread>
#include "foundation/corvane_version.h"
#include "store/edition.h"
#include "tests/support/item_views.h"

#include "store/account_store.h"
#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "store/contact_store.h"
#include "store/data_folder.h"
#include "tests/dialogs/fake_audio_devices.h"
#include "tests/support/raw_files.h"
#include "tests/support/recording_ui.h"
#include "tests/ui/window_fixture.h"
#include "widgets/colour_controls.h"

namespace {

// Idle, a key only appends its character: the twelve clicks spell 123456789*0# in the order of
// kKeypad, and the agent records nothing. With callUp reported, the same click does two things,
// appending the character and sending one Dtmf for it.
TEST_F(WindowTest, KeypadAppendsAndSendsTheKeyOnlyDuringACall) {
  Open();
  // Opening signs in, and the fake agent records that. Clearing the record here lets the later
  // checks compare exact lists.
  Agent().ClearCalls();
  for (const KeypadKey& key : kKeypad) Click(key.objectName);
  EXPECT_EQ(NumberBox()->currentText(), "123456789*0#");
  EXPECT_TRUE(Agent().Calls().empty());

  Report({.status = "Connected", .callUp = true});
  NumberBox()->setEditText("");
  Click("key5");
  Click("keyHash");
  EXPECT_EQ(NumberBox()->currentText(), "5#");
  EXPECT_EQ(Agent().Calls(), (std::vector<std::string>{"Dtmf 5", "Dtmf #"}));
}

// An editable QComboBox makes its first item current when it is filled, which would put 103 in the
// box by itself. The number box has to undo that both at opening and when an idle report reloads
// the list.
TEST_F(WindowTest, TheNumberBoxStartsEmptyAndAReloadOfItsListKeepsWhatWasTyped) {
  ASSERT_TRUE(AppendCallLog(Folder(), MakeCallLogEntry("103", 0, "Duration 00:01")));
  Open();
  ASSERT_EQ(NumberBox()->count(), 1);
  EXPECT_EQ(NumberBox()->currentText(), "");
  ASSERT_TRUE(AppendCallLog(Folder(), MakeCallLogEntry("104", 0, "Duration 00:01")));
  Report({.status = "Registered"});
  ASSERT_EQ(NumberBox()->count(), 2);
  EXPECT_EQ(NumberBox()->currentText(), "");

  NumberBox()->setFocus();
  QTest::keyClicks(NumberBox()->lineEdit(), "100");
  // This report reloads the list while 100 is in the box. Dialling afterwards shows that the typed
  // text survived the reload and was not replaced by a listed number such as 104.
  Report({.status = "Registered"});
  Agent().ClearCalls();
  Click("callButton");
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"Dial 100"});
}

TEST_F(WindowTest, KeysTypedDuringACallAreTheKeypadsAndWhileIdleTheyAreText) {
  Open();
  NumberBox()->setFocus();
  QTest::keyClicks(NumberBox()->lineEdit(), "12#a");
  EXPECT_EQ(NumberBox()->currentText(), "12#a");
  // The record was not cleared in this test, so the sign-in made by opening is filtered out. What
  // is left must be empty, since digits typed at rest are text and send no tone.
  EXPECT_EQ(Without(Agent().Calls(), "SignIn "), std::vector<std::string>{});

  NumberBox()->setEditText("900");
  // The reported callNumber equals the text already in the box, because a connected call can put
  // its number there. That lets the expected text start from 900.
  Report({.status = "Connected", .callNumber = "900", .callUp = true, .phase = CallPhase::kUp});
  Agent().ClearCalls();
  struct Typed {
    QWidget* into;
    const char* keys;
    std::vector<std::string> sent;
  };
  // The focus is in turn in the box, on a keypad button, on the window and in the box again. Typed
  // characters land in the box from all three places, so it grows from 900 to 9001*#, 9001*#0,
  // 9001*#07 and 9001*#07x. The x is no keypad key, so it is text without a tone.
  const Typed cases[] = {
      {NumberBox()->lineEdit(), "1*#", {"Dtmf 1", "Dtmf *", "Dtmf #"}},
      {Control("key9"), "0", {"Dtmf 0"}},
      {window.get(), "7", {"Dtmf 7"}},
      {NumberBox()->lineEdit(), "x", {}},
  };
  std::string shown = "900";
  for (const Typed& typed : cases) {
    Agent().ClearCalls();
    typed.into->setFocus();
    QTest::keyClicks(typed.into, typed.keys);
    shown += typed.keys;
    EXPECT_EQ(Agent().Calls(), typed.sent) << typed.keys;
    EXPECT_EQ(NumberBox()->currentText().toStdString(), shown) << typed.keys;
  }
  // The record was cleared at the start of the last pass and x sent nothing, so an empty list here
  // speaks for Ctrl+5 alone.
  QTest::keyClick(NumberBox()->lineEdit(), Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{}) << "a shortcut is no tone";

  // The typed key shows as its button's press, and the button comes up again.
  QTest::keyClick(NumberBox()->lineEdit(), '8');
  auto* eight = Control<QAbstractButton>("key8");
  EXPECT_TRUE(eight->isDown());
  // The button comes up later, out of the event loop, so the test waits for it with a limit of
  // five seconds instead of checking at once.
  EXPECT_TRUE(QTest::qWaitFor([eight] { return !eight->isDown(); }, 5000));
}

// The same button has two meanings, chosen by callUp. Of the two idle clicks only the second
// dials, because three blanks trim to nothing, while " 5551234 " loses its blanks and goes out as
// 5551234.
TEST_F(WindowTest, CallDialsTheTrimmedNumberWhileIdleAndHangsUpDuringACall) {
  Open();
  Agent().ClearCalls();
  NumberBox()->setEditText("   ");
  Click("callButton");
  NumberBox()->setEditText(" 5551234 ");
  Click("callButton");
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"Dial 5551234"});

  Agent().ClearCalls();
  Report({.status = "Ringing#", .callUp = true});
  // Emptying the box shows that hanging up does not depend on there being a number in it.
  NumberBox()->setEditText("");
  Click("callButton");
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"HangUp"});
}

TEST_F(WindowTest, EnterDialsFromTheNumberBoxOnlyAndEscapeKeepsTheWindowOpen) {
  Open();
  Agent().ClearCalls();
  NumberBox()->setEditText("5551234");
  NumberBox()->setFocus();
  QTest::keyClick(NumberBox()->lineEdit(), Qt::Key_Return);
  // One list checks both presses of Return: a second Dial entry would mean that Return also
  // dialled while a keypad button had the focus.
  Control("key1")->setFocus();
  QTest::keyClick(Control("key1"), Qt::Key_Return);
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"Dial 5551234"});

  QTest::keyClick(window.get(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  // The stop count is the one that rises when the window really closes, so zero shows that Escape
  // did not begin a shutdown behind a window that is still visible.
  EXPECT_EQ(backEnd->stops, 0);
}

TEST_F(WindowTest, DeleteLastTakesOneCharacterAndLeavesAnEmptyBoxEmpty) {
  Open();
  // The first click finds an empty box, where there is no last character to take, and must leave
  // it as it is.
  Click("deleteLastButton");
  EXPECT_EQ(NumberBox()->currentText(), "");
  NumberBox()->setEditText("12");
  Click("deleteLastButton");
  EXPECT_EQ(NumberBox()->currentText(), "1");
}

// The picture on the call button follows callUp and not the wording of the status: it is 175 while
// the flag is set and 168 before and after. The other lines are shown as the agent gives them, and
// only the status loses its # marks.
TEST_F(WindowTest, StatusLinesFollowTheAgentWithoutMarkersAndTheCallPictureSwitches) {
  Open();
  EXPECT_EQ(Text("statusLine"), "") << "StatusChanged from inside the agent's construction";
  EXPECT_EQ(Picture("callButton"), 168);

  Report({.title = "Lab Dialer",
          .footer = "Lab footer",
          .status = "Calling#",
          .error = "",
          .balance = "Balance : 10.00",
          .duration = "",
          .callUp = true});
  EXPECT_EQ(Text("statusLine"), "Calling");
  EXPECT_EQ(Picture("callButton"), 175);
  EXPECT_EQ(window->windowTitle(), "Lab Dialer");
  EXPECT_EQ(Text("footerLine"), "Lab footer");
  EXPECT_EQ(Text("balanceLine"), "Balance : 10.00");

  // Marks are dropped wherever they stand, not only at the end: this status has one in front, one
  // in the middle and one behind, and shows as Ringing.
  Report({.status = "#Ring#ing#", .duration = "Duration 00:03", .callUp = true});
  EXPECT_EQ(Text("statusLine"), "Ringing");
  EXPECT_EQ(Text("durationLine"), "Duration 00:03");

  Report({.status = "Registered", .error = "Call ended", .duration = "Duration 01:15"});
  EXPECT_EQ(Picture("callButton"), 168);
  EXPECT_EQ(Text("errorLine"), "Call ended");
}

// A report that changes no line (a keep-alive sent at rest) shows nothing new; what the window
// changed by itself meanwhile is shown again at the next report all the same: Reconnect empties
// the balance and error lines, and a call log written since is listed.
TEST_F(WindowTest, AReportOfTheSameLinesStillShowsWhatChangedInTheWindow) {
  Open();
  // One constant object serves all three reports, so the lines are equal each time and a window
  // that skipped unchanged lines altogether would fail the checks below.
  const StatusLines registered{.status = "Registered",
                               .error = "Call ended",
                               .balance = "Balance : 10.00",
                               .registered = true};
  Report(registered);
  Click("reconnectButton");
  ASSERT_EQ(Text("balanceLine"), "");
  Report(registered);
  EXPECT_EQ(Text("balanceLine"), "Balance : 10.00");
  EXPECT_EQ(Text("errorLine"), "Call ended");

  ASSERT_TRUE(AppendCallLog(Folder(), MakeCallLogEntry("111", 0, "Duration 00:01")));
  Report(registered);
  EXPECT_EQ(NumberBox()->count(), 1) << "the call log written since is not listed";
}

// The log gets 111 and then 222, and the list must turn that order round. Text being typed has
// priority over the list, so 55 stays in the box although neither entry matches it.
TEST_F(WindowTest, IdleStatusReloadsTheNumberListNewestFirstAndKeepsTheTypedNumber) {
  Open();
  ASSERT_TRUE(AppendCallLog(Folder(), MakeCallLogEntry("111", 0, "Duration 00:01")));
  ASSERT_TRUE(AppendCallLog(Folder(), MakeCallLogEntry("222", 0, "Duration 00:02")));
  NumberBox()->setEditText("55");
  Report({.status = "Registered"});
  ASSERT_EQ(NumberBox()->count(), 2);
  EXPECT_EQ(NumberBox()->itemText(0), "222");
  EXPECT_EQ(NumberBox()->itemText(1), "111");
  EXPECT_EQ(NumberBox()->currentText(), "55");
}

TEST_F(WindowTest, AnAccountFileThatIsNotARegularFileIsNamedAtSignIn) {
  const std::filesystem::path account = Folder() / kAccountFileName;
  // A plain blocking open of a named pipe waits for a writer, and here there is none. The window
  // therefore has to look at the kind of file before reading it, or opening would hang.
  ASSERT_EQ(mkfifo(account.c_str(), 0600), 0);
  Open();
  ASSERT_NE(OpenBox(), nullptr);
  const std::string shown = OpenBox()->text().toStdString();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test. The rest of the message is left free to change.
  EXPECT_EQ(shown.rfind("The file " + account.string() + " is a named pipe", 0), 0u) << shown;
  EXPECT_EQ(Agent().Calls().front(), "SignIn ") << "signed in with no account";
}

TEST_F(WindowTest, AnAddressBookOrCostFileTooLargeToReadIsNamedWhenTheWindowOpens) {
  for (const char* name : {kContactsFileName, kCallCostFileName}) {
    const std::filesystem::path file = Folder() / name;
    // The file has to exist before it can be resized. Growing it this way gives a length of
    // 209715200 bytes without writing that much data from the test.
    WriteRaw(file, "");
    std::filesystem::resize_file(file, uintmax_t{200} << 20);
    Open();
    ASSERT_NE(OpenBox(), nullptr) << name;
    EXPECT_NE(OpenBox()->text().toStdString().find(file.string()), std::string::npos)
        << OpenBox()->text().toStdString();
    EXPECT_EQ(std::filesystem::file_size(file), uintmax_t{200} << 20) << "left as it is";
    // Each file needs a window that opens afresh, so the fixture is taken down by hand inside the
    // loop. GoogleTest calls TearDown once more after the body, so it has to bear being called
    // twice in a row.
    TearDown();
    std::filesystem::remove(file);
  }
}

TEST_F(WindowTest, TheNumberListOffersTheNewestHundredDistinctNumbers) {
  // 150 numbers, then the first 50 of them again: the newest first, each once, a hundred.
  std::string log;
  for (int i = 0; i < 200; ++i) {
    // The first 150 passes give 1000 to 1149 and the last 50 give 1000 to 1049 again. The records
    // are gathered in one string and written in one go, in place of 200 separate appends.
    log += EncodeCallLogRecord(MakeCallLogEntry(std::to_string(1000 + i % 150), 0, ""));
  }
  WriteRaw(Folder() / kCallLogFileName, log);
  Open();
  ASSERT_EQ(NumberBox()->count(), 100);
  // A repeated number takes the place of its newest entry. Rows 0 to 49 therefore run from 1049
  // down to 1000 and rows 50 to 99 from 1149 down to 1100. The numbers from 1099 down to 1050 fall
  // outside the limit of a hundred.
  EXPECT_EQ(NumberBox()->itemText(0), "1049");
  EXPECT_EQ(NumberBox()->itemText(49), "1000");
  EXPECT_EQ(NumberBox()->itemText(50), "1149");
  EXPECT_EQ(NumberBox()->itemText(99), "1100");
}

TEST_F(WindowTest, AWaitingCallGivesOneQuestionAndOneToneAndNoRejects) {
  Open();
  Report({.status = "Incoming Call#", .callOffered = true});
  // The same offer is announced forty times before the question is answered. The window has to
  // recognise that a question is already open, so that neither boxes nor tones pile up.
  for (int tick = 0; tick < 40; ++tick) window->AgentEvents().IncomingCall();
  QApplication::processEvents();
  QMessageBox* question = OpenBox();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->objectName(), "incomingCallQuestion");
  EXPECT_EQ(question->text(), "Do you want to recieve the call?");
  EXPECT_EQ(question->windowTitle(), "Corvane");
  EXPECT_EQ(rings.made, 1);
  EXPECT_EQ(rings.playing, 1);

  question->button(QMessageBox::No)->click();
  QApplication::processEvents();
  // One answer gives one RejectCall. The other 39 announcements must not be turned into
  // rejections, since that would refuse a call the user is still being asked about.
  EXPECT_EQ(Without(Agent().Calls(), "SignIn "), std::vector<std::string>{"RejectCall"});
  EXPECT_EQ(rings.stopped, 1);
  EXPECT_EQ(OpenBox(), nullptr);
}

TEST_F(WindowTest, TheQuestionSaysWhoIsCalling) {
  Open();
  // The caller's number goes into the informative text, while the question itself keeps its
  // wording. An offer that carries no number leaves that text empty.
  for (const auto& [offered, shown] :
       {std::pair{StatusLines{.status = "Incoming Call#",
       .remoteParty = "5550777",
       .callNumber = "5550777",
       .callOffered = true},
                  "5550777"},
        {StatusLines{.status = "Incoming Call#", .callOffered = true}, ""}}) {
    Report(offered);
    window->AgentEvents().IncomingCall();
    QApplication::processEvents();
    QMessageBox* question = OpenBox();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Do you want to recieve the call?");
    EXPECT_EQ(question->informativeText(), shown);
    // Both offers go through one window, so the first question has to be answered and gone before
    // the second is raised. Otherwise the second announcement would count as a repeat.
    question->button(QMessageBox::No)->click();
    QApplication::processEvents();
  }
}

TEST_F(WindowTest, YesAnswersAndStopsTheTone) {
  Open();
  Report({.status = "Incoming Ringing#", .callOffered = true});
  window->AgentEvents().IncomingCall();
  QApplication::processEvents();
  ASSERT_NE(OpenBox(), nullptr);
  OpenBox()->button(QMessageBox::Yes)->click();
  QApplication::processEvents();
  EXPECT_EQ(Without(Agent().Calls(), "SignIn "), std::vector<std::string>{"AnswerCall"});
  EXPECT_EQ(rings.stopped, rings.playing);

  // A later call gets its own question and tone.
  window->AgentEvents().IncomingCall();
  QApplication::processEvents();
  EXPECT_NE(OpenBox(), nullptr);
  EXPECT_EQ(rings.made, 2);
}

TEST_F(WindowTest, AQuestionWhoseCallerGaveUpClosesWithoutAnAnswer) {
  Open();
  Report({.status = "Incoming Call#", .callOffered = true});
  window->AgentEvents().IncomingCall();
  QApplication::processEvents();
  ASSERT_NE(OpenBox(), nullptr);
  // callOffered is left out and so is false. That alone tells the window that the caller has gone:
  // the question closes, the tone stops, and neither AnswerCall nor RejectCall is expected of it.
  Report({.status = "Registered", .error = "Call cancelled"});
  QApplication::processEvents();
  EXPECT_EQ(OpenBox(), nullptr);
  EXPECT_EQ(rings.stopped, 1);
  for (const std::string& call : Agent().Calls()) {
    EXPECT_NE(call.rfind("Volume", 0), 0u) << "the session set it already: " << call;
  }

  // An offer raised after the call had gone asks nothing.
  window->AgentEvents().IncomingCall();
  QApplication::processEvents();
  EXPECT_EQ(OpenBox(), nullptr);
}

TEST_F(WindowTest, AFinishedCallIsLoggedWithItsOwnNumberAndTheLengthItCarried) {
  // The first number loses its blanks, and the second, 60 digits long, is cut to 49. The lengths
  // are written as minutes and seconds, with hours only when needed: 75 seconds gives 01:15 and
  // 3725 gives 01:02:05. Zero seconds gives an empty duration.
  const struct {
    std::string callNumber;
    int seconds;
    std::string number;
    std::string logged;
  } cases[] = {
      {" 5551234 ", 75, "5551234", "01:15"},
      {std::string(60, '7'), 3725, std::string(49, '7'), "01:02:05"},
      {"5550000", 0, "5550000", ""},
  };
  Open();
  for (const auto& c : cases) {
    // The box and the duration line hold values that differ from all the cases. If 900112 or 59:59
    // turned up in the log, the record would have been made from what is displayed and not from
    // the call.
    NumberBox()->setEditText("900112");
    Agent().SetLines(
        {.status = "Registered", .duration = "Duration 59:59", .callNumber = c.callNumber});
    window->AgentEvents().CallFinished(c.seconds);
    QApplication::processEvents();
  }
  const std::vector<CallLogEntry> log = LoadCallLog(Folder());
  ASSERT_EQ(log.size(), std::size(cases));
  for (size_t i = 0; i < log.size(); ++i) {
    // The log loads in the order in which the calls finished, so one index serves both lists.
    EXPECT_EQ(log[i].number, cases[i].number);
    EXPECT_EQ(log[i].duration, cases[i].logged);
    EXPECT_EQ(log[i].reserved, "");
    // The time is the moment of logging and differs from run to run, so only its length is
    // checked.
    EXPECT_EQ(log[i].time.size(), 19u) << log[i].time;
  }
}

TEST_F(WindowTest, KeysPressedDuringACallStayOutOfItsRecordTheDropDownAndTheBoxAfterIt) {
  Open();
  NumberBox()->setEditText("9001");
  Click("callButton");
  // With the call up, the two key clicks add 1 and 2 to the box, making 900112. The agent's
  // callNumber stays 9001, and that is what the record, the list and the box after the call go by.
  Report({.status = "Connected", .callNumber = "9001", .callUp = true, .phase = CallPhase::kUp});
  Click("key1");
  Click("key2");
  EXPECT_EQ(NumberBox()->currentText(), "900112");
  Click("callButton");
  EXPECT_EQ(Without(Agent().Calls(), "SignIn "),
            (std::vector<std::string>{"Dial 9001", "Dtmf 1", "Dtmf 2", "HangUp"}));
  // The end of the call is announced before the idle report. The record is then already in the log
  // when that report reloads the drop-down, which is why one entry is expected there.
  window->AgentEvents().CallFinished(12);
  Report({.status = "Registered", .duration = "Duration 00:12"});
  EXPECT_EQ(NumberBox()->currentText(), "9001") << "Call redials the number, not its tones";

  const std::vector<CallLogEntry> log = LoadCallLog(Folder());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].number, "9001");
  EXPECT_EQ(log[0].duration, "00:12");
  ASSERT_EQ(NumberBox()->count(), 1);
  EXPECT_EQ(NumberBox()->itemText(0), "9001");
}

TEST_F(WindowTest, AnAnsweredIncomingCallIsLoggedWithTheCallersNumber) {
  Open();
  Report({.status = "Incoming Call ",
          .remoteParty = "5550777",
          .callNumber = "5550777",
          .callOffered = true,
          .phase = CallPhase::kOffered});
  window->AgentEvents().IncomingCall();
  QApplication::processEvents();
  // The number is joined to the status text, whose trailing blank separates the two. It comes from
  // callNumber, as the connected report further down shows: that one has no remoteParty and still
  // displays the number.
  EXPECT_EQ(Text("statusLine"), "Incoming Call 5550777");
  QMessageBox* question = OpenBox();
  ASSERT_NE(question, nullptr);
  question->button(QMessageBox::Yes)->click();
  QApplication::processEvents();
  EXPECT_EQ(Agent().Calls().back(), "AnswerCall");
  // This stands for something typed before the call connects. Once the call is up, the caller's
  // number replaces it.
  NumberBox()->setEditText("12");
  Report({.status = "Incoming Coneected",
          .callNumber = "5550777",
          .callUp = true,
          .phase = CallPhase::kUp});
  EXPECT_EQ(Text("statusLine"), "Incoming Coneected 5550777");
  EXPECT_EQ(NumberBox()->currentText(), "5550777") << "who is on the line";
  Click("key3");
  window->AgentEvents().CallFinished(9);
  // The lines still carry the caller's number at rest. It must no longer be added to the status,
  // but it stays in the box without the 3 pressed during the call.
  Report({.status = "Registered", .callNumber = "5550777"});
  EXPECT_EQ(Text("statusLine"), "Registered");
  EXPECT_EQ(NumberBox()->currentText(), "5550777");

  const std::vector<CallLogEntry> log = LoadCallLog(Folder());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].number, "5550777");
  EXPECT_EQ(log[0].duration, "00:09");
}

TEST_F(WindowTest, CallbacksFromAnotherThreadReachTheControlsOnTheWindowsThread) {
  Open();
  Agent().SetLines({.status = "Registered", .balance = "Balance : 9.90"});
  // The callbacks run on a second thread and may only hand work over to the window. Joining blocks
  // the window's own thread, so a callback that waited for it would hang the test here.
  std::thread poller([this] {
    for (int i = 0; i < 200; ++i) window->AgentEvents().StatusChanged();
    window->AgentEvents().ShowMessage(FixedBuffer("server said"), FixedBuffer("SMS Sent"), 0, 0);
  });
  poller.join();
  QApplication::processEvents();
  EXPECT_EQ(Text("statusLine"), "Registered");
  EXPECT_EQ(Text("balanceLine"), "Balance : 9.90");
  // The fake agent notes which thread reads its lines. The reads have to happen on the window's
  // thread, even though all 200 notifications came from the other one.
  for (QThread* reader : Agent().Readers()) EXPECT_EQ(reader, window->thread());
  QMessageBox* box = OpenBox();
  ASSERT_NE(box, nullptr);
  // Of the two texts passed to ShowMessage, the second becomes the message. The first is not used
  // as the title, which remains the program's name.
  EXPECT_EQ(box->text(), "SMS Sent");
  EXPECT_EQ(box->windowTitle(), "Corvane");
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

TEST_F(WindowTest, ARepeatedMessageShowsOneBoxUntilItIsClosed) {
  Open();
  const auto boxes = [this] { return window->findChildren<QMessageBox*>("messageBox").size(); };
  // Messages are told apart by their text. Three arrive and two boxes open, as the second Internet
  // error finds one with the same text still on screen.
  backEnd->Sink()("Internet error");
  backEnd->Sink()("Internet error");
  backEnd->Sink()("SMS Sent");
  QApplication::processEvents();
  EXPECT_EQ(boxes(), 2);
  for (QMessageBox* box : window->findChildren<QMessageBox*>("messageBox")) {
    if (box->text() == "Internet error") box->button(QMessageBox::Ok)->click();
  }
  // An object released through deleteLater stays a child of the window until its DeferredDelete
  // event is delivered, and processEvents leaves such events alone. Sending them by hand makes the
  // count of children true again.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(boxes(), 1);
  backEnd->Sink()("Internet error");
  QApplication::processEvents();
  EXPECT_EQ(boxes(), 2);
}

// Without a sound card both devices fail: one warning names both, over nothing the user must
// answer first; the keypad stays usable and the call goes on.
TEST_F(WindowTest, NoSoundCardGivesOneNoticeThatNamesBothDevicesAndBlocksNothing) {
  Open();
  window->activateWindow();
  // The second round repeats both errors and must not open another notice. The player's error
  // comes first in each round, yet the notice names the recorder first, so its text has a fixed
  // order that does not depend on arrival.
  for (int round = 0; round < 2; ++round) {
    backEnd->Sink()("Error: Cannot init audio player !!!");
    backEnd->Sink()("Error: Cannot init audio recorder !!!");
    QApplication::processEvents();
  }
  const auto notices = window->findChildren<QMessageBox*>("noSoundNotice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(window->findChildren<QMessageBox*>("messageBox").empty());
  QMessageBox* notice = notices.front();
  EXPECT_EQ(notice->text(),
            "Error: Cannot init audio recorder !!!\nError: Cannot init audio player !!!");
  EXPECT_EQ(notice->icon(), QMessageBox::Warning);
  EXPECT_FALSE(notice->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  Agent().ClearCalls();
  Report({.status = "Connected", .callNumber = "9000", .callUp = true, .phase = CallPhase::kUp});
  Click("key1");
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"Dtmf 1"});
}

TEST_F(WindowTest, TheWindowsLoopServesTheSessionsTick) {
  Open();
  // Two ticks are asked for, since a single one would not show that the tick repeats.
  EXPECT_TRUE(QTest::qWaitFor([this] { return backEnd->ticks >= 2; }, 5000));
}

TEST_F(WindowTest, APollerThatCannotStartIsReportedAndEndsTheWindow) {
  // The message box holds up Open until it is answered, so the answer has to be queued beforehand.
  // The timer then fires inside the box's own event loop.
  QTimer::singleShot(0, [] {
    if (QMessageBox* box = OpenBox()) {
      EXPECT_EQ(box->text(), "Ineternet error !!!\nExiting app.");
      box->accept();
    }
  });
  Open(false);
  EXPECT_FALSE(opened);
}

TEST_F(WindowTest, ClosingSignsOffAndEndsOnce) {
  Open();
  int ended = 0;
  QObject::connect(window.get(), &CCorvaneDlg1::Ended, [&ended] { ++ended; });
  window->findChild<QAction*>("exitAction")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended == 1; }, 5000));
  // The window has already ended here. Closing it again must neither stop the back end a second
  // time nor emit Ended again.
  window->close();
  QApplication::processEvents();
  EXPECT_EQ(backEnd->stops, 1);
  EXPECT_EQ(ended, 1);
}

TEST_F(WindowTest, SignInUsesTheStoredAccountAndShowsTheUserName) {
  ASSERT_TRUE(SaveAccount(Folder(), {"1234", "ann", "pw1", "5551001"}));
  Open();
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"SignIn ann"});
  // The record read from the folder is changed in one field on its way to the agent: the stored
  // 1234 becomes 2010, while the other three fields pass through untouched.
  EXPECT_EQ(Agent().signedInWith, (AccountRecord{"2010", "ann", "pw1", "5551001"}))
      << "the edition's operator code replaces the stored one";
  EXPECT_EQ(Text("userNameLine"), "ann");
  Click("reconnectButton");
  window->findChild<QAction*>("reconnectAction")->trigger();
  // Opening made the first sign-in, and the button and the menu action each add one, which gives
  // three.
  EXPECT_EQ(Agent().Calls().size(), 3u);
}

TEST_F(WindowTest, SignOutErasesTheAccountAndSignsInWithWhatTheDialogSaved) {
  ASSERT_TRUE(SaveAccount(Folder(), {"1234", "ann", "pw1", "5551001"}));
  Open();
  Agent().ClearCalls();
  // A modal dialog runs its own event loop and returns to its caller only when it closes. The
  // steps to take in it must therefore be set up before the action that opens it is triggered.
  WhenModalOpens([](QWidget* dialog) {
    EXPECT_EQ(dialog->objectName(), "CorvaneSetting");
    // The empty user name shows that the old account was erased before the dialog opened, not when
    // it was saved.
    EXPECT_EQ(dialog->findChild<QLineEdit*>("userNameEdit")->text(), "");
    dialog->findChild<QLineEdit*>("userNameEdit")->setText("bob");
    dialog->findChild<QAbstractButton*>("saveButton")->click();
  });
  window->findChild<QAction*>("signOutAction")->trigger();
  EXPECT_EQ(Agent().Calls(), (std::vector<std::string>{"Stop", "SignIn bob"}));
  EXPECT_EQ(LoadAccount(Folder()).record.userName, "bob");
}

TEST_F(WindowTest, SettingAudioOpensTheAudioDialogAndItsChoicesAreStoredAndUsedAtOnce) {
  Open();
  // The output is set only in the back end's settings in memory, so finding it in the dialog shows
  // where the dialog gets its values from.
  backEnd->settings.audioOutput = "USB Headset";
  backEnd->makeAudioDevices = [] { return std::make_unique<FakeAudioDevices>(); };
  auto* audio = window->findChild<QAction*>("audioAction");
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(WithoutMnemonic(audio->text()), "Audio");
  auto* menu = qobject_cast<QMenu*>(audio->parent());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(WithoutMnemonic(menu->title()), "Setting");

  // Cancel comes first, with the same microphone chosen, and must leave the change count at 0. OK
  // then raises it to 1. The output is not touched in either pass and must be saved as it was.
  for (const bool ok : {false, true}) {
    WhenModalOpens([ok](QWidget* dialog) {
      EXPECT_EQ(dialog->objectName(), "AudioDialog");
      auto* output = dialog->findChild<QComboBox*>("outputList");
      EXPECT_EQ(output->currentText(), "USB Headset") << "the back end's settings are shown";
      auto* input = dialog->findChild<QComboBox*>("inputList");
      input->setCurrentIndex(input->findText("Webcam Mic"));
      dialog->findChild<QAbstractButton*>(ok ? "okButton" : "cancelButton")->click();
    });
    audio->trigger();
    EXPECT_EQ(backEnd->audioDeviceChanges, ok ? 1 : 0);
  }
  EXPECT_EQ(backEnd->settings.audioInput, "Webcam Mic");
  EXPECT_EQ(backEnd->settings.audioOutput, "USB Headset");
  // A fresh object loaded from the folder shows that the choices reached the disk, apart from the
  // settings held in memory.
  DialerSettings stored;
  stored.Load(Folder());
  EXPECT_EQ(stored.audioInput, "Webcam Mic");
  EXPECT_EQ(stored.audioOutput, "USB Headset");
}

TEST_F(WindowTest, IvrDialsTheOperatorsNumber) {
  Open();
  Agent().ClearCalls();
  window->findChild<QAction*>("ivrAction")->trigger();
  // The number box is empty here, so the number comes from the command itself.
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"Dial 7777"});
}

TEST_F(WindowTest, TheContactListShowsTheAddressBookAndDeletesTheSelectedContact) {
  ASSERT_TRUE(AppendContact(Folder(), {"Ann", "5551001"}));
  ASSERT_TRUE(AppendContact(Folder(), {"Bob", "5552002"}));
  ASSERT_TRUE(AppendContact(Folder(), {"Cy", "5553003"}));
  Open();
  auto* list = Control<CColorListBox>("contactList");
  ASSERT_EQ(list->count(), 3);
  // The list draws its rows with three leading blanks. They belong to the display only, as the
  // contacts loaded from the folder have none.
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), "   Ann");

  window->findChild<QAction*>("contactMenuDelete")->trigger();
  EXPECT_EQ(LoadContacts(Folder()).size(), 3u) << "no selection, nothing deleted";

  // Selecting a row copies the contact's number into the box. Deleting that contact has to empty
  // the box again, so that Call cannot dial a number that has left the list.
  list->setCurrentRow(1);
  EXPECT_EQ(NumberBox()->currentText(), "5552002");
  window->findChild<QAction*>("contactMenuDelete")->trigger();
  EXPECT_EQ(LoadContacts(Folder()),
            (std::vector<contactEntry>{{"Ann", "5551001"}, {"Cy", "5553003"}}));
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(NumberBox()->currentText(), "");
}

// The dialogs themselves, answered as a user would: what the window does when each closes.
TEST_F(WindowTest, TheDialogsOpenFromTheWindowAndItActsWhenTheyClose) {
  ASSERT_TRUE(AppendContact(Folder(), {"Ann", "5551001"}));
  Open();
  Agent().ClearCalls();
  NumberBox()->setEditText("5559999");
  WhenModalOpens([](QWidget* contacts) {
    QTest::mouseClick(contacts->findChild<QAbstractButton*>("cancelButton"), Qt::LeftButton);
  });
  Click("contactButton");
  EXPECT_TRUE(Agent().Calls().empty()) << "Contact, then Cancel, dials nothing";

  WhenModalOpens([](QWidget* sms) {
    sms->findChild<QLineEdit*>("recipientsEdit")->setText("017111,017222");
    sms->findChild<QLineEdit*>("messageEdit")->setText("Hi there");
    QTest::mouseClick(sms->findChild<QAbstractButton*>("sendButton"), Qt::LeftButton);
  });
  Click("smsButton");
  // The recipients reach the agent as one text, with the comma just as it was typed. One message
  // is sent for both numbers, not one for each.
  EXPECT_EQ(Agent().Calls(),
            std::vector<std::string>{"Sms smsuser,smspw,100,017111,017222,Hi there"});
}

TEST_F(WindowTest, CancelOrTheCloseBoxInCallLogOrContactsLeavesTheNumberAndTheCall) {
  ASSERT_TRUE(AppendContact(Folder(), {"Ann", "5551001"}));
  ASSERT_TRUE(AppendCallLog(Folder(), MakeCallLogEntry("5552002", 0, "Duration 00:05")));
  const std::function<void(QWidget*)> endings[] = {
      [](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("cancelButton"), Qt::LeftButton);
      },
      [](QWidget* dialog) { dialog->close(); },
  };
  Open();
  // Two call states, two dialogs and two ways of closing make eight passes. They share one window,
  // so each pass sets the state, the text and the record anew.
  for (const bool inCall : {false, true}) {
    for (const char* button : {"callLogButton", "contactButton"}) {
      for (size_t ending = 0; ending < std::size(endings); ++ending) {
        SCOPED_TRACE(std::string(button) + (inCall ? ", in a call" : ", idle") +
                     (ending == 0 ? ", Cancel" : ", close box"));
        Report({.status = inCall ? "Connected" : "Registered",
                .callUp = inCall,
                .phase = inCall ? CallPhase::kUp : CallPhase::kIdle});
        // The text is set after the report because a report can itself change the box, as happens
        // when a call connects or ends.
        NumberBox()->setEditText("5551234");
        Agent().ClearCalls();
        WhenModalOpens([&endings, ending](QWidget* dialog) {
          // A row chosen but not called changes nothing either.
          if (auto* list = dialog->findChild<QTreeView*>()) {
            ChooseRow(list, 0);
          }
          endings[ending](dialog);
        });
        Click(button);
        EXPECT_EQ(NumberBox()->currentText(), "5551234");
        // GoogleTest evaluates the streamed part only when the check fails. The list then has an
        // entry, so front is valid at that point.
        EXPECT_TRUE(Agent().Calls().empty()) << Agent().Calls().front();
      }
    }
  }
}

TEST_F(WindowTest, TheCallLogDialogAndTheDropDownShowTheOneCallLog) {
  ASSERT_TRUE(AppendCallLog(Folder(), MakeCallLogEntry("5551111", 0, "")));
  ASSERT_TRUE(AppendCallLog(Folder(), MakeCallLogEntry("5552222", 0, "")));
  Open();
  Report({.status = "Registered"});
  ASSERT_EQ(NumberBox()->count(), 2);
  EXPECT_EQ(NumberBox()->itemText(0), "5552222") << "newest first";
  NumberBox()->setEditText("555");
  // The start value of -1 cannot be a count, so a callback that never ran is not mistaken for an
  // emptied list.
  int whileOpen = -1;
  WhenModalOpens([this, &whileOpen](QWidget* dialog) {
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("clearButton"), Qt::LeftButton);
    whileOpen = NumberBox()->count();
    dialog->close();
  });
  Click("callLogButton");
  EXPECT_EQ(whileOpen, 0) << "cleared in the dialog, gone from the drop-down at once";
  EXPECT_EQ(NumberBox()->currentText(), "555");
}

TEST_F(WindowTest, SmsForAContactDuringACallKeepsTheCallUp) {
  ASSERT_TRUE(AppendContact(Folder(), {"Ann", "5551001"}));
  Open();
  Report({.status = "Connected", .callUp = true, .phase = CallPhase::kUp});
  Agent().ClearCalls();
  QString recipients;
  WhenModalOpens([&recipients](QWidget* contacts) {
    auto* list = contacts->findChild<QTreeView*>();
    ChooseRow(list, 0);
    // The SMS dialog opens on top of the contacts dialog, and the click below does not return
    // until it closes. The inner steps are therefore queued first and find the new dialog as the
    // active modal widget.
    QTimer::singleShot(0, [&recipients] {
      QWidget* sms = QApplication::activeModalWidget();
      recipients = sms->findChild<QLineEdit*>("recipientsEdit")->text();
      sms->findChild<QLineEdit*>("messageEdit")->setText("Hi");
      QTest::mouseClick(sms->findChild<QAbstractButton*>("sendButton"), Qt::LeftButton);
    });
    QTest::mouseClick(contacts->findChild<QAbstractButton*>("smsButton"), Qt::LeftButton);
  });
  Click("contactButton");
  EXPECT_EQ(recipients, "5551001");
  // The exact list also shows that no HangUp was sent, so choosing a contact for a message leaves
  // the running call alone.
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"Sms smsuser,smspw,100,5551001,Hi"});
}

TEST_F(WindowTest, TheAboutButtonShowsTheEditionsAboutTextAndAsksNothingOfTheAgent) {
  Open();
  Agent().ClearCalls();
  // The texts are copied out while the box is open, because it is closed before the checks are
  // made.
  QString title, text, more;
  WhenModalOpens([&](QWidget* opened) {
    auto* box = qobject_cast<QMessageBox*>(opened);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    more = box->informativeText();
    box->accept();
  });
  Click("aboutButton");
  EXPECT_EQ(title, "About Corvane");
  EXPECT_EQ(text, QStringLiteral("Corvane ") + kCorvaneVersion);
  EXPECT_TRUE(more.contains(kEditionOperatorName)) << more.toStdString();
  EXPECT_TRUE(more.contains("GNU General Public License")) << more.toStdString();
  EXPECT_EQ(OpenBox(), nullptr);
  EXPECT_TRUE(Agent().Calls().empty());
}

}  // namespace

namespace {

TEST_F(WindowTest, TheWindowRendersToAPicture) {
  ASSERT_TRUE(SaveAccount(Folder(), {"", "ann", "pw1", "5551001"}));
  Open();
  NumberBox()->setEditText("9000");
  Report({.title = "Corvane Lab",
          .footer = "Call Phones",
          .status = "Registered",
          .balance = "Balance : 10.00",
          .duration = "Duration 01:15"});
  const QImage image = window->grab().toImage();
  ASSERT_TRUE(image.save(QStringLiteral(CORVANE_SCREENSHOT_PATH)));
  EXPECT_GE(image.width(), 250);
  EXPECT_GE(image.height(), 400);
  QSet<QRgb> colours;
  int theme = 0;
  // Every second pixel in both directions is read, which is a quarter of the picture. At 250 by
  // 400 that makes 25000 samples, and the limit of a fortieth of the area is 2500, so over a tenth
  // of the samples must have the theme colour.
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      colours.insert(image.pixel(x, y));
      theme += image.pixelColor(x, y) == QColor(158, 211, 121);
    }
  }
  EXPECT_GT(colours.size(), 50) << "a blank or single-coloured picture";
  EXPECT_GT(theme, image.width() * image.height() / 40) << "the theme background is missing";
}

}  // namespace

namespace {

TEST_F(WindowTest, CtrlMMutesAndUnmutesACallAndTheWindowShowsIt) {
  Open();
  auto* mute = window->findChild<QAction*>(QStringLiteral("muteAction"));
  ASSERT_NE(mute, nullptr);
  Agent().ClearCalls();
  // With no call the action is disabled, and Qt does not trigger a disabled action through its
  // shortcut.
  QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
  EXPECT_FALSE(mute->isEnabled());
  EXPECT_TRUE(Agent().Calls().empty()) << "no call, nothing to mute";

  Report({.duration = "Duration 00:05", .callUp = true});
  EXPECT_TRUE(mute->isEnabled());
  QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"Mute"});
  // The key press only sends the request. The tick and the word Muted are checked after the agent
  // has reported muted.
  Report({.duration = "Duration 00:06", .callUp = true, .muted = true});
  EXPECT_TRUE(mute->isChecked());
  EXPECT_EQ(Text("durationLine"), "Duration 00:06  Muted");

  mute->trigger();
  EXPECT_EQ(Agent().Calls(), (std::vector<std::string>{"Mute", "Unmute"}));
  // The call ends while muted is back at its default. The action must lose its tick and be
  // disabled again, so that the next call does not begin by looking muted.
  Report({.duration = "Duration 00:07", .callUp = false});
  EXPECT_FALSE(mute->isChecked());
  EXPECT_FALSE(mute->isEnabled());
  EXPECT_EQ(Text("durationLine"), "Duration 00:07");
}

}  // namespace

namespace {

int StoredVolume(const std::filesystem::path& folder) {
  // Loading a new object on each call gives what the folder holds now, not what the fake back end
  // has in memory.
  DialerSettings stored;
  stored.Load(folder);
  return stored.speakerVolume;
}

TEST_F(WindowTest, TheVolumeSliderSetsTheSpeakerAtOnceAndSettingsIniOnceItSettles) {
  // This has to be set before Open, since the slider takes its first position from these settings
  // while the window is being built.
  prepareBackEnd = [](FakeBackEnd& made) { made.settings.speakerVolume = 60; };
  Open();
  // The volume is saved off the window's thread: what the file holds within a few seconds.
  const auto StoredEventually = [this](int percent) {
    return QTest::qWaitFor([this, percent] { return StoredVolume(Folder()) == percent; }, 5000);
  };
  auto* slider = Control<QSlider>("volumeSlider");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value(), 60) << "the volume the session started with";
  EXPECT_EQ(Text("volumeLine"), "Volume 60 %");
  // Placing the slider at its start position must not count as a move by the user. If it did, the
  // window would send the agent a volume the session already has.
  for (const std::string& call : Agent().Calls()) {
    EXPECT_NE(call.rfind("Volume", 0), 0u) << "the session set it already: " << call;
  }
  EXPECT_FALSE(std::filesystem::exists(Folder() / "settings.ini")) << "nothing changed yet";

  slider->setFocus();
  // One page step is ten, which takes the slider from 60 to 50.
  QTest::keyClick(slider, Qt::Key_PageDown);
  EXPECT_EQ(Agent().Calls().back(), "Volume 50");
  EXPECT_EQ(Text("volumeLine"), "Volume 50 %");
  EXPECT_TRUE(StoredEventually(50)) << "a key moves it to where it stays";

  Agent().ClearCalls();
  // Holding the slider down stands for a drag. Both values go to the speaker as they come, but the
  // file keeps 50 until the slider is let go, and then gets only the final 20.
  slider->setSliderDown(true);
  slider->setValue(30);
  slider->setValue(20);
  EXPECT_EQ(Agent().Calls(), (std::vector<std::string>{"Volume 30", "Volume 20"}));
  EXPECT_EQ(StoredVolume(Folder()), 50) << "not while it is dragged";
  slider->setSliderDown(false);
  EXPECT_TRUE(StoredEventually(20));

  std::filesystem::remove(Folder() / "settings.ini");
  // A directory under the name of the settings file cannot be opened for writing, so the next save
  // must fail. The slider still moves to its maximum of 100 and the speaker follows.
  std::filesystem::create_directory(Folder() / "settings.ini");
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_EQ(Agent().Calls().back(), "Volume 100") << "the speaker follows even so";
  // The volume is saved off the window's thread; its problem comes back as a message box.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return !window->findChildren<QMessageBox*>("messageBox").empty(); }, 5000));
  const auto boxes = window->findChildren<QMessageBox*>("messageBox");
  ASSERT_EQ(boxes.size(), 1) << "the file could not be written";
  EXPECT_TRUE(boxes[0]->text().contains("settings.ini")) << boxes[0]->text().toStdString();
}

// A real session stands behind the operations here, with no window and no fake agent. A volume of
// 75 passes unchanged, while 180 is held to the upper limit of 100.
TEST(AgentOperations, TheSpeakerVolumeStartsAtTheSettingAndReachesTheAudioEngine) {
  DialerSettings settings;
  settings.audioDevice = "none";
  settings.speakerVolume = 40;
  RecordingUi ui;
  // The settings and the recording interface are declared before the session, and the session
  // before the operations. Locals are destroyed in reverse order, so each outlives what was built
  // on it.
  DialerSession session(settings, ui, [](const std::string&) {});
  EXPECT_EQ(session.SpeakerVolume(), 40);
  AgentOperations operations(session);
  operations.SetSpeakerVolume(75);
  EXPECT_EQ(session.SpeakerVolume(), 75);
  operations.SetSpeakerVolume(180);
  EXPECT_EQ(session.SpeakerVolume(), 100);
}

}  // namespace

namespace {}  // namespace

namespace {

TEST_F(WindowTest, MuteShowsThatItIsOn) {
  Open();
  auto* mute = Control<QAction>("muteAction");
  auto* button = Control<QToolButton>("muteButton");
  Report({.status = "Connected", .duration = "Duration 00:05", .callUp = true});
  ASSERT_TRUE(mute->isCheckable());
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->defaultAction(), mute);
  // The picture is taken before the mute is reported, to be compared with one taken after. The
  // button's state alone would not show that the user can see a difference.
  const QImage off = button->grab().toImage();
  Report({.status = "Connected", .duration = "Duration 00:06", .callUp = true, .muted = true});
  EXPECT_TRUE(mute->isChecked());
  EXPECT_TRUE(button->isChecked());
  EXPECT_NE(button->grab().toImage(), off) << "a checked Mute looks checked";
  // The action is the button's default action, so this click triggers it. With the mute reported
  // as on, that asks for Unmute.
  button->click();
  EXPECT_EQ(Agent().Calls().back(), "Unmute");
}

}  // namespace
