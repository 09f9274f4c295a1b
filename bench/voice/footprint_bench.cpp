// What the console dialer costs, side by side with two SIP softphones of Debian in the same
// run on this machine, baresip and linphonec: one table with, for each measure, our figure, the
// peers', our ratio to each and the target, saying when a target is missed.
//   - registered and idle: CPU of one core, wake-ups (voluntary context switches of all
//     threads) per second, RSS and private memory; the peers idle unregistered;
//   - in a call with file audio and the microphone's processing off (the default for files):
//     corvane-cli calls corvane-lab's echo number (G.729); one baresip calls another on
//     127.0.0.1 (PCMU), playing into a null sink of a private PulseAudio through ALSA, so that
//     it pays for a paced speaker as we do; one linphonec calls another on 127.0.0.1 with G.729
//     (its bcg729), both on `soundcard use files`. The call's targets are 0.3 of linphonec's CPU,
//     the peer with our codec, and 30 wake-ups a second;
//   - the same call with echo cancellation, noise suppression and gain on, a run of its own:
//     what the processing costs;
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

#include "bench/voice/echo_call_stage.h"
#include "bench/voice/process_sampling.h"
#include "tests/e2e/sound_server.h"
#include "tests/e2e/speech_signal.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Measures ours and the peers that run over the same window.
std::pair<Footprint, std::vector<std::optional<Footprint>>> Measure(
    pid_t ours, const std::vector<std::optional<pid_t>>& peers, int seconds) {
  const ProcessSample oursFrom = TakeSample(ours);
  std::vector<ProcessSample> peersFrom;
  for (const auto& peer : peers) peersFrom.push_back(peer ? TakeSample(*peer) : ProcessSample{});
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const ProcessSample oursTo = TakeSample(ours);
  std::vector<std::optional<Footprint>> figures;
  for (size_t i = 0; i < peers.size(); ++i) {
    figures.push_back(peers[i] ? std::optional<Footprint>(FootprintBetween(*peers[i], peersFrom[i],
                                                                           TakeSample(*peers[i])))
                               : std::nullopt);
  }
  return {FootprintBetween(ours, oursFrom, oursTo), figures};
}

// Where a program is installed, found on the PATH; empty when it is not.
std::string ProgramPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// One baresip with its own configuration folder, listening on 127.0.0.1:port, answering every
// call, sending the given WAV file and playing what it receives through ALSA's default device
// (the private PulseAudio's null sink), or into nothing when there is no sound server.
class Baresip {
 public:
  Baresip(const fs::path& folder, const std::string& name, int port, const fs::path& source,
          const std::vector<std::string>& commands, bool soundServer) {
    fs::create_directories(folder);
    const std::string player = soundServer ? "alsa,default" : "aubridge,nil";
    std::ofstream(folder / "config")
        << "poll_method epoll\nsip_listen 127.0.0.1:" << port << "\naudio_player " << player
        << "\naudio_alert aubridge,nil\naudio_source aufile," << source.string()
        << "\nmodule_path /usr/lib/baresip/modules\nmodule g711.so\nmodule aufile.so\n"
           "module aubridge.so\nmodule alsa.so\nmodule_app account.so\nmodule_app menu.so\n"
           "rtp_ports 10000-10999\n";
    std::ofstream(folder / "accounts") << "<sip:" << name << "@127.0.0.1:" << port
                                       << ">;regint=0;answermode=auto;audio_codecs=PCMU\n";
    std::ofstream(folder / "contacts");
    std::vector<std::string> args{"-n", "127.0.0.1", "-f", folder.string()};
    for (const std::string& c : commands) {
      args.push_back("-e");
      args.push_back(c);
    }
    process_ =
        std::make_unique<ChildProcess>(ProgramPath("baresip"), args, (folder / "stderr").string());
  }
  ChildProcess& Process() { return *process_; }

 private:
  std::unique_ptr<ChildProcess> process_;
};

