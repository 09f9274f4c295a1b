// The echo call measured: corvane-cli calls corvane-lab's echo number with speech as its
// microphone (WAV files paced in real time) for a set time, then reports
//   - the round trip of the speech, found by lining up the microphone's and the speaker's
//     10 ms envelopes, next to the delay the design itself implies;
//   - the console dialer's CPU time and peak memory over the whole run.
//   bench_echo_call [SECONDS]      (default 30)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/voice/echo_call_stage.h"
#include "tests/e2e/speech_signal.h"

namespace {

using namespace std::chrono_literals;

bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// The design's own delay for one sample: a 200 ms bundle is gathered from 100 ms record
// buffers and played as one 200 ms block, so every sample waits the bundle's length; on top
// come the waits for the 50 ms tick, a 50 ms poller pass each way, the lab's 20 ms relay
// tick and the 10 ms playback pass.
constexpr int kBundleMs = 200;
constexpr int kWaitsMaxMs = 50 + 50 + 20 + 50 + 10;

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  char pattern[] = "/tmp/corvane-bench-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);
  const auto spoken = root / "spoken.wav", microphone = root / "microphone.wav",
             speaker = root / "speaker.wav";
  const int repeats = seconds / 5;
  if (!Run("espeak-ng -w " + spoken.string() +
           " 'The quick brown fox jumps over the lazy dog.' 2>/dev/null && sox " + spoken.string() +
           " -r 8000 -c 1 -b 16 " + microphone.string() + " pad 4 1 repeat " +
           std::to_string(repeats))) {
    std::fprintf(stderr, "bench_echo_call: espeak-ng and sox are needed\n");
    return 1;
  }

  EchoCallStage stage;
  if (!stage.Start(root)) return 1;
  const std::unique_ptr<ChildProcess> dialer =
      stage.StartDialer({"--audio", "file:" + microphone.string() + ":" + speaker.string()});
  ChildProcess& cli = *dialer;
  cli.Send("account ann pw1 5551001");
  cli.Send("signin");
  if (!cli.WaitFor([](const std::string& l) { return l == "status Registered"; }, 10s)) return 1;
  cli.Send("dial 9000");
  if (!cli.WaitFor([](const std::string& l) { return l == "status Connected"; }, 10s)) return 1;
  cli.Send("sleep " + std::to_string(seconds * 1000));
  cli.Send("hangup");
  cli.Send("sleep 500");
  cli.Send("quit");
  const int exitCode = cli.Wait(std::chrono::seconds(seconds + 20));
  stage.Stop();
  if (exitCode != 0) return 1;

  const auto input = ReadPcm16Wav(microphone);
  const auto output = ReadPcm16Wav(speaker);
  if (!input || !output) return 1;
  const Alignment echo = BestAlignment(Envelope(*input), Envelope(*output), 300);
  const rusage& usage = cli.Usage();
  const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("echo call of %d s through corvane-lab\n", seconds);
  std::printf("  round trip measured     %4d ms (envelope correlation %.3f)\n",
              echo.lagWindows * 10, echo.correlation);
  std::printf(
      "  round trip by design    %4d ms to %d ms (bundle %d ms + tick, pass and relay waits)\n",
      kBundleMs, kBundleMs + kWaitsMaxMs, kBundleMs);
  std::printf("  corvane-cli CPU time    %.2f s (%.1f %% of one core)\n", cpu,
              100.0 * cpu / (seconds + 3));
  std::printf("  corvane-cli peak memory %ld KiB\n", usage.ru_maxrss);
  std::filesystem::remove_all(root);
  return 0;
}
