// corvane-cli: the dialer agent driven from standard input, events on standard output.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

#include "cli/console_arguments.h"
#include "cli/console_dialer.h"
#include "foundation/clock.h"
#include "foundation/core_log.h"
#include "foundation/program_version.h"
#include "foundation/secret_memory.h"
#include "foundation/signal_bridge.h"
#include "session/dialer_session.h"
#include "store/data_folder.h"

namespace {

void PrintLine(const std::string& line) {
  // Flushed line by line so that a program reading through a pipe sees each event at once.
  std::cout << line << '\n' << std::flush;
}

// Feeds complete lines of standard input to the console; end of input is "quit".
class InputLines {
 public:
  explicit InputLines(ConsoleDialer& console) : console_(console) {}
  bool open() const { return open_; }
  void ReadAvailable() {
    char chunk[4096];
    // One read per call, made after poll reports input, so it does not hold up the loop.
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      // A last line without a line break is still run, ahead of the quit. A read error is treated
      // like the end of input.
      if (!partial_.empty()) console_.Submit(partial_);
      console_.Submit("quit");
      open_ = false;
      return;
    }
    partial_.append(chunk, static_cast<size_t>(n));
    // Input may break anywhere: after "dia" and then "l 12\nhan", "dial 12" is submitted and "han"
    // waits in partial_. The chunk size therefore does not limit the length of a line.
    for (size_t newline; (newline = partial_.find('\n')) != std::string::npos;) {
      console_.Submit(partial_.substr(0, newline));
      partial_.erase(0, newline + 1);
    }
  }

 private:
  ConsoleDialer& console_;
  std::string partial_;
  bool open_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  // The passwords it will hold stay out of core files (CORVANE_CORE_DUMPS=1 keeps them possible).
  KeepOutOfCoreFiles();
  if (VersionRequested(argc, argv)) return PrintVersion("corvane-cli");
  SetLogProgram("corvane-cli");
  if (const std::string problem = ConfigureLogFromEnvironment(); !problem.empty()) {
    std::cerr << "corvane-cli: " << problem << '\n';
  }
  SignalBridge signals;
  const ConsoleArguments args =
      ParseConsoleArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (args.help) {
    std::cout << ConsoleHelp();
    return 0;
  }
  if (!args.problem.empty()) {
    std::cerr << "corvane-cli: " << args.problem << '\n' << ConsoleUsage();
    return 2;
  }
  const DataFolderLookup lookup =
      args.dataDir ? PrepareDataFolder(*args.dataDir) : FindDataFolder();
  if (!lookup.Found()) {
    std::cerr << "corvane-cli: " << (args.dataDir ? "--data-dir: " : "") << lookup.message << '\n';
    return 1;
  }
  if (lookup.tightened) {
    std::cerr << "corvane-cli: " << lookup.folder.string()
              << " was open to other users; it is now private (mode 0700)\n";
  }
  const std::filesystem::path& folder = lookup.folder;

  const SessionSettings loaded = LoadSessionSettings(folder, args.audio);
  ConsoleDialer console({folder, args.autoAnswer}, loaded.settings, PrintLine);
  DialerSession session(loaded.settings, console,
                        [&console](const std::string& text) { console.ShowText(text); });
  for (const std::string& warning : loaded.warnings) {
    std::cerr << "corvane-cli: warning: " << warning << '\n';
  }
  console.SetSession(&session);
  if (!loaded.message.empty()) console.ShowText(loaded.message);
  if (!session.Start()) return 1;

  SteadyClock clock;
  InputLines input(console);
  bool passNow = true;
  for (;;) {
    // A signal ends the dialer as quit does, whatever commands are still queued: the call under
    // way is hung up and the passes carry its end and its cost; then it signs off. A command, a
    // callback or the session's wake-up brings the next pass forward to now. Once a signal has
    // come its pipe stays readable and standard input is no longer read.
    const bool ending = signals.Raised();
    int wait = 0;
    if (!passNow) {
      const int64_t due = console.PassDueInMs(clock.NowMs());
      wait = due < 0 ? -1 : static_cast<int>(std::min<int64_t>(due, 86400000));
    }
    pollfd ready[4] = {{ending ? -1 : signals.Fd(), POLLIN, 0},
                       {input.open() && !ending ? STDIN_FILENO : -1, POLLIN, 0},
                       {console.WakeFd(), POLLIN, 0},
                       {console.TickWakeFd(), POLLIN, 0}};
    passNow = false;
    if (poll(ready, 4, wait) > 0) {
      if (ready[1].revents != 0) input.ReadAvailable();
      if (ready[2].revents != 0) console.TakeWakeUp();
    }
    if (signals.Raised()) {
      console.BeginEnding(clock.NowMs());
      if (console.EndingDone(clock.NowMs())) break;
    }
    if (!console.Pass(clock.NowMs())) break;
  }

  console.Finish();
  session.Stop();
  return 0;
}
