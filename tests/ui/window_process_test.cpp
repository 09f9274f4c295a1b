// The desktop program itself, as a desktop runs it: `corvane` on a display of its own against
// the lab, ended by the signals a desktop session sends, and started over files too large to be
// what they should be.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "store/account_store.h"
#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "store/contact_store.h"
#include "store/data_folder.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

// The bound on a run's peak memory: 60 MiB, or 200 MiB where a sanitizer's own memory comes on
// top (still below what reading the 200 MB file whole would take).
constexpr long kPeakBoundKiB =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    200 * 1024;
#else
    60 * 1024;
#endif

bool LabEventually(LabProcess& lab, const std::string& command, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& line : lab.Command(command)) {
      if (line.find(text) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

class WindowProcess : public EndToEnd {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the real window's GLib threads (network information) are beyond what "
                    "ThreadSanitizer can follow, as on the session bus";
#endif
  }
  // The data folder of a user NAME: XDG_DATA_HOME is root_/NAME.
  std::filesystem::path Folder(const std::string& name) {
    return root_ / name / "corvane";
  }

  // A signed-up account against the lab, no sound card, links dialled at once.
  void Prepare(const std::string& name) {
    const std::filesystem::path folder = Folder(name);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.ini")
        << "[portal]\nHost=127.0.0.1:" << lab_->Port("portal")
        << "\n[audio]\nDevice=none\n[ui]\nDialLinksAtOnce=true\n";
    ASSERT_TRUE(SaveAccount(folder, {"", name, "pw1", "5551001"}));
  }

  // `corvane --no-account-dialog ARGS` as user NAME, its log (standard error) read as lines.
  std::unique_ptr<ChildProcess> Start(const std::string& name,
                                      const std::vector<std::string>& args = {}) {
    std::vector<std::string> words = {
        "-c", "exec env XDG_DATA_HOME=\"$0\" QT_LOGGING_RULES='corvane.*=true' \"$@\" 2>&1",
        (root_ / name).string(), CORVANE_WINDOW_PATH, "--no-account-dialog"};
    words.insert(words.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>("/bin/sh", words);
  }

  static bool Logs(ChildProcess& window, const std::string& line,
                   std::chrono::milliseconds timeout = 20s) {
    return window.WaitFor([&](const std::string& l) { return l == line; }, timeout).has_value();
  }
};

TEST_F(WindowProcess, EachSignalOfADesktopSessionEndsTheCallLogsAndCostsItAndSignsOff) {
  const std::pair<int, std::string> signals[] = {
      {SIGTERM, "term"}, {SIGINT, "int"}, {SIGHUP, "hup"}};
  std::string accounts;
  for (const auto& [number, name] : signals) {
    accounts += "[account " + name + "]\npassword = pw1\ncallerid = 5551001\nbalance = 10.00\n";
  }
  StartLab(accounts);
  for (const auto& [number, name] : signals) {
    Prepare(name);
    auto window = Start(name);
    ASSERT_TRUE(Logs(*window, "corvane.window: status: Registered")) << Joined(window->AllLines());
    ASSERT_TRUE(window->WaitForPrefix("corvane.window: balance: Balance : 10.00", 20s))
        << "the cost of a call is known once the balance before it is\n"
        << Joined(window->AllLines());
    // The call is placed through a link to the running window, as a desktop would.
    auto link = Start(name, {"tel:9000"});
    EXPECT_EQ(link->Wait(20s), 0) << Joined(link->AllLines());
    ASSERT_TRUE(Logs(*window, "corvane.window: status: Connected")) << Joined(window->AllLines());
    std::this_thread::sleep_for(1200ms);

    window->Signal(number);
    EXPECT_EQ(window->Wait(15s), 0) << number << "\n" << Joined(window->AllLines());
    // The lab saw the call end and the sign-off.
    EXPECT_TRUE(
        LabEventually(*lab_, "calls", "caller=" + name + " callee= number=9000 phase=ended"))
        << Joined(lab_->Command("calls"));
    EXPECT_TRUE(LabEventually(*lab_, "registrations", "ok 0")) << number;
    // One record, as long as the call the lab connected.
    const std::vector<CallLogEntry> log = LoadCallLog(Folder(name));
    ASSERT_EQ(log.size(), 1u) << number;
    EXPECT_EQ(log[0].number, "9000");
    std::smatch connected;
    const std::string calls = Joined(lab_->Command("calls"));
    ASSERT_TRUE(std::regex_search(calls, connected,
                                  std::regex("caller=" + name + " .* connected_ms=(\\d+)")))
        << calls;
    const int seconds = std::stoi(connected[1]) / 1000;
    ASSERT_FALSE(log[0].duration.empty()) << number;
    const int logged =
        std::stoi(log[0].duration.substr(0, 2)) * 60 + std::stoi(log[0].duration.substr(3));
    EXPECT_LE(std::abs(logged - seconds), 1) << log[0].duration << " against " << seconds << " s";
    const auto costs = LoadCallCosts(Folder(name));
    ASSERT_EQ(costs.count(CallCostKey(log[0])), 1u) << number;
    EXPECT_EQ(costs.at(CallCostKey(log[0])), "0.10");
  }
}

TEST_F(WindowProcess, ASecondSignalEndsTheProgramAtOnce) {
  StartLab();
  Prepare("ann");
  auto window = Start("ann");
  ASSERT_TRUE(Logs(*window, "corvane.window: status: Registered")) << Joined(window->AllLines());
  auto link = Start("ann", {"tel:9000"});
  EXPECT_EQ(link->Wait(20s), 0) << Joined(link->AllLines());
  ASSERT_TRUE(Logs(*window, "corvane.window: status: Connected")) << Joined(window->AllLines());
  window->Signal(SIGTERM);
  // The first is taken before the second is sent: two pending signals of a kind are one.
  ASSERT_TRUE(Logs(*window, "corvane.window: signal: ending the session"));
  window->Signal(SIGTERM);
  EXPECT_EQ(window->Wait(15s), 128 + SIGTERM) << Joined(window->AllLines());
}

TEST_F(WindowProcess, FilesOf200MegabytesAreRefusedWithinSixtyMebibytes) {
  StartLab();
  const std::vector<std::string> files = {kAccountFileName, kContactsFileName, kCallCostFileName};
  for (const std::string& file : files) {
    const std::string name = "user" + file.substr(0, file.find('.'));
    Prepare(name);
    const std::filesystem::path path = Folder(name) / file;
    std::ofstream(path, std::ios::trunc).close();
    std::filesystem::resize_file(path, uintmax_t{200} << 20);
    auto window = Start(name);
    EXPECT_TRUE(window->WaitFor(
        [&](const std::string& line) {
          return line.starts_with("corvane.window: message:") &&
                 line.find(path.string()) != std::string::npos;
        },
        20s))
        << "the file is refused by name\n"
        << Joined(window->AllLines());
    window->Signal(SIGTERM);
    ASSERT_EQ(window->Wait(15s), 0) << Joined(window->AllLines());
    EXPECT_LT(window->Usage().ru_maxrss, kPeakBoundKiB) << file << ": peak in KiB";
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t{200} << 20) << "left as it is";
  }
}

}  // namespace
