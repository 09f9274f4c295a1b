// The lab under load: DIALERS console dialers registered at one corvane-lab, CALLERS of them in
// echo calls for SECONDS. Every registration must succeed and no call may drop; the exit status
// says whether they did. At each step of the count it prints what the lab and the dialers cost,
// so how both grow with the count can be read off:
//   bench_load [DIALERS] [CALLERS] [SECONDS]      (default 100, 50, 60)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/voice/process_sampling.h"
#include "tests/e2e/lab_launch.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// main subtracts the same 5 seconds, as a literal, from the call time, so the two have to change
// together.
constexpr auto kSampleWindow = 5s;

struct Costs {
  Footprint lab;
  double dialersCpuPercent = 0;  // all of them together
  double dialerRssMiB = 0;       // the mean of one
};

// Takes every first sample, sleeps once, then takes the second ones, so a hundred dialers cost one
// window rather than a hundred. from[i] belongs to dialers[i], so the list must not change in
// between.
Costs Measure(ChildProcess& lab, const std::vector<std::unique_ptr<ChildProcess>>& dialers) {
  const ProcessSample labFrom = TakeSample(lab.Pid());
  std::vector<ProcessSample> from;
  for (const auto& d : dialers) from.push_back(TakeSample(d->Pid()));
  std::this_thread::sleep_for(kSampleWindow);
  Costs c;
  c.lab = FootprintBetween(lab.Pid(), labFrom, TakeSample(lab.Pid()));
  for (size_t i = 0; i < dialers.size(); ++i) {
    const Footprint f = FootprintBetween(dialers[i]->Pid(), from[i], TakeSample(dialers[i]->Pid()));
    c.dialersCpuPercent += f.cpuPercent;
    // Adding each dialer's share gives the mean without a second pass: two dialers at 8 and 10 MiB
    // add 4 and 5, giving 9. An empty list never reaches the division.
    c.dialerRssMiB += f.rssMiB / static_cast<double>(dialers.size());
  }
  return c;
}

void PrintRow(const char* what, size_t count, const Costs& c) {
  std::printf("  %-22s %4zu   lab %6.1f %% CPU %7.1f MiB   dialers %6.1f %% CPU, %5.1f MiB each\n",
              what, count, c.lab.cpuPercent, c.lab.rssMiB, c.dialersCpuPercent, c.dialerRssMiB);
}

// The whole line has to match, and the timeout applies to this one wait, so waiting on several
// dialers in turn can take several timeouts.
bool WaitForLine(ChildProcess& p, const std::string& line, std::chrono::milliseconds timeout) {
  return p.WaitFor([&](const std::string& l) { return l == line; }, timeout).has_value();
}

}  // namespace