// One linphonec with its own home and configuration, on SIP port sipPort of 127.0.0.1, with
// G.729 its only codec and WAV files for sound: it sends source and records what it receives.
// answer: it answers every call; otherwise it calls the address given with Call.
class Linphonec {
 public:
  Linphonec(const fs::path& folder, int sipPort, int rtpPort, const fs::path& source, bool answer) {
    fs::create_directories(folder / ".local" / "share" / "linphone");
    std::ofstream(folder / "linphonerc")
        << "[sip]\nsip_tcp_port=-1\nsip_tls_port=-1\n[rtp]\naudio_rtp_port=" << rtpPort
        << "\n[sound]\nechocancellation=0\n[video]\ncapture=0\ndisplay=0\n";
    std::vector<std::string> args{"-c", (folder / "linphonerc").string()};
    if (answer) args.push_back("-a");
    // linphonec keeps its database under $HOME: this one's own folder.
    const char* home = std::getenv("HOME");
    const std::string previousHome = home ? home : "";
    setenv("HOME", folder.c_str(), 1);
    process_ = std::make_unique<ChildProcess>(ProgramPath("linphonec"), args,
                                              (folder / "stderr").string());
    setenv("HOME", previousHome.c_str(), 1);
    process_->Send("ports sip " + std::to_string(sipPort));
    process_->Send("soundcard use files");
    process_->Send("codec list");
    const auto g729 = process_->WaitFor(
        [](const std::string& l) { return l.find("G729 (8000)") != std::string::npos; }, 10s);
    if (!g729) return;
    const size_t colon = g729->find(':');
    const int index = std::atoi(g729->substr(g729->rfind(' ', colon) + 1).c_str());
    for (int i = 0; i < 20; ++i) {
      process_->Send((i == index ? "codec enable " : "codec disable ") + std::to_string(i));
    }
    process_->Send("play " + source.string());
    process_->Send("record " + (folder / "received.wav").string());
    ready_ = true;
  }
  ~Linphonec() {
    process_->Send("terminate");
    process_->Send("quit");
    process_->Wait(10s);
  }
  bool Ready() const { return ready_; }
  void Call(const std::string& address) { process_->Send("call " + address); }
  // True once the call's streams run.
  bool InCall() {
    process_->Send("calls");
    return process_
        ->WaitFor(
            [](const std::string& l) { return l.find("StreamsRunning") != std::string::npos; }, 3s)
        .has_value();
  }
  pid_t Pid() const { return process_->Pid(); }

 private:
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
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
  std::string peers[2];
  std::string ratios[2];
  std::string target;
  bool missed = false;
};

// peers: baresip's figure, then linphonec's, each when there is one.
Row Compare(const std::string& what, double ours, const std::vector<std::optional<double>>& peers,
            int decimals, const std::string& unit, std::optional<double> target) {
  Row row{what, Figure(ours, decimals) + unit, {"n/a", "n/a"}, {"n/a", "n/a"}, "none", false};
  for (size_t i = 0; i < 2 && i < peers.size(); ++i) {
    if (!peers[i]) continue;
    row.peers[i] = Figure(*peers[i], decimals) + unit;
    // A peer figure that shows as 0 gives no ratio worth printing.
    row.ratios[i] =
        std::stod(Figure(*peers[i], decimals)) > 0 ? Figure(ours / *peers[i], 2) : "peer 0";
  }
  if (target) {
    row.target = "<= " + Figure(*target, decimals) + unit;
    row.missed = ours > *target;
  }
  return row;
}

void Print(const std::vector<Row>& rows, const std::vector<std::string>& notes) {
  std::printf("%-40s %-22s %-12s %-7s %-12s %-7s %-12s %s\n", "measure", "corvane-cli", "baresip",
              "ratio", "linphonec", "ratio", "target", "");
  for (const Row& r : rows) {
    std::printf("%-40s %-22s %-12s %-7s %-12s %-7s %-12s %s\n", r.what.c_str(), r.ours.c_str(),
                r.peers[0].c_str(), r.ratios[0].c_str(), r.peers[1].c_str(), r.ratios[1].c_str(),
                r.target.c_str(), r.missed ? "TARGET MISSED" : "");
  }
  for (const std::string& note : notes) std::printf("%s\n", note.c_str());
}

// Signs a console dialer in as ann with the data folder's settings and calls the echo number;
// false when it does not get that far.
bool SignInAndCallEcho(ChildProcess& cli) {
  cli.Send("account ann pw1 5551001");
  cli.Send("signin");
  if (!cli.WaitFor([](const std::string& l) { return l == "status Registered"; }, 10s))
    return false;
  cli.Send("dial 9000");
  return cli.WaitFor([](const std::string& l) { return l == "status Connected"; }, 10s).has_value();
}

}  // namespace

