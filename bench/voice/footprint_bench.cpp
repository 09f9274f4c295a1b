// What the console dialer costs, side by side with baresip (a SIP softphone of Debian) in the
// same run on this machine: one table with, for each measure, our figure, the peer's, their
// ratio and the target, saying when a target is missed.
//   - registered and idle: CPU of one core, wake-ups (voluntary context switches of all
//     threads) per second, RSS and private memory; the peer idles unregistered;
//   - in a call with file audio: corvane-cli calls corvane-lab's echo number (G.729), one
//     baresip calls another on 127.0.0.1 (PCMU);
//   - sign-in, from `signin` to "status Registered", 10 runs (min/median/max);
//   - the echo round trip, from the microphone file to the speaker file.
// CPU and wake-ups are read from /proc/PID/stat and /proc/PID/task/*/status over a window of
// CORVANE_BENCH_SECONDS (default 60) seconds; RSS from /proc/PID/status, private memory from
// /proc/PID/smaps_rollup, at the window's end. Below the table, the call's CPU and wake-ups per
// thread of corvane-cli (from /proc/PID/task/*/schedstat), beside a bare thread of the benchmark
// that only wakes every 10 ms in the same window: what the playback pass's wake-ups cost on this
// machine before any work, which moves with the machine's load.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/voice/process_sampling.h"
#include "tests/e2e/lab_launch.h"
#include "tests/e2e/speech_signal.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Measures ours and, when there is one, the peer's over the same window.
std::pair<Footprint, std::optional<Footprint>> Measure(pid_t ours, std::optional<pid_t> peer,
                                                       int seconds) {
  const ProcessSample oursFrom = TakeSample(ours);
  const ProcessSample peerFrom = peer ? TakeSample(*peer) : ProcessSample{};
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const ProcessSample oursTo = TakeSample(ours);
  std::optional<Footprint> peerFigures;
  if (peer) peerFigures = FootprintBetween(*peer, peerFrom, TakeSample(*peer));
  return {FootprintBetween(ours, oursFrom, oursTo), peerFigures};
}

// Where baresip is installed, found on the PATH; empty when it is not.
std::string BaresipPath() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / "baresip";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// One baresip with its own configuration folder, listening on 127.0.0.1:port, answering every
// call, playing nothing and sending the given WAV file.
class Baresip {
 public:
  Baresip(const fs::path& folder, const std::string& name, int port, const fs::path& source,
          const std::vector<std::string>& commands) {
    fs::create_directories(folder);
    std::ofstream(folder / "config")
        << "poll_method epoll\nsip_listen 127.0.0.1:" << port
        << "\naudio_player aubridge,nil\naudio_alert aubridge,nil\naudio_source aufile,"
        << source.string()
        << "\nmodule_path /usr/lib/baresip/modules\nmodule g711.so\nmodule aufile.so\n"
           "module aubridge.so\nmodule_app account.so\nmodule_app menu.so\n"
           "rtp_ports 10000-10999\n";
    std::ofstream(folder / "accounts") << "<sip:" << name << "@127.0.0.1:" << port
                                       << ">;regint=0;answermode=auto;audio_codecs=PCMU\n";
    std::ofstream(folder / "contacts");
    std::vector<std::string> args{"-n", "127.0.0.1", "-f", folder.string()};
    for (const std::string& c : commands) {
      args.push_back("-e");
      args.push_back(c);
    }
    process_ = std::make_unique<ChildProcess>(BaresipPath(), args, (folder / "stderr").string());
  }
  ChildProcess& Process() { return *process_; }

 private:
  std::unique_ptr<ChildProcess> process_;
};

// A thread that does nothing but wake every 10 ms, until Stop returns its CPU of one core.
class BareWaker {
 public:
  BareWaker() : thread_([this] { Run(); }) {}
  ~BareWaker() { Stop(); }
  double Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    return cpuPercent_;
  }

 private:
  static double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }
  void Run() {
    const double cpuFrom = ThreadCpuSeconds();
    const auto from = std::chrono::steady_clock::now();
    while (!stop_.load()) std::this_thread::sleep_for(10ms);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    cpuPercent_ = 100.0 * (ThreadCpuSeconds() - cpuFrom) / seconds;
  }

  std::atomic<bool> stop_{false};
  double cpuPercent_ = 0;
  std::thread thread_;
};