int main(int argc, char** argv) {
  const size_t dialerCount = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 100;
  // Callers index into dialers, so their number is capped: 20 dialers with the default 50 callers
  // gives 20.
  const size_t callerCount =
      std::min(dialerCount, argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 50);
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
  char pattern[] = "/tmp/corvane-load-XXXXXX";
  const fs::path root = mkdtemp(pattern);

  // The callers' microphone: a tone as long as the calls, or none without sox.
  const fs::path tone = root / "tone.wav";
  // The 10 extra seconds keep the tone from ending before the calls do. A failing sox does not
  // stop the run; the callers then start with audio "none".
  const bool haveTone = std::system(("sox -n -r 8000 -c 1 -b 16 " + tone.string() + " synth " +
                                     std::to_string(seconds + 10) + " sine 440 2>/dev/null")
                                        .c_str()) == 0;

  std::ofstream config(root / "lab.ini");
  config << "[lab]\nring_ms = 300\n";
  for (size_t i = 0; i < dialerCount; ++i) {
    config << "[account u" << i << "]\npassword = p" << i << "\ncallerid = " << 700000 + i
           << "\nbalance = 1000.00\n";
  }
  // config lives until main ends, so without this close the lab could read a file whose last
  // accounts are still in the stream's buffer.
  config.close();
  std::optional<LaunchedLab> launched = LaunchLab(CORVANE_LAB_PATH, root);
  if (!launched) return 1;
  ChildProcess& lab = *launched->process;
  const int portal = launched->ports["portal"];

  std::printf("%zu dialers at one lab, %zu of them in echo calls for %d s%s\n", dialerCount,
              callerCount, seconds, haveTone ? "" : " (no sox: the calls carry no voice)");
  std::vector<std::unique_ptr<ChildProcess>> dialers;
  bool allRegistered = true;
  // Steps are totals, not increments. For 60 dialers the totals are 10, 25, 50 and 60, the 100
  // being capped and the last entry skipped as already reached; for 200 all five are run.
  for (size_t step : {size_t{10}, size_t{25}, size_t{50}, size_t{100}, dialerCount}) {
    step = std::min(step, dialerCount);
    if (step <= dialers.size()) continue;
    const size_t firstNew = dialers.size();
    for (size_t i = firstNew; i < step; ++i) {
      const fs::path data = root / ("d" + std::to_string(i));
      fs::create_directories(data);
      std::ofstream(data / "settings.ini") << "[portal]\nHost=127.0.0.1:" << portal << "\n";
      // Only the first callerCount dialers get the tone, the same ones that dial below.
      const std::string audio = i < callerCount && haveTone ? "file:" + tone.string() + ":" +
                                                                  (data / "speaker.wav").string()
                                                            : "none";
      dialers.push_back(std::make_unique<ChildProcess>(
          CORVANE_CLI_PATH, std::vector<std::string>{"--data-dir", data.string(), "--audio", audio},
          (data / "stderr").string()));
      // Name, password and number must agree with the account written to lab.ini for the same i.
      dialers.back()->Send("account u" + std::to_string(i) + " p" + std::to_string(i) + " " +
                           std::to_string(700000 + i));
      dialers.back()->Send("signin");
    }
    // The whole batch has been told to sign in before the first wait, so its registrations
    // overlap. Each success adds 1.
    size_t registered = 0;
    for (size_t i = firstNew; i < dialers.size(); ++i) {
      registered += WaitForLine(*dialers[i], "status Registered", 30s);
    }
    // A failure is remembered for the exit status, but the run goes on and still prints its costs.
    if (registered != dialers.size() - firstNew) allRegistered = false;
    std::printf("  registered %zu of the %zu started\n", registered, dialers.size() - firstNew);
    std::fflush(stdout);
    PrintRow("registered and idle", dialers.size(), Measure(lab, dialers));
  }

  // All callers dial before any is waited for, so the calls are set up side by side.
  for (size_t i = 0; i < callerCount; ++i) dialers[i]->Send("dial 9000");
  size_t connected = 0;
  for (size_t i = 0; i < callerCount; ++i)
    connected += WaitForLine(*dialers[i], "status Connected", 30s);
  // Measure fills the last 5 seconds: for 60 this sleeps 55. Below 5 it sleeps 0 and the calls
  // still last the full window.
  std::this_thread::sleep_for(std::chrono::seconds(std::max(0, seconds - 5)));
  // The count is that of the callers, but the dialers' CPU and mean memory cover every dialer,
  // including those left idle.
  PrintRow("in echo calls", callerCount, Measure(lab, dialers));
  // A call that dropped has reported its end before the hang-up.
  size_t dropped = 0;
  for (size_t i = 0; i < callerCount; ++i) {
    const auto lines = dialers[i]->AllLines();
    // Tests for the prefix at the line's start; a dialer counts once however many such lines it
    // printed.
    dropped += std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("finished ", 0) == 0; });
  }
  std::printf("  calls connected %zu of %zu, dropped %zu\n", connected, callerCount, dropped);

  // All dialers are told to quit before the first wait, so they shut down together. The lab goes
  // after them, so that it is still there while they leave, and the folder they write to goes
  // last.
  for (const auto& d : dialers) d->Send("quit");
  for (const auto& d : dialers) d->Wait(10s);
  lab.Send("quit");
  lab.Wait(5s);
  fs::remove_all(root);
  const bool passed = allRegistered && connected == callerCount && dropped == 0;
  std::printf("  %s\n", passed ? "every registration succeeded and no call dropped"
                               : "MISSED: a registration failed or a call dropped");
  return passed ? 0 : 1;
}