int main() {
  // The dialer under measure stays dumpable, so its memory maps can be read without root.
  setenv("CORVANE_CORE_DUMPS", "1", 1);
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

  EchoCallStage stage;
  if (!stage.Start(root)) return 1;
  const std::unique_ptr<ChildProcess> dialer =
      stage.StartDialer({"--audio", "file:" + microphone.string() + ":" + speaker.string()});
  ChildProcess& cli = *dialer;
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

  // The peers: each b idles from the start; each a calls its b once the idle window is over.
  // baresip plays into a null sink of a sound server of the benchmark's own.
  std::vector<std::string> notes;
  std::unique_ptr<PrivateSoundServer> soundServer;
  if (!ProgramPath("pulseaudio").empty()) {
    soundServer =
        std::make_unique<PrivateSoundServer>(root / "pulse", std::vector<std::string>{"peers"});
  }
  const bool peersPlay = soundServer && soundServer->Running();
  std::unique_ptr<Baresip> baresipB;
  if (ProgramPath("baresip").empty()) {
    notes.push_back("baresip: not installed (Debian baresip-core), its column is n/a");
  } else {
    baresipB = std::make_unique<Baresip>(root / "baresip-b", "b", 5160, microphone,
                                         std::vector<std::string>{}, peersPlay);
    if (!peersPlay) notes.push_back("baresip: no sound server here, it plays into nothing");
  }
  std::unique_ptr<Linphonec> linphonecB;
  if (ProgramPath("linphonec").empty()) {
    notes.push_back("linphonec: not installed (Debian linphone-cli), its column is n/a");
  } else {
    linphonecB = std::make_unique<Linphonec>(root / "linphonec-b", 5290, 7290, microphone, true);
    if (!linphonecB->Ready()) notes.push_back("linphonec: offers no G.729 here");
  }
  std::this_thread::sleep_for(2s);  // all settle after their start
  const auto pidOf = [](auto& peer) {
    return peer ? std::optional<pid_t>(peer->Pid()) : std::nullopt;
  };
  const auto baresipPid = [](std::unique_ptr<Baresip>& peer) {
    return peer ? std::optional<pid_t>(peer->Process().Pid()) : std::nullopt;
  };
  const auto [idle, peersIdle] =
      Measure(cli.Pid(), {baresipPid(baresipB), pidOf(linphonecB)}, seconds);

  cli.Send("dial 9000");
  if (!cli.WaitFor([](const std::string& l) { return l == "status Connected"; }, 10s)) return 1;
  std::unique_ptr<Baresip> baresipA;
  if (baresipB) {
    baresipA =
        std::make_unique<Baresip>(root / "baresip-a", "a", 5060, microphone,
                                  std::vector<std::string>{"/dial b@127.0.0.1:5160"}, peersPlay);
  }
  std::unique_ptr<Linphonec> linphonecA;
  if (linphonecB && linphonecB->Ready()) {
    linphonecA = std::make_unique<Linphonec>(root / "linphonec-a", 5280, 7280, microphone, false);
    linphonecA->Call("sip:b@127.0.0.1:5290");
  }
  std::this_thread::sleep_for(2s);  // the call's voice is flowing on every side
  if (linphonecA && !linphonecA->InCall()) {
    notes.push_back("linphonec: its call did not start");
    linphonecA.reset();
  }
  BareWaker bareWaker;
  const auto threadsFrom = TakeThreadSamples(cli.Pid());
  const auto callFrom = std::chrono::steady_clock::now();
  const auto [call, peersCall] =
      Measure(cli.Pid(), {baresipPid(baresipA), pidOf(linphonecA)}, seconds);
  const auto threadsTo = TakeThreadSamples(cli.Pid());
  const double bareWakerPercent = bareWaker.Stop();
  const std::vector<ThreadFootprint> callThreads = ThreadFootprintsBetween(
      threadsFrom, threadsTo,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - callFrom).count());
  if (baresipA && !fs::exists(root / "baresip-a" / "stderr")) {
    notes.push_back("baresip: its call did not start");
  }
  linphonecA.reset();
  linphonecB.reset();
  baresipA.reset();
  baresipB.reset();
  soundServer.reset();
  cli.Send("hangup");
  cli.Send("sleep 500");
  cli.Send("quit");
  const int exitCode = cli.Wait(20s);
  if (exitCode != 0) return 1;

  // The same call with the microphone's processing on, in a dialer of its own.
  const auto processingData = root / "dialer-processing";
  fs::create_directories(processingData);
  std::ofstream(processingData / "settings.ini")
      << "[portal]\nHost=127.0.0.1:" << stage.PortalPort()
      << "\n[audio]\nEchoCancel=true\nNoiseSuppression=true\nAutoGain=true\n";
  std::optional<Footprint> processing;
  {
    ChildProcess processed(
        CORVANE_CLI_PATH,
        {"--data-dir", processingData.string(), "--audio",
         "file:" + microphone.string() + ":" + (root / "speaker-2.wav").string()},
        (root / "cli-processing.stderr").string());
    if (SignInAndCallEcho(processed)) {
      std::this_thread::sleep_for(2s);
      processing = Measure(processed.Pid(), {}, seconds).first;
    } else {
      notes.push_back("the call with processing on did not start");
    }
    processed.Send("hangup");
    processed.Send("quit");
    processed.Wait(20s);
  }
  stage.Stop();

  const auto input = ReadPcm16Wav(microphone);
  const auto output = ReadPcm16Wav(speaker);
  if (!input || !output) return 1;
  const Alignment echo = BestAlignment(Envelope(*input), Envelope(*output), 300);

  const auto peerValues = [](const std::vector<std::optional<Footprint>>& peers,
                             double Footprint::*field) {
    std::vector<std::optional<double>> values;
    for (const auto& f : peers)
      values.push_back(f ? std::optional<double>((*f).*field) : std::nullopt);
    return values;
  };
  // 0.3 of linphonec's, the peer with our codec; without it, that share of the 2.4 % it took in
  // earlier runs.
  const std::optional<double> callCpuTarget =
      peersCall[1] ? std::optional<double>(peersCall[1]->cpuPercent * 0.3) : 0.72;
  std::printf("corvane-cli beside baresip and linphonec, %d s windows\n", seconds);
  std::vector<Row> rows = {
      Compare("idle: CPU of one core", idle.cpuPercent,
              peerValues(peersIdle, &Footprint::cpuPercent), 2, " %", 0.1),
      Compare("idle: wake-ups per second", idle.wakeupsPerSecond,
              peerValues(peersIdle, &Footprint::wakeupsPerSecond), 1, "", 30),
      Compare("idle: RSS", idle.rssMiB, peerValues(peersIdle, &Footprint::rssMiB), 1, " MiB", 8),
      Compare("idle: private memory", idle.privateMiB,
              peerValues(peersIdle, &Footprint::privateMiB), 1, " MiB", std::nullopt),
      Compare("call with file audio: CPU of one core", call.cpuPercent,
              peerValues(peersCall, &Footprint::cpuPercent), 2, " %", callCpuTarget),
      Compare("call with file audio: wake-ups/s", call.wakeupsPerSecond,
              peerValues(peersCall, &Footprint::wakeupsPerSecond), 1, "", 30),
      Compare("call with file audio: RSS", call.rssMiB, peerValues(peersCall, &Footprint::rssMiB),
              1, " MiB", std::nullopt),
  };
  if (processing) {
    rows.push_back(Compare("call, processing on: CPU of one core", processing->cpuPercent, {}, 2,
                           " %", std::nullopt));
    rows.back().what =
        "call, processing on: CPU (+" + Figure(processing->cpuPercent - call.cpuPercent, 2) + " %)";
    rows.push_back(Compare("call, processing on: wake-ups/s", processing->wakeupsPerSecond, {}, 1,
                           "", std::nullopt));
  }
  Row signIn = Compare("sign-in, signin to Registered (median)", signIns[signIns.size() / 2], {}, 3,
                       " s", 0.25);
  signIn.ours = Figure(signIns.front(), 3) + "/" + Figure(signIns[signIns.size() / 2], 3) + "/" +
                Figure(signIns.back(), 3) + " s";
  signIn.what = "sign-in, 10 runs: min/median/max";
  rows.push_back(signIn);
  rows.push_back(
      Compare("echo round trip, mouth to ear", echo.lagWindows * 10.0, {}, 0, " ms", 280));
  Print(rows, notes);
  std::printf(
      "(baresip's call is PCMU between two baresip on 127.0.0.1, linphonec's G.729 with Annex B "
      "between two linphonec; ours is G.729 through the lab's echo number, processing off unless "
      "said; sign-in and round trip have no peer figure; envelope correlation of the echo %.3f)\n",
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