std::string Figure(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

struct Row {
  std::string what;
  std::string ours;
  std::string peer;
  std::string ratio;
  std::string target;
  bool missed = false;
};

Row Compare(const std::string& what, double ours, std::optional<double> peer, int decimals,
            const std::string& unit, std::optional<double> target) {
  Row row{what, Figure(ours, decimals) + unit, "n/a", "n/a", "none", false};
  if (peer) {
    row.peer = Figure(*peer, decimals) + unit;
    // A peer figure that shows as 0 gives no ratio worth printing.
    row.ratio = std::stod(Figure(*peer, decimals)) > 0 ? Figure(ours / *peer, 2) : "peer 0";
  }
  if (target) {
    row.target = "<= " + Figure(*target, decimals) + unit;
    row.missed = ours > *target;
  }
  return row;
}

void Print(const std::vector<Row>& rows, const std::string& peerNote) {
  std::printf("%-40s %-22s %-14s %-8s %-12s %s\n", "measure", "corvane-cli", "baresip", "ratio",
              "target", "");
  for (const Row& r : rows) {
    std::printf("%-40s %-22s %-14s %-8s %-12s %s\n", r.what.c_str(), r.ours.c_str(), r.peer.c_str(),
                r.ratio.c_str(), r.target.c_str(), r.missed ? "TARGET MISSED" : "");
  }
  if (!peerNote.empty()) std::printf("baresip: %s\n", peerNote.c_str());
}

}  // namespace

