// A call on the sound card through a real PulseAudio, beside baresip on the same server in the
// same window: CPU of one core and wake-ups (voluntary context switches of all threads) per
// second of each, our ratio to baresip's, and our call's threads one by one.
//
// The benchmark starts a PulseAudio of its own: null sinks "call" (the speakers) and "mic" (into
// which a spoken sentence plays over and over; its monitor is the default source, the
// microphone), "peers" and "peers-mic" the same for baresip, and nothing else that plays or
// records. corvane-cli (--audio device, echo cancellation, noise suppression and gain on) calls
// corvane-lab's echo number, and a second corvane-cli with the processing off beside it, on
// sinks "off" and "off-mic" of its own; one
// baresip calls another on 127.0.0.1 (PCMU), both recording and playing through ALSA's default
// device on the same server. Two windows: baresip on devices of its own (PULSE_SINK,
// PULSE_SOURCE), then on ours, where the devices run at the shortest period any of their
// streams asks for (baresip's), so our streams wake as often as its do.
// Beside them, the PulseAudio daemon's own CPU and wake-ups in each window (it serves every
// stream of both dialers and of baresip): the cost of how often the streams make it run.
// Below the table, the properties of the server's playback streams while the call runs
// (`pactl list sink-inputs`): each stream's name and role.
//
// CORVANE_BENCH_SECONDS sets the window (default 60 s).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/voice/process_sampling.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/lab_launch.h"
#include "tests/e2e/sound_server.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::string ProgramPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// One baresip listening on 127.0.0.1:port, answering every call, its microphone and speaker
// the sound server's defaults through ALSA.
std::unique_ptr<ChildProcess> StartBaresip(const fs::path& folder, const std::string& name,
                                           int port, const std::vector<std::string>& commands) {
  fs::create_directories(folder);
  std::ofstream(folder / "config")
      << "poll_method epoll\nsip_listen 127.0.0.1:" << port
      << "\naudio_player alsa,default\naudio_source alsa,default\naudio_alert aubridge,nil\n"
         "module_path /usr/lib/baresip/modules\nmodule g711.so\nmodule aubridge.so\n"
         "module alsa.so\nmodule_app account.so\nmodule_app menu.so\nrtp_ports 10000-10999\n";
  std::ofstream(folder / "accounts") << "<sip:" << name << "@127.0.0.1:" << port
                                     << ">;regint=0;answermode=auto;audio_codecs=PCMU\n";
  std::ofstream(folder / "contacts");
  std::vector<std::string> args{"-n", "127.0.0.1", "-f", folder.string()};
  for (const std::string& c : commands) {
    args.push_back("-e");
    args.push_back(c);
  }
  return std::make_unique<ChildProcess>(ProgramPath("baresip"), args, (folder / "stderr").string());
}

std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %%", value);
  return text;
}

// The lines of `pactl list sink-inputs` that name a stream and say what it is for.
std::vector<std::string> PlaybackStreams() {
  std::vector<std::string> lines;
  std::istringstream listed(CommandOutput("pactl list sink-inputs"));
  for (std::string line; std::getline(listed, line);) {
    for (const char* key : {"Sink Input #", "media.name", "media.role", "application.name"}) {
      if (line.find(key) != std::string::npos) {
        lines.push_back(line.substr(line.find_first_not_of(" \t")));
        break;
      }
    }
  }
  return lines;
}

// CPU (from each thread's schedstat, in nanoseconds) and wake-ups of the threads of a process.
ThreadFootprint Total(const std::vector<ThreadFootprint>& threads) {
  ThreadFootprint total{"all threads"};
  for (const ThreadFootprint& t : threads) {
    total.cpuPercent += t.cpuPercent;
    total.wakeupsPerSecond += t.wakeupsPerSecond;
  }
  return total;
}

struct Window {
  std::string what;
  ThreadFootprint ours;     // processing on
  ThreadFootprint oursOff;  // processing off
  ThreadFootprint peer;
  ThreadFootprint server;  // the sound server's daemon
  std::vector<ThreadFootprint> ourThreads;
};

Window Measure(pid_t ours, pid_t oursOff, pid_t peer, pid_t server, int seconds) {
  const pid_t pids[] = {ours, oursOff, peer, server};
  std::vector<ThreadSample> from[4];
  for (int i = 0; i < 4; ++i) from[i] = TakeThreadSamples(pids[i]);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::vector<ThreadSample> to[4];
  for (int i = 0; i < 4; ++i) to[i] = TakeThreadSamples(pids[i]);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Window window;
  window.ourThreads = ThreadFootprintsBetween(from[0], to[0], elapsed);
  window.ours = Total(window.ourThreads);
  window.oursOff = Total(ThreadFootprintsBetween(from[1], to[1], elapsed));
  window.peer = Total(ThreadFootprintsBetween(from[2], to[2], elapsed));
  window.server = Total(ThreadFootprintsBetween(from[3], to[3], elapsed));
  return window;
}

