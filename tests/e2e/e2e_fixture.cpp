/*
 * Runs the lab and the dialer as child processes and turns their line-based input and output into
 * calls a test can make. EndToEnd owns a temporary folder; StartLab writes the lab's configuration
 * there and starts it, and StartDialer then gives each dialer a subfolder whose settings.ini names
 * the ports that lab reported. StartLab therefore has to come before StartDialer. Commands go out
 * through Send, and the waits read the output forward, passing over lines that do not match.
 */
#include "tests/e2e/e2e_fixture.h"

#include <unistd.h>

#include <csignal>
#include <fstream>

namespace {

// Tests rely on these figures, such as the balance of 10.00 and the SMS password. Extra
// configuration is appended after the last line, so it must open with its own section header or
// its keys would fall into bob's account.
constexpr char kLabConfig[] = R"([lab]
rate_per_minute = 0.10
sms_user = labsms
sms_password = smspw
ring_ms = 300
refuse_ms = 200
no_answer_ms = 1000

[account ann]
password = pw1
callerid = 5551001
balance = 10.00

[account bob]
password = pw2
callerid = 5552002
balance = 10.00
)";

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

}  // namespace

LabProcess::LabProcess(const std::filesystem::path& folder, const std::string& extraConfig)
    : folder_(folder), log_(folder / "lab.log") {
  // Written before Launch, which hands the lab program only the folder.
  WriteFile(folder / "lab.ini", std::string(kLabConfig) + extraConfig);
  Launch({});
}

void LabProcess::Launch(const std::vector<std::string>& extraArgs) {
  std::optional<LaunchedLab> lab = LaunchLab(CORVANE_LAB_PATH, folder_, extraArgs);
  // Members change only after a successful start. Thrown from the constructor, this means no
  // LabProcess exists, so the other methods can count on process_ being set.
  if (!lab) throw std::runtime_error("the lab did not start");
  process_ = std::move(lab->process);
  ports_ = std::move(lab->ports);
}

void LabProcess::Kill() {
  process_->Signal(SIGKILL);
  // Waits until the process is gone, so that its ports are released before Restart asks for them.
  // ports_ keeps its values for that.
  process_->Wait(5s);
}

// Passes each port back as an option, such as "--portal-port" and its number. Dialers already
// running have the old ports in their settings, so they can reach the new lab.
void LabProcess::Restart() {
  std::vector<std::string> args;
  for (const char* name : {"portal", "web", "tcp", "udp", "test"}) {
    args.push_back(std::string("--") + name + "-port");
    args.push_back(std::to_string(ports_.at(name)));
  }
  Launch(args);
}

LabProcess::~LabProcess() {
  process_->Send("quit");
  process_->Wait(5s);
}

std::vector<std::string> LabProcess::Command(const std::string& command) {
  process_->Send(command);
  std::vector<std::string> answer;
  // The closing line is part of the answer. After 5 s without one, whatever has arrived is
  // returned, so a caller has to look for the "ok" itself.
  process_->WaitFor(
      [&](const std::string& line) {
        answer.push_back(line);
        return line.rfind("ok", 0) == 0 || line.rfind("error: ", 0) == 0;
      },
      5s);
  return answer;
}

Dialer::Dialer(const std::filesystem::path& dataFolder, const LabProcess& lab,
               const std::vector<std::string>& extraArgs,
               const std::optional<std::string>& settingsIni)
    : folder_(dataFolder) {
  std::filesystem::create_directories(folder_);
  // Written at each start, before the program runs, so a second Dialer on the same folder
  // overwrites settings.ini but finds the other files as they were.
  WriteFile(folder_ / "settings.ini",
            settingsIni ? *settingsIni
                        : "[portal]\nHost=127.0.0.1:" + std::to_string(lab.Port("portal")) +
                              "\n[sms]\nHost=127.0.0.1:" + std::to_string(lab.Port("web")) +
                              "\nUser=labsms\nPassword=smspw\nSender=100\n[audio]\nDevice=none\n");
  std::vector<std::string> args{"--data-dir", folder_.string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  process_ =
      std::make_unique<ChildProcess>(CORVANE_CLI_PATH, args, (folder_ / "cli.stderr").string());
}

bool Dialer::Expect(const std::string& line, std::chrono::milliseconds timeout) {
  return process_->WaitFor([&](const std::string& l) { return l == line; }, timeout).has_value();
}

std::optional<std::string> Dialer::ExpectPrefix(const std::string& prefix,
                                                std::chrono::milliseconds timeout) {
  return process_->WaitForPrefix(prefix, timeout);
}

std::optional<std::vector<std::string>> Dialer::StatusesUntil(const std::string& text,
                                                              std::chrono::milliseconds timeout) {
  constexpr std::string_view kStatus = "status ";
  std::vector<std::string> before;
  // The predicate gathers as it refuses: for statuses A, B, C, waiting for C gives A and B. On a
  // timeout the gathered texts are dropped.
  const auto last = process_->WaitFor(
      [&](const std::string& line) {
        if (line.rfind(kStatus, 0) != 0) return false;
        if (line.substr(kStatus.size()) == text) return true;
        before.push_back(line.substr(kStatus.size()));
        return false;
      },
      timeout);
  if (!last) return std::nullopt;
  return before;
}

void Dialer::ReadUntil(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  // The predicate accepts no line, so the wait lasts the full time. A moment already past, or less
  // than a millisecond away, reads nothing.
  if (left.count() > 0) process_->WaitFor([](const std::string&) { return false; }, left);
}

bool Dialer::SignIn(const std::string& user, const std::string& password,
                    const std::string& callerId) {
  Send("account " + user + " " + password + " " + callerId);
  Send("signin");
  // Other lines, errors included, are passed over, so a refused sign-in gives false only after the
  // 10 s timeout.
  return Expect("status Registered");
}

int Dialer::Quit() {
  Send("quit");
  return process_->Wait(10s);
}

std::string Dialer::Transcript() const {
  std::string all;
  for (const auto& line : process_->AllLines()) all += line + "\n";
  return all;
}

EndToEnd::EndToEnd() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/corvane-e2e-XXXXXX";
  root_ = mkdtemp(pattern);
}

EndToEnd::~EndToEnd() {
  // The lab keeps its files in root_, so it has to end before the folder is removed. After a
  // failure the folder stays, with the logs and settings in it.
  lab_.reset();
  if (!HasFailure()) std::filesystem::remove_all(root_);
}

void EndToEnd::StartLab(const std::string& extraConfig) {
  lab_ = std::make_unique<LabProcess>(root_, extraConfig);
}

std::unique_ptr<Dialer> EndToEnd::StartDialer(const std::string& name,
                                              const std::vector<std::string>& extraArgs,
                                              const std::optional<std::string>& settingsIni) {
  return std::make_unique<Dialer>(root_ / name, *lab_, extraArgs, settingsIni);
}
