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
#include "console_dialer.h"
#include "data_folder.h"
#include "dialer_agent.h"
#include "dialer_settings.h"
#include "status_texts.h"
#include "system_resolver.h"
#include "wpoller.h"

namespace {

constexpr char kUsage[] =
    "usage: corvane-cli [--data-dir DIR] [--audio device|none|file:IN.wav:OUT.wav] "
    "[--auto-answer]\n";

struct Arguments {
  std::string dataDir;
  std::string audio;
  bool autoAnswer = false;
  bool ok = true;
};

Arguments ParseArguments(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--data-dir" && i + 1 < argc) {
      a.dataDir = argv[++i];
    } else if (arg == "--audio" && i + 1 < argc) {
      a.audio = argv[++i];
    } else if (arg == "--auto-answer") {
      a.autoAnswer = true;
    } else {
      a.ok = false;
    }
  }
  return a;
}

std::filesystem::path DataFolder(const Arguments& args, std::string& problem) {
  if (args.dataDir.empty()) {
    const DataFolderLookup lookup = FindDataFolder();
    problem = lookup.message;
    return lookup.folder;
  }
  std::error_code error;
  if (std::filesystem::create_directories(args.dataDir, error)) {
    std::filesystem::permissions(args.dataDir, std::filesystem::perms::owner_all, error);
  }
  if (error) problem = "cannot create " + args.dataDir + ": " + error.message();
  return args.dataDir;
}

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
  const Arguments args = ParseArguments(argc, argv);
  if (!args.ok) {
    std::cerr << kUsage;
    return 2;
  }
  std::string problem;
  const std::filesystem::path folder = DataFolder(args, problem);
  if (!problem.empty()) {
    std::cerr << "corvane-cli: " << problem << '\n';
    return 1;
  }

  DialerSettings settings;
  const SettingsLoad loaded = settings.Load(folder);
  for (const std::string& warning : loaded.warnings) {
    std::cerr << "corvane-cli: warning: " << warning << '\n';
  }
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
    pollfd stdinReady{STDIN_FILENO, POLLIN, 0};
    if (input.open() && poll(&stdinReady, 1, wait > 0 ? static_cast<int>(wait) : 0) > 0) {
      input.ReadAvailable();
    } else if (!input.open() && wait > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    if (clock.NowMs() < nextPass) continue;
    nextPass = std::max(nextPass + kPassMs, clock.NowMs());
    if (!console.Pass(clock.NowMs())) break;
  }

  // The sign-off image is queued; give the poller a few passes to send it.
  if (agent.Stop()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  poller.StopAndWait();
  audio.Stop();
  return 0;
}
