// The console dialer and the lab under misuse: signals, bad input, impossible commands, SMS that
// cannot go out, a busy port.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

// Looks for text anywhere within a line, not for a whole line: "phase=ended" matches a longer line
// that holds it. No lines give false.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// A file that cannot be opened gives an empty string, so a comparison with expected text then
// fails rather than throws.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Asks the lab until its answer to command holds text, for a few seconds.
bool LabEventually(LabProcess& lab, const std::string& command, const std::string& text) {
  // The steady clock is not moved by changes to the system time. The deadline is checked only
  // between commands, and Command may itself wait 5 s, so a silent lab can stretch this to about
  // 10 s.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Contains(lab.Command(command), text)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// SIGTERM has to do the work of an orderly end in the middle of a call: hang up, write the log,
// wait for the new balance and sign off, and still exit with 0 within the 10 s of Wait.
TEST_F(EndToEnd, SigtermMidCallEndsTheCallLogsItAndSignsOff) {
  StartLab();
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  // A call's cost is known when the balance before it is.
  ASSERT_TRUE(ann->Expect("balance Balance : 10.00")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  ann->Send("sleep 60000");  // commands held back do not delay the signal
  // Queued behind the sleep of a minute. If the signal had to wait its turn in the same queue,
  // "finished" would not come within the timeout.
  ann->Send("status");
  ann->Signal(SIGTERM);
  EXPECT_TRUE(ann->ExpectPrefix("finished ")) << ann->Transcript();
  EXPECT_EQ(ann->Wait(), 0) << ann->Transcript();
  EXPECT_EQ(std::filesystem::file_size(ann->DataFolder() / "callLog.txt"), 200u);
  // The lab saw the sign-off: the registration is gone and the call ended with it.
  EXPECT_TRUE(LabEventually(*lab_, "registrations", "ok 0"));
  EXPECT_TRUE(LabEventually(*lab_, "calls", "phase=ended"));
  // It waited for the balance after the call: what the call cost is kept beside its record.
  const auto log = LoadCallLog(ann->DataFolder());
  ASSERT_EQ(log.size(), 1u);
  const auto costs = LoadCallCosts(ann->DataFolder());
  // Asserted before at() below, which throws for a key that is not there.
  ASSERT_EQ(costs.count(CallCostKey(log[0])), 1u) << ann->Transcript();
  // The lab's rate_per_minute is 0.10, so this brief call costs as much as one full minute: 10.00
  // before it, 9.90 after.
  EXPECT_EQ(costs.at(CallCostKey(log[0])), "0.10");
}

// Goes through the dialer's states in turn: not signed in, sign-in failed, signed in, and in a
// call. A command is refused on its exact line in each state that cannot carry it out, and the
// dialer goes on to the next one.
TEST_F(EndToEnd, ImpossibleCommandsAreRefusedOnALineOfTheirOwn) {
  StartLab();
  auto ann = StartDialer("ann");
  struct Step {
    const char* command;
    const char* line;  // the refusal; empty when the command must not be refused
  };
  // Before sign-in, after a failed one, and signed in without a call.
  const std::vector<Step> offline = {
      {"dial 9000", "refused dial: not signed in"},
      {"ivr", "refused ivr: not signed in"},
      {"dtmf 5", "refused dtmf: no call is connected"},
      {"answer", "refused answer: no call is offered"},
      {"reject", "refused reject: no call is offered"},
      {"dtmf 55", "refused dtmf takes one key: 0-9, * or #"},
      {"sleep 99999999999999999999", "refused sleep takes 0 to 86400000 milliseconds"},
      {"call 9000", "refused unknown command: call"},
  };
  // Each refusal is awaited before the next command is sent, so a line cannot be credited to the
  // wrong command.
  for (const Step& step : offline) {
    ann->Send(step.command);
    EXPECT_TRUE(ann->Expect(step.line)) << step.command << "\n" << ann->Transcript();
  }
  ann->Send("account ann wrong 5551001");
  ann->Send("signin");
  // The doubled backslash stands for a backslash and an n in the output: the dialer writes a line
  // break within a text that way, so an event stays on one line.
  ASSERT_TRUE(ann->Expect("error Invalid username/pwd\\nChange Settings")) << ann->Transcript();
  ann->Send("dial 9000");
  EXPECT_TRUE(ann->Expect("refused dial: not signed in")) << ann->Transcript();

  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dtmf 5");
  EXPECT_TRUE(ann->Expect("refused dtmf: no call is connected")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  ann->Send("dtmf x");
  EXPECT_TRUE(ann->Expect("refused dtmf takes one key: 0-9, * or #")) << ann->Transcript();
  ann->Send("dtmf 7");
  ann->Send("hangup");
  ASSERT_TRUE(ann->ExpectPrefix("finished ")) << ann->Transcript();
  // Shows that the refused keys 5, 55 and x did not reach the lab: any of them would stand between
  // "keys=" and the 7 and spoil the match.
  EXPECT_TRUE(LabEventually(*lab_, "keys ann", "keys=7"));
  // The transcript is one string with many lines; wrapped in a vector, it can be searched whole by
  // Contains.
  EXPECT_FALSE(Contains(std::vector<std::string>{ann->Transcript()}, "error usage"));
  EXPECT_EQ(ann->Quit(), 0);
}

// Needs no lab, so it starts the program directly; StartDialer would use lab_, which is null
// without StartLab.
TEST_F(EndToEnd, HelpAndAnEmptyDataFolder) {
  ChildProcess help(CORVANE_CLI_PATH, {"--help"}, (root_ / "help.stderr").string());
  EXPECT_EQ(help.Wait(10s), 0);
  const auto lines = help.AllLines();
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 can match only at the start, so this asks whether the first line begins
  // with the usage text.
  EXPECT_EQ(lines.front().rfind("usage: corvane-cli", 0), 0u);
  for (const char* word : {"--data-dir DIR", "dial NUMBER", "dtmf KEY", "sleep MS", "quit",
                           "status TEXT", "finished SECONDS", "refused TEXT", "SIGTERM"}) {
    EXPECT_TRUE(Contains(lines, word)) << word;
  }

  // An empty name must be refused and not taken for some other folder. The whole of standard error
  // is compared, so one extra line would fail the test.
  ChildProcess empty(CORVANE_CLI_PATH, {"--data-dir", ""}, (root_ / "empty.stderr").string());
  EXPECT_EQ(empty.Wait(10s), 1);
  EXPECT_EQ(ReadText(root_ / "empty.stderr"),
            "corvane-cli: --data-dir: No folder was named for the dialer's files\n");

  // A folder cannot be made where a regular file has the name. The stream closes at the end of the
  // statement, so the file exists before the dialer starts.
  std::ofstream(root_ / "a-file") << "not a folder";
  ChildProcess file(CORVANE_CLI_PATH, {"--data-dir", (root_ / "a-file").string()},
                    (root_ / "file.stderr").string());
  EXPECT_EQ(file.Wait(10s), 1);
  EXPECT_NE(ReadText(root_ / "file.stderr").find("Cannot create the folder"), std::string::npos);
}

// Covers the refusals for text and recipients, then a wrong service password, then no service at
// all. The lab's message count must be 0 after the first group and again at the end.
TEST_F(EndToEnd, SmsThatCannotGoOutIsReportedAndNothingIsSent) {
  StartLab();
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("sms 017111 " + std::string(20000, 'x'));
  EXPECT_TRUE(ann->ExpectPrefix("message SMS not sent: the text is too long. It may be "))
      << ann->Transcript();
  // A single word of 300 digits without a separator is enough for this refusal.
  ann->Send("sms " + std::string(300, '1') + " hi");
  EXPECT_TRUE(
      ann->Expect("message SMS not sent: too many recipients for one message; send to fewer "
                  "at a time"))
      << ann->Transcript();
  EXPECT_TRUE(Contains(lab_->Command("messages"), "ok 0"));

  // The service refuses a wrong password with its error code.
  const std::string wrongPassword =
      "[portal]\nHost=127.0.0.1:" + std::to_string(lab_->Port("portal")) +
      "\n[sms]\nHost=127.0.0.1:" + std::to_string(lab_->Port("web")) +
      "\nUser=labsms\nPassword=guess\nSender=100\n[audio]\n"
      "Device=none\n";
  // Only the SMS password differs from the usual settings, so sign-in through the portal still
  // works and the error can come from the SMS service alone.
  auto bob = StartDialer("bob", {}, wrongPassword);
  ASSERT_TRUE(bob->SignIn("bob", "pw2", "5552002")) << bob->Transcript();
  bob->Send("sms 017111 hello");
  EXPECT_TRUE(bob->Expect("message SMS not sent: the SMS service answered with error code 1"))
      << bob->Transcript();

  // No SMS service at all.
  const std::string noService = "[portal]\nHost=127.0.0.1:" + std::to_string(lab_->Port("portal")) +
                                "\n[audio]\nDevice=none\n";
  // The lab knows only ann and bob. Here carol is just the name of the data folder, and ann's
  // account signs in from it.
  auto carol = StartDialer("carol", {}, noService);
  ASSERT_TRUE(carol->SignIn("ann", "pw1", "5551001")) << carol->Transcript();
  carol->Send("sms 017111 hello");
  EXPECT_TRUE(carol->Expect("message SMS not sent: no SMS service is set up"))
      << carol->Transcript();
  EXPECT_TRUE(Contains(lab_->Command("messages"), "ok 0"));
}

TEST_F(EndToEnd, SwitchAnswersEveryCallAndHangsUpWithTheChosenReason) {
  StartLab();
  // Set before the dial, so that it is in force when the call reaches the switch.
  lab_->Command("fault switch answer 1 8");
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dial 9002");  // the busy number, answered all the same
  EXPECT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  EXPECT_TRUE(ann->ExpectPrefix("finished ")) << ann->Transcript();
  // The account holds 10.00, so this text comes from the reason the switch gave and not from the
  // balance. Waits pass over what they read, so the error must follow the "finished" line.
  EXPECT_TRUE(ann->Expect("error Insufficient balance")) << ann->Transcript();
  EXPECT_EQ(ann->Quit(), 0);
}

// The second lab is given the port the first one listens on. It must name that port and exit with
// 1, and the first must be undisturbed.
TEST_F(EndToEnd, SecondLabOnABusyPortIsRefused) {
  StartLab();
  const std::string port = std::to_string(lab_->Port("portal"));
  ChildProcess second(CORVANE_LAB_PATH, {"--portal-port", port, "--log", "stderr"},
                      (root_ / "second.stderr").string());
  EXPECT_EQ(second.Wait(10s), 1);
  EXPECT_NE(ReadText(root_ / "second.stderr")
                .find("corvane-lab: portal port: cannot listen on 127.0.0.1:" + port),
            std::string::npos)
      << ReadText(root_ / "second.stderr");
  // The first lab still serves sign-ins.
  auto ann = StartDialer("ann");
  EXPECT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
}

}  // namespace
