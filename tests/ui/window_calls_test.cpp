// The window against the lab operator: it signs in, calls the echo number with a spoken
// sentence as its microphone, hears the sentence back, hangs up and logs the call.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <cstdlib>
#include <fstream>
#include "tests/support/item_views.h"

#include "dialogs/call_log_dialog.h"
#include "store/account_store.h"
#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/speech_signal.h"
#include "tests/ui/fake_notifier.h"
#include "tests/ui/opened_window.h"
#include "ui/main_window.h"

namespace {

// Drives the real window through its widgets, with sign-ins and calls going through the back end
// that SessionBackEndFactory makes. A test first writes settings.ini and the account into a
// folder, then creates, opens and shows the window, and waits for a label to show the expected
// text before taking the next step. Results are read from the labels, from the call log and cost
// files in that folder, and from the speaker recording. The last test starts no lab, so signing in
// fails and the reconnect countdown runs.
bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class WindowEndToEnd : public EndToEnd {
 protected:
  // The name has to be that of a label in the window, because the pointer found is used unchecked.
  QString Line(const char* name) {
    return window->findChild<QLabel*>(QString::fromUtf8(name))->text();
  }
  // qWaitFor keeps the event loop running while it polls, so the window can go on working and
  // update the label. The text must match exactly; false means it did not appear within timeoutMs.
  bool WaitForStatus(const QString& status, int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return Line("statusLine") == status; }, timeoutMs);
  }
  // Joins the three labels for failure messages, so that a status that did not come is shown with
  // the error and balance beside it.
  std::string Lines() {
    return (Line("statusLine") + " | " + Line("errorLine") + " | " + Line("balanceLine"))
        .toStdString();
  }
  OpenedWindow window;
};

TEST_F(WindowEndToEnd, SignsInCallsTheEchoNumberHearsItselfAndLogsTheCall) {
  if (!Have("espeak-ng") || !Have("sox")) GTEST_SKIP() << "espeak-ng and sox make the speech";
  const auto spoken = root_ / "spoken.wav";
  const auto microphone = root_ / "microphone.wav";
  const auto speaker = root_ / "speaker.wav";
  // Two seconds of silence first, so the call is up before the speech starts.
  const std::string make = "espeak-ng -w " + spoken.string() +
                           " 'The quick brown fox jumps over the lazy dog.' 2>/dev/null && sox " +
                           spoken.string() + " -r 8000 -c 1 -b 16 " + microphone.string() +
                           " pad 2 2";
  // The && in the command makes this status cover both programs: it is 0 only if the speech was
  // made and then converted.
  ASSERT_EQ(std::system(make.c_str()), 0);

  StartLab();
  const auto folder = root_ / "window";
  std::filesystem::create_directories(folder);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the window is made. The lab has to be running by now, since its port goes into the file.
  std::ofstream(folder / "settings.ini")
      << "[portal]\nHost=127.0.0.1:" << lab_->Port("portal")
      << "\n[audio]\nDevice=file:" << microphone.string() << ":" << speaker.string() << "\n";
  ASSERT_TRUE(SaveAccount(folder, {"", "ann", "pw1", "5551001"}));

  window = std::make_unique<DesktopDialer>(DesktopDialer::Context{
      folder, SessionBackEndFactory(folder, "", false),
      [] { return std::make_unique<FakeNotifier>(); }, [] { return false; }});
  ASSERT_TRUE(window.Open());
  window->show();
  ASSERT_TRUE(WaitForStatus("Registered")) << Lines();

  auto* numberBox = window->findChild<QComboBox*>("numberBox");
  numberBox->setEditText("9000");
  auto* call = window->findChild<QAbstractButton*>("callButton");
  call->click();
  ASSERT_TRUE(WaitForStatus("Connected")) << Lines();
  EXPECT_EQ(call->property("picture").toInt(), 175);

  const auto input = ReadPcm16Wav(microphone);
  ASSERT_TRUE(input);
  // The call lasts as long as the microphone speaks, and a little for the echo to come back.
  const int callMs = static_cast<int>(input->size() / 8) + 500;
  // At 8000 samples a second, 8 samples are one millisecond: a recording of 56000 samples gives
  // 7000 ms, so callMs is 7500. qWait handles events meanwhile, which a plain sleep would hold up.
  QTest::qWait(callMs);
  // The button that placed the call also ends it.
  call->click();
  ASSERT_TRUE(WaitForStatus("Registered")) << Lines();
  EXPECT_EQ(call->property("picture").toInt(), 168);
  // Awaited separately, so the test does not rely on the record being in the file at the moment
  // the status changes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !LoadCallLog(folder).empty(); }, 5000));
  const std::vector<CallLogEntry> log = LoadCallLog(folder);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].number, "9000");
  EXPECT_FALSE(log[0].duration.empty());

  // Closing signs off and stops the audio, which closes the speaker's file.
  bool ended = false;
  // Connected before close(), so that a signal raised while closing is not missed.
  QObject::connect(window.get(), &CCorvaneDlg1::Ended, [&ended] { ended = true; });
  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 5000));
  window.reset();
  const auto output = ReadPcm16Wav(speaker);
  ASSERT_TRUE(output) << "the speaker recording is not a 16-bit PCM WAV";
  // The sound has been through a call, so a correlation above 0.6 is asked for instead of
  // equality. The lag must be positive, because an echo comes back after the speech.
  const Alignment echo = BestAlignment(Envelope(*input), Envelope(*output), 300);
  EXPECT_GT(echo.correlation, 0.6);
  EXPECT_GT(echo.lagWindows, 0);
}

