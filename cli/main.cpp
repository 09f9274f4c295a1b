// corvane-cli: the dialer agent driven from standard input, events on standard output.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "audio_backends.h"
#include "audio_engine.h"
#include "clock.h"
#include "console_arguments.h"
#include "console_dialer.h"
#include "data_folder.h"
#include "dialer_agent.h"
#include "dialer_settings.h"
#include "signal_bridge.h"
#include "status_texts.h"
#include "system_resolver.h"
#include "wpoller.h"

namespace {

void PrintLine(const std::string& line) {
  std::cout << line << '\n' << std::flush;
}

FixedBuffer Buffer(const std::string& text) {
  return FixedBuffer(text.data(), static_cast<int>(text.size()));
}

// Feeds complete lines of standard input to the console; end of input is "quit".
class InputLines {
 public:
  explicit InputLines(ConsoleDialer& console) : console_(console) {}
  bool open() const { return open_; }
  void ReadAvailable() {
    char chunk[4096];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      if (!partial_.empty()) console_.Submit(partial_);
      console_.Submit("quit");
      open_ = false;
      return;
    }
    partial_.append(chunk, static_cast<size_t>(n));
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

  DialerSettings settings;
  const SettingsLoad loaded = settings.Load(folder);
  if (!args.audio.empty()) settings.audioDevice = args.audio;

  SteadyClock clock;
  RelayValues relay(Buffer(settings.relayPrefixSource));
  SystemResolver resolver;
  ConsoleDialer console({folder, args.autoAnswer}, settings, PrintLine);
  const auto showText = [&console](const std::string& text) { console.ShowText(text); };
  std::optional<DeviceChoice> device = ParseDeviceChoice(settings.audioDevice);
  if (!device) {
    console.ShowText("unknown audio device setting: " + settings.audioDevice);
    device = DeviceChoice{};
  }
  AudioEngineSymbian audio(MakeAudioBackend(*device), showText);
  audio.Start();
  WPoller poller(clock, resolver, showText);
  DialerAgent agent(
      &console, &audio, FixedBuffer(kCallStateTexts), FixedBuffer(kCallEndTexts),
      FixedBuffer(kSessionStateTexts), FixedBuffer(kSessionErrorTexts), FixedBuffer(kBalanceLabel),
      FixedBuffer(kDurationLabel),
      DialerAgentContext{clock, relay, resolver, Buffer(settings.portalHost),
                         Buffer(settings.portalKey), Buffer(settings.smsServiceHost)});
  console.SetAgent(&agent);
  agent.SetPoller(&poller);
  poller.SetListener(&agent);
  if (!loaded.message.empty()) console.ShowText(loaded.message);
  if (!poller.Start()) return 1;

  InputLines input(console);
  constexpr int64_t kPassMs = 50;
  int64_t nextPass = clock.NowMs();
  for (;;) {
    const int64_t wait = nextPass - clock.NowMs();
    // A signal ends the dialer as quit does, at once, whatever commands are still queued.
    pollfd ready[2] = {{signals.Fd(), POLLIN, 0}, {input.open() ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(ready, 2, wait > 0 ? static_cast<int>(wait) : 0) > 0 && ready[1].revents != 0) {
      input.ReadAvailable();
    }
    if (signals.Raised()) break;
    if (clock.NowMs() < nextPass) continue;
    nextPass = std::max(nextPass + kPassMs, clock.NowMs());
    if (!console.Pass(clock.NowMs())) break;
  }

  // The sign-off image is queued; give the poller a few passes to send it.
  if (console.Finish()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  poller.StopAndWait();
  audio.Stop();
  return 0;
}