int main() {
  const char* configured = std::getenv("CORVANE_BENCH_SECONDS");
  const int seconds = std::max(1, configured ? std::atoi(configured) : 60);
  char pattern[] = "/tmp/corvane-footprint-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const auto spoken = root / "spoken.wav", microphone = root / "microphone.wav",
             speaker = root / "speaker.wav";
  // The sentence after 4 s of silence, three times, then silence to outlast the call. Both
  // dialers send this file and hold it in memory while they are in the call.
  if (!Run("espeak-ng -w " + spoken.string() +
           " 'The quick brown fox jumps over the lazy dog.' 2>/dev/null && sox " + spoken.string() +
           " -r 8000 -c 1 -b 16 " + microphone.string() + " pad 4 1 repeat 2 pad 0 " +
           std::to_string(seconds + 10))) {
    std::fprintf(stderr, "bench_footprint: espeak-ng and sox are needed\n");
    return 1;
  }

  std::ofstream(root / "lab.ini") << "[lab]\nring_ms = 300\n[account ann]\npassword = pw1\n"
                                     "callerid = 5551001\nbalance = 100.00\n";
  std::optional<LaunchedLab> launched = LaunchLab(CORVANE_LAB_PATH, root);
  if (!launched) return 1;
  ChildProcess& lab = *launched->process;
  const int portal = launched->ports["portal"];
  const auto data = root / "dialer";
  fs::create_directories(data);
  std::ofstream(data / "settings.ini") << "[portal]\nHost=127.0.0.1:" << portal << "\n";

  ChildProcess cli(CORVANE_CLI_PATH,
                   {"--data-dir", data.string(), "--audio",
                    "file:" + microphone.string() + ":" + speaker.string()},
                   (root / "cli.stderr").string());
  cli.Send("account ann pw1 5551001");
  const auto registered = [](const std::string& l) { return l == "status Registered"; };
  std::vector<double> signIns;
  for (int run = 0; run < 10; ++run) {
    const auto start = std::chrono::steady_clock::now();
    cli.Send("signin");
    if (!cli.WaitFor(registered, 10s)) {
      std::fprintf(stderr, "bench_footprint: sign-in %d did not register\n", run + 1);
      return 1;
    }
    signIns.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(signIns.begin(), signIns.end());

  // The peers: b idles from the start; a calls b once the idle window is over.
  std::string peerNote;
  const bool haveBaresip = !BaresipPath().empty();
  std::unique_ptr<Baresip> peerB;
  if (haveBaresip) {
    peerB = std::make_unique<Baresip>(root / "baresip-b", "b", 5160, microphone,
                                      std::vector<std::string>{});
  } else {
    peerNote = "not installed (Debian baresip-core), its column is n/a";
  }
  std::this_thread::sleep_for(2s);  // both settle after their start
  std::optional<pid_t> peerPid;
  if (peerB) peerPid = peerB->Process().Pid();
  const auto [idle, peerIdle] = Measure(cli.Pid(), peerPid, seconds);

  cli.Send("dial 9000");
  if (!cli.WaitFor([](const std::string& l) { return l == "status Connected"; }, 10s)) return 1;
  std::unique_ptr<Baresip> peerA;
  if (peerB) {
    peerA = std::make_unique<Baresip>(root / "baresip-a", "a", 5060, microphone,
                                      std::vector<std::string>{"/dial b@127.0.0.1:5160"});
    peerPid = peerA->Process().Pid();
  }
  std::this_thread::sleep_for(2s);  // the call's voice is flowing on both sides
  BareWaker bareWaker;
  const auto threadsFrom = TakeThreadSamples(cli.Pid());
  const auto callFrom = std::chrono::steady_clock::now();
  const auto [call, peerCall] = Measure(cli.Pid(), peerPid, seconds);
  const auto threadsTo = TakeThreadSamples(cli.Pid());
  const double bareWakerPercent = bareWaker.Stop();
  const std::vector<ThreadFootprint> callThreads = ThreadFootprintsBetween(
      threadsFrom, threadsTo,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - callFrom).count());
  if (peerA && !fs::exists(root / "baresip-a" / "stderr")) peerNote = "its call did not start";
  cli.Send("hangup");
  cli.Send("sleep 500");
  cli.Send("quit");
  const int exitCode = cli.Wait(20s);
  lab.Send("quit");
  lab.Wait(5s);
  if (exitCode != 0) return 1;

  const auto input = ReadPcm16Wav(microphone);
  const auto output = ReadPcm16Wav(speaker);
  if (!input || !output) return 1;
  const Alignment echo = BestAlignment(Envelope(*input), Envelope(*output), 300);

  const auto peerValue = [](const std::optional<Footprint>& f, double Footprint::*field) {
    return f ? std::optional<double>((*f).*field) : std::nullopt;
  };
  std::printf("corvane-cli and baresip side by side, %d s windows\n", seconds);
  std::vector<Row> rows = {
      Compare("idle: CPU of one core", idle.cpuPercent, peerValue(peerIdle, &Footprint::cpuPercent),
              2, " %", 0.1),
      Compare("idle: wake-ups per second", idle.wakeupsPerSecond,
              peerValue(peerIdle, &Footprint::wakeupsPerSecond), 1, "", 30),
      Compare("idle: RSS", idle.rssMiB, peerValue(peerIdle, &Footprint::rssMiB), 1, " MiB", 8),
      Compare("idle: private memory", idle.privateMiB, peerValue(peerIdle, &Footprint::privateMiB),
              1, " MiB", std::nullopt),
      Compare("call with file audio: CPU of one core", call.cpuPercent,
              peerValue(peerCall, &Footprint::cpuPercent), 2, " %", 1.2),
      Compare("call with file audio: wake-ups/s", call.wakeupsPerSecond,
              peerValue(peerCall, &Footprint::wakeupsPerSecond), 1, "", std::nullopt),
      Compare("call with file audio: RSS", call.rssMiB, peerValue(peerCall, &Footprint::rssMiB), 1,
              " MiB", std::nullopt),
  };
  Row signIn = Compare("sign-in, signin to Registered (median)", signIns[signIns.size() / 2],
                       std::nullopt, 3, " s", 0.25);
  signIn.ours = Figure(signIns.front(), 3) + "/" + Figure(signIns[signIns.size() / 2], 3) + "/" +
                Figure(signIns.back(), 3) + " s";
  signIn.what = "sign-in, 10 runs: min/median/max";
  rows.push_back(signIn);
  rows.push_back(Compare("echo round trip, mouth to ear", echo.lagWindows * 10.0, std::nullopt, 0,
                         " ms", 280));
  Print(rows, peerNote);
  std::printf(
      "(the peer's call is PCMU between two baresip on 127.0.0.1; ours is G.729 through "
      "the lab's echo number; sign-in and round trip have no peer figure; envelope "
      "correlation of the echo %.3f)\n",
      echo.correlation);
  std::printf("in the call, corvane-cli per thread:\n");
  ThreadFootprint allThreads{"all threads"};
  for (const ThreadFootprint& t : callThreads) {
    std::printf("  %-16s %6.3f %% of one core %7.1f wake-ups/s\n", t.name.c_str(), t.cpuPercent,
                t.wakeupsPerSecond);
    allThreads.cpuPercent += t.cpuPercent;
    allThreads.wakeupsPerSecond += t.wakeupsPerSecond;
  }
  std::printf("  %-16s %6.3f %% of one core %7.1f wake-ups/s\n", allThreads.name.c_str(),
              allThreads.cpuPercent, allThreads.wakeupsPerSecond);
  std::printf("  (a bare thread waking every 10 ms, in the same window: %.3f %% of one core)\n",
              bareWakerPercent);
  fs::remove_all(root);
  return 0;
}
