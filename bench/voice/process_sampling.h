// What a running process costs, read from /proc: CPU time and voluntary context switches
// (wake-ups) sampled at two moments, and its resident and private memory now.
//
// Threads: any; each call reads the files afresh and shares nothing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// The value after "name:" in a /proc status-style file, in its own unit; 0 when absent.
long long ProcField(const std::filesystem::path& file, const std::string& name);

struct ProcessSample {
  double cpuSeconds = 0;
  long long wakeups = 0;
  std::chrono::steady_clock::time_point at;
};
ProcessSample TakeSample(pid_t pid);

struct Footprint {
  double cpuPercent = 0;
  double wakeupsPerSecond = 0;
  double rssMiB = 0;
  double privateMiB = 0;
};
// The process's cost between two samples, with its memory as it stands now.
Footprint FootprintBetween(pid_t pid, const ProcessSample& from, const ProcessSample& to);

// One thread's time on a CPU, from /proc/PID/task/TID/schedstat (nanoseconds, steadier than
// the clock ticks of stat), and its voluntary context switches.
struct ThreadSample {
  pid_t tid = 0;
  std::string name;
  long long cpuNs = 0;
  long long wakeups = 0;
};
std::vector<ThreadSample> TakeThreadSamples(pid_t pid);

struct ThreadFootprint {
  std::string name;
  double cpuPercent = 0;
  double wakeupsPerSecond = 0;
};
// Each thread present at both samples, in the order of the later one, over seconds.
std::vector<ThreadFootprint> ThreadFootprintsBetween(const std::vector<ThreadSample>& from,
                                                     const std::vector<ThreadSample>& to,
                                                     double seconds);