// A console dialer on the sound card signed in as user, in an echo call; null when it does not
// get that far.
std::unique_ptr<ChildProcess> CallEcho(const fs::path& data, int portal, const std::string& user,
                                       bool processing) {
  fs::create_directories(data);
  const char* on = processing ? "true" : "false";
  std::ofstream(data / "settings.ini")
      << "[portal]\nHost=127.0.0.1:" << portal << "\n[audio]\nEchoCancel=" << on
      << "\nNoiseSuppression=" << on << "\nAutoGain=" << on << "\n";
  auto cli = std::make_unique<ChildProcess>(
      CORVANE_CLI_PATH, std::vector<std::string>{"--data-dir", data.string(), "--audio", "device"},
      (data / "stderr").string());
  cli->Send("account " + user + " pw1 5551001");
  cli->Send("signin");
  if (!cli->WaitFor([](const std::string& l) { return l == "status Registered"; }, 10s)) {
    return nullptr;
  }
  cli->Send("dial 9000");
  if (!cli->WaitFor([](const std::string& l) { return l == "status Connected"; }, 10s)) {
    return nullptr;
  }
  return cli;
}

}  // namespace

int main() {
  const char* configured = std::getenv("CORVANE_BENCH_SECONDS");
  const int seconds = std::max(1, configured ? std::atoi(configured) : 60);
  if (ProgramPath("pulseaudio").empty() || ProgramPath("baresip").empty()) {
    std::printf(
        "bench_sound_server_call: needs pulseaudio and baresip (make bench installs them)\n");
    return 0;
  }
  char pattern[] = "/tmp/corvane-sound-server-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const auto spoken = root / "spoken.wav", sentence = root / "sentence.wav";
  if (!Run("espeak-ng -w " + spoken.string() +
           " 'The quick brown fox jumps over the lazy dog. One two three.' 2>/dev/null && sox " +
           spoken.string() + " -r 8000 -c 1 -b 16 " + sentence.string() + " pad 0 1")) {
    std::fprintf(stderr, "bench_sound_server_call: espeak-ng and sox are needed\n");
    return 1;
  }
  PrivateSoundServer server(root / "pulse", {"call", "mic", "peers", "peers-mic", "off", "off-mic"},
                            "mic.monitor");
  if (!server.Running()) {
    std::fprintf(stderr, "bench_sound_server_call: PulseAudio cannot start here:\n%s\n",
                 server.Log().c_str());
    return 1;
  }
  // The talker: the sentence into the microphone's sink, over and over, for as long as it runs.
  const auto talk = [&](const std::string& sink) {
    return std::make_unique<ChildProcess>(
        "/bin/sh",
        std::vector<std::string>{
            "-c", "while paplay -d " + sink + " " + sentence.string() + "; do :; done"},
        (root / (sink + ".stderr")).string());
  };
  const std::unique_ptr<ChildProcess> talker = talk("mic"), peersTalker = talk("peers-mic"),
                                      offTalker = talk("off-mic");

  std::ofstream(root / "lab.ini") << "[lab]\nring_ms = 300\n[account ann]\npassword = pw1\n"
                                     "callerid = 5551001\nbalance = 100.00\n[account bob]\n"
                                     "password = pw1\ncallerid = 5551002\nbalance = 100.00\n";
  std::optional<LaunchedLab> launched = LaunchLab(CORVANE_LAB_PATH, root);
  if (!launched) return 1;
  std::unique_ptr<ChildProcess> cli =
      CallEcho(root / "ann", launched->ports["portal"], "ann", true);
  // The second dialer on devices of its own, so that it does not change how ours run.
  setenv("PULSE_SINK", "off", 1);
  setenv("PULSE_SOURCE", "off-mic.monitor", 1);
  std::unique_ptr<ChildProcess> cliOff =
      CallEcho(root / "bob", launched->ports["portal"], "bob", false);
  unsetenv("PULSE_SINK");
  unsetenv("PULSE_SOURCE");
  if (!cli || !cliOff) {
    std::fprintf(stderr, "bench_sound_server_call: an echo call did not connect\n");
    return 1;
  }
  std::vector<Window> windows;
  std::vector<std::string> streams;
  for (const bool shared : {false, true}) {
    // The server's defaults are ours; baresip's own are named to libpulse under ALSA's plug-in.
    if (!shared) {
      setenv("PULSE_SINK", "peers", 1);
      setenv("PULSE_SOURCE", "peers-mic.monitor", 1);
    }
    // Ports apart from the other benchmarks' baresip.
    const int port = shared ? 15260 : 15160;
    std::unique_ptr<ChildProcess> baresipB = StartBaresip(root / "baresip-b", "b", port, {});
    std::this_thread::sleep_for(1s);
    std::unique_ptr<ChildProcess> baresipA = StartBaresip(
        root / "baresip-a", "a", port - 100, {"/dial b@127.0.0.1:" + std::to_string(port)});
    unsetenv("PULSE_SINK");
    unsetenv("PULSE_SOURCE");
    std::this_thread::sleep_for(3s);  // both calls carry voice
    if (shared) streams = PlaybackStreams();
    windows.push_back(Measure(cli->Pid(), cliOff->Pid(), baresipA->Pid(), server.Pid(), seconds));
    windows.back().what = shared ? "baresip on our devices" : "baresip on devices of its own";
  }

  for (ChildProcess* dialer : {cli.get(), cliOff.get()}) {
    dialer->Send("hangup");
    dialer->Send("sleep 500");
    dialer->Send("quit");
    dialer->Wait(20s);
  }
  for (ChildProcess* t : {talker.get(), peersTalker.get(), offTalker.get()}) {
    t->Signal(SIGTERM);
    t->Wait(5s);
  }
  launched->process->Send("quit");
  launched->process->Wait(5s);

  std::printf(
      "a call on a real PulseAudio: corvane-cli (processing on) beside baresip, %d s each\n",
      seconds);
  std::printf("%-30s %-24s %-14s %-14s %-7s %-10s %s\n", "window", "measure", "corvane-cli",
              "baresip", "ratio", "target", "");
  for (const Window& w : windows) {
    if (w.peer.cpuPercent <= 0) {
      std::printf("%-30s baresip did not run in this window (see its stderr)\n", w.what.c_str());
      continue;
    }
    const double cpuRatio = w.ours.cpuPercent / w.peer.cpuPercent;
    std::printf("%-30s %-24s %-14s %-14s %-7.2f %-10s %s\n", w.what.c_str(), "CPU of one core",
                Percent(w.ours.cpuPercent).c_str(), Percent(w.peer.cpuPercent).c_str(), cpuRatio,
                "<= 0.80 x", cpuRatio > 0.8 ? "TARGET MISSED" : "");
    std::printf("%-30s %-24s %-14.1f %-14.1f %-7.2f %-10s %s\n", "", "wake-ups per second",
                w.ours.wakeupsPerSecond, w.peer.wakeupsPerSecond,
                w.peer.wakeupsPerSecond > 0 ? w.ours.wakeupsPerSecond / w.peer.wakeupsPerSecond : 0,
                "<= 150", w.ours.wakeupsPerSecond > 150 ? "TARGET MISSED" : "");
    std::printf("%-30s %-24s %-14s %-14s %-7.2f\n", "", "CPU, processing off",
                Percent(w.oursOff.cpuPercent).c_str(), Percent(w.peer.cpuPercent).c_str(),
                w.peer.cpuPercent > 0 ? w.oursOff.cpuPercent / w.peer.cpuPercent : 0);
    std::printf(
        "%-30s %-24s %-14.1f %-14.1f %-7.2f\n", "", "wake-ups/s, processing off",
        w.oursOff.wakeupsPerSecond, w.peer.wakeupsPerSecond,
        w.peer.wakeupsPerSecond > 0 ? w.oursOff.wakeupsPerSecond / w.peer.wakeupsPerSecond : 0);
    std::printf("%-30s %-24s %s of one core, %.1f wake-ups/s\n", "", "PulseAudio daemon",
                Percent(w.server.cpuPercent).c_str(), w.server.wakeupsPerSecond);
  }
  for (const Window& w : windows) {
    std::printf("corvane-cli per thread, %s:\n", w.what.c_str());
    for (const ThreadFootprint& t : w.ourThreads) {
      std::printf("  %-16s %6.3f %% of one core %7.1f wake-ups/s\n", t.name.c_str(), t.cpuPercent,
                  t.wakeupsPerSecond);
    }
  }
  std::printf("the server's playback streams during the call:\n");
  for (const std::string& line : streams) std::printf("  %s\n", line.c_str());
  fs::remove_all(root);
  return 0;
}
