/*
 * Turns the kernel's running counters under /proc into rates by subtraction. A caller takes one
 * sample, waits, takes another and hands both to the matching Between function, which divides the
 * growth by the time passed. The process pair carries its own timestamps, while the thread pair is
 * told the seconds.
 */
#include "bench/voice/process_sampling.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

long long ProcField(const fs::path& file, const std::string& name) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // Matching at position 0 only keeps voluntary_ctxt_switches from finding the
    // nonvoluntary_ctxt_switches line. atoll skips the blanks after the colon and stops at a unit
    // such as kB.
    if (line.rfind(name + ":", 0) == 0) return std::atoll(line.c_str() + name.size() + 1);
  }
  return 0;
}

ProcessSample TakeSample(pid_t pid) {
  ProcessSample s;
  s.at = std::chrono::steady_clock::now();
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name, which ends with the last ')': state is field 3, utime 14.
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return s;
  std::istringstream rest(text.substr(nameEnd + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  // The split begins at field 3, so field n sits at index n - 3: utime (14) at 11, stime (15) at
  // 12. At 100 ticks a second, 250 ticks make 2.5 seconds.
  if (fields.size() > 12) {
    const double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    s.cpuSeconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    // A process's own status file counts the switches of its main thread alone, hence the sum over
    // its tasks.
    s.wakeups += ProcField(task.path() / "status", "voluntary_ctxt_switches");
  }
  return s;
}

Footprint FootprintBetween(pid_t pid, const ProcessSample& from, const ProcessSample& to) {
  const double seconds = std::chrono::duration<double>(to.at - from.at).count();
  const std::string proc = "/proc/" + std::to_string(pid);
  Footprint f;
  f.cpuPercent = 100.0 * (to.cpuSeconds - from.cpuSeconds) / seconds;
  f.wakeupsPerSecond = static_cast<double>(to.wakeups - from.wakeups) / seconds;
  f.rssMiB = static_cast<double>(ProcField(proc + "/status", "VmRSS")) / 1024.0;
  f.privateMiB = static_cast<double>(ProcField(proc + "/smaps_rollup", "Private_Clean") +
                                     ProcField(proc + "/smaps_rollup", "Private_Dirty")) /
                 1024.0;
  return f;
}

std::vector<ThreadSample> TakeThreadSamples(pid_t pid) {
  std::vector<ThreadSample> samples;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    ThreadSample t;
    t.tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
    std::ifstream(task.path() / "comm") >> t.name;
    std::ifstream(task.path() / "schedstat") >> t.cpuNs;
    t.wakeups = ProcField(task.path() / "status", "voluntary_ctxt_switches");
    samples.push_back(t);
  }
  return samples;
}

std::vector<ThreadFootprint> ThreadFootprintsBetween(const std::vector<ThreadSample>& from,
                                                     const std::vector<ThreadSample>& to,
                                                     double seconds) {
  std::vector<ThreadFootprint> figures;
  for (const ThreadSample& later : to) {
    for (const ThreadSample& earlier : from) {
      // Threads pair up by tid, since names can repeat; one seen in a single sample yields no
      // figure. A thread that ran 30,000,000 ns more over 2 seconds comes out at 1.5 per cent.
      if (earlier.tid != later.tid) continue;
      figures.push_back({later.name,
                         100.0 * static_cast<double>(later.cpuNs - earlier.cpuNs) / 1e9 / seconds,
                         static_cast<double>(later.wakeups - earlier.wakeups) / seconds});
    }
  }
  return figures;
}