// LowBalance=9.95 lies between the two balances: 10.00 is above it and 9.90 below, so the label's
// low property has to turn from false to true. The expected cost is the difference, 10.00 - 9.90 =
// 0.10.
TEST_F(WindowEndToEnd, ACallsCostIsTheBalanceItTookAndTheCallLogShowsIt) {
  StartLab();
  const auto folder = root_ / "window";
  std::filesystem::create_directories(folder);
  // The lab charges 0.10 per started minute: after one call 9.90 is below the limit.
  std::ofstream(folder / "settings.ini") << "[portal]\nHost=127.0.0.1:" << lab_->Port("portal")
                                         << "\n[audio]\nDevice=none\n[ui]\nLowBalance=9.95\n";
  ASSERT_TRUE(SaveAccount(folder, {"", "ann", "pw1", "5551001"}));
  window = std::make_unique<DesktopDialer>(DesktopDialer::Context{
      folder, SessionBackEndFactory(folder, "", false),
      [] { return std::make_unique<FakeNotifier>(); }, [] { return false; }});
  ASSERT_TRUE(window.Open());
  window->show();
  ASSERT_TRUE(WaitForStatus("Registered")) << Lines();
  // The balance before the call has to be there before dialling, because the cost is measured from
  // it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Line("balanceLine") == "Balance : 10.00"; }, 10000))
      << Lines();
  auto* balance = window->findChild<QLabel*>("balanceLine");
  EXPECT_FALSE(balance->property("low").toBool());

  window->findChild<QComboBox*>("numberBox")->setEditText("9000");
  auto* call = window->findChild<QAbstractButton*>("callButton");
  call->click();
  ASSERT_TRUE(WaitForStatus("Connected")) << Lines();
  // Hanging up at once is enough for a charge, since a started minute counts as a whole one.
  call->click();
  ASSERT_TRUE(WaitForStatus("Registered")) << Lines();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Line("balanceLine") == "Balance : 9.90"; }, 10000))
      << "the balance is fetched again after the call: " << Lines();
  EXPECT_TRUE(balance->property("low").toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !LoadCallCosts(folder).empty(); }, 5000));
  const std::vector<CallLogEntry> log = LoadCallLog(folder);
  ASSERT_EQ(log.size(), 1u);
  const auto costs = LoadCallCosts(folder);
  // The cost is stored apart from the call log and found again by a key made from the log record.
  ASSERT_EQ(costs.count(CallCostKey(log[0])), 1u);
  EXPECT_EQ(costs.at(CallCostKey(log[0])), "0.10");

  // Shown with show(), which returns at once, so the test can read the list while the dialog is
  // open.
  CCallLogDlg dialog(folder, window.get());
  dialog.show();
  auto* list = dialog.findChild<QTreeView*>("callList");
  ASSERT_EQ(RowCount(list), 1);
  EXPECT_EQ(CellText(list, 0, 3), "0.10");
  dialog.close();
  window->close();
}

}  // namespace

namespace {

TEST_F(WindowEndToEnd, TheReconnectCountdownCountsDownEachSecond) {
  const auto folder = root_ / "window";
  std::filesystem::create_directories(folder);
  // No portal answers: every sign-in ends in "Internet error", and the watch counts down to
  // the next one (2 s, then 4 s).
  std::ofstream(folder / "settings.ini") << "[portal]\nHost=127.0.0.1:1\n[audio]\nDevice=none\n";
  ASSERT_TRUE(SaveAccount(folder, {"", "ann", "pw1", "5551001"}));
  window = std::make_unique<DesktopDialer>(DesktopDialer::Context{
      folder, SessionBackEndFactory(folder, "", false),
      [] { return std::make_unique<FakeNotifier>(); }, [] { return false; }});
  ASSERT_TRUE(window.Open());
  window->show();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Line("statusLine").startsWith("Reconnecting in"); }, 20000))
      << Lines();
  QStringList shown{Line("statusLine")};
  // Starting at the first count, 3.5 s covers the 2 s pause and part of the 4 s one: 2, 1, then 4,
  // 3. That gives the four texts asked for below, even if the status between two pauses goes by
  // unseen.
  const QDeadlineTimer stretch(3500);
  while (!stretch.hasExpired()) {
    QTest::qWait(20);
    // Only changes are kept, so the size of the list counts different texts in a row, not samples.
    if (Line("statusLine") != shown.back()) shown << Line("statusLine");
  }
  EXPECT_GE(shown.size(), 4) << shown.join(" / ").toStdString();
  // Without a refresh each second the window would show only the first count of each pause.
  EXPECT_TRUE(shown.contains("Reconnecting in 1 s")) << shown.join(" / ").toStdString();
  window->close();
}

}  // namespace
