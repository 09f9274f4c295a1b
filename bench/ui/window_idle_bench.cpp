// The desktop window at rest: a Xvfb display, a corvane-lab, and the main window signed in to
// it in this process; once it shows "Registered" the process's resident memory, the CPU time
// and the wake-ups (voluntary context switches, all threads) it uses over an idle stretch are
// reported, beside Twinkle (Debian's twinkle, a Qt SIP softphone, on the same display with a
// profile that registers nowhere) measured over the same stretch.
//
// Both processes are sampled by a thread of the benchmark's own at the same two moments, and
// that thread is left out of the window's figures: neither process pays for being measured,
// and the window's loop is told to stop only after the last sample. The window at rest wakes
// for a few things of its own periods (the keep-alive every 30 s, the session watch's look 20 s
// after it) and Twinkle about once a second and every 10 s, so the stretch is a whole number of
// 30 s periods by default: a shorter one holds one of the window's wake-ups or none, and its
// figure says more about where the stretch fell than about the window.
//   bench_window_idle [SECONDS]      (default 60)
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/ui/window_bench_stage.h"
#include "bench/voice/process_sampling.h"
#include "ui/desktop_dialer.h"
#include "ui/main_window.h"

namespace {

using namespace std::chrono_literals;

// A process's CPU time (nanoseconds, from each thread's schedstat) and wake-ups, all threads.
struct Totals {
  long long cpuNs = 0;
  long long wakeups = 0;
};

Totals TotalsOf(const std::vector<ThreadSample>& threads) {
  Totals totals;
  for (const ThreadSample& thread : threads) {
    totals.cpuNs += thread.cpuNs;
    totals.wakeups += thread.wakeups;
  }
  return totals;
}

// Every thread of pid but the one with the id left out.
std::vector<ThreadSample> ThreadsWithout(pid_t pid, pid_t leftOut) {
  std::vector<ThreadSample> threads = TakeThreadSamples(pid);
  std::erase_if(threads, [leftOut](const ThreadSample& thread) { return thread.tid == leftOut; });
  return threads;
}

// Both processes' threads at the start and the end of the stretch, sampled by one thread of
// this process that is itself left out.
struct Stretch {
  std::vector<ThreadSample> windowBefore, windowAfter, peerBefore, peerAfter;
  double seconds = 0;
};

double ResidentMiB(pid_t pid) {
  return static_cast<double>(ProcField("/proc/" + std::to_string(pid) + "/status", "VmRSS")) /
         1024.0;
}

// Twinkle with a profile of its own under root that registers nowhere; null when it is not
// installed.
std::unique_ptr<ChildProcess> StartTwinkle(const std::filesystem::path& root) {
  if (!std::filesystem::exists("/usr/bin/twinkle")) return nullptr;
  const auto home = root / "twinkle-home";
  std::filesystem::create_directories(home / ".twinkle");
  std::ofstream(home / ".twinkle" / "bench.cfg")
      << "user_name=bench\nuser_domain=127.0.0.1\nregister_at_startup=no\n";
  return std::make_unique<ChildProcess>(
      "/usr/bin/env",
      std::vector<std::string>{"HOME=" + home.string(), "/usr/bin/twinkle", "-f", "bench"},
      (root / "twinkle.stderr").string());
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  WindowBenchStage stage("bench_window_idle");
  if (!stage.Ready()) return 1;
  const std::filesystem::path& root = stage.Root();
  const std::filesystem::path& data = stage.Data();

  int result = 1;
  {
    QApplication application(argc, argv);
    DesktopDialer dialer({data, SessionBackEndFactory(data, "")});
    if (dialer.Open()) {
      CCorvaneDlg1& window = *dialer.Window();
      window.show();
      const auto* status = window.findChild<QLabel*>("statusLine");
      if (QTest::qWaitFor([status] { return status->text() == "Registered"; }, 10000)) {
        std::unique_ptr<ChildProcess> twinkle = StartTwinkle(root);
        // Both settle: Twinkle starts its threads, the window its first idle passes.
        QTest::qWait(twinkle ? 5000 : 1000);
        const pid_t self = getpid();
        const pid_t peer = twinkle ? twinkle->Pid() : 0;
        // The idle stretch runs the application's own event loop, as the real program does
        // (QTest::qWait would poll it every 10 ms).
        QEventLoop idle;
        Stretch stretch;
        std::thread sampler([&] {
          const pid_t me = gettid();
          // The loop is entered before the stretch begins.
          std::this_thread::sleep_for(200ms);
          const auto sample = [&](std::vector<ThreadSample>& window,
                                  std::vector<ThreadSample>& other) {
            window = ThreadsWithout(self, me);
            if (peer != 0) other = TakeThreadSamples(peer);
          };
          sample(stretch.windowBefore, stretch.peerBefore);
          const auto started = std::chrono::steady_clock::now();
          std::this_thread::sleep_for(std::chrono::seconds(seconds));
          sample(stretch.windowAfter, stretch.peerAfter);
          stretch.seconds =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
          QMetaObject::invokeMethod(&idle, &QEventLoop::quit, Qt::QueuedConnection);
        });
        idle.exec();
        sampler.join();
        const double elapsed = stretch.seconds;
        const Totals windowBefore = TotalsOf(stretch.windowBefore);
        const Totals windowAfter = TotalsOf(stretch.windowAfter);
        const Totals peerBefore = TotalsOf(stretch.peerBefore);
        const Totals peerAfter = TotalsOf(stretch.peerAfter);
        const std::vector<ThreadSample>& threadsBefore = stretch.windowBefore;
        const std::vector<ThreadSample>& threadsAfter = stretch.windowAfter;
        const auto cpuPercent = [elapsed](const Totals& from, const Totals& to) {
          return 100.0 * static_cast<double>(to.cpuNs - from.cpuNs) / 1e9 / elapsed;
        };
        const auto wakeups = [elapsed](const Totals& from, const Totals& to) {
          return static_cast<double>(to.wakeups - from.wakeups) / elapsed;
        };
        const double windowCpu = cpuPercent(windowBefore, windowAfter);
        const double peerCpu = cpuPercent(peerBefore, peerAfter);
        std::printf("main window registered and idle for %d s under Xvfb, beside %s\n", seconds,
                    twinkle ? "Twinkle (idle, no registration)" : "no Twinkle (not installed)");
        std::printf("%-22s %-14s %-14s %s\n", "measure", "corvane", "twinkle", "target");
        std::printf(
            "%-22s %-14.1f %-14s %s\n", "wake-ups per second", wakeups(windowBefore, windowAfter),
            twinkle ? std::to_string(wakeups(peerBefore, peerAfter)).substr(0, 6).c_str() : "-",
            "corvane <= 1");
        std::printf("%-22s %-14.4f %-14s %s\n", "CPU, % of one core", windowCpu,
                    twinkle ? std::to_string(peerCpu).substr(0, 6).c_str() : "-",
                    "corvane <= 3 x twinkle");
        if (twinkle && peerCpu > 0) {
          std::printf("%-22s %-14.1f\n", "CPU ratio", windowCpu / peerCpu);
        }
        std::printf("%-22s %-14.1f %-14s\n", "resident memory, MiB", ResidentMiB(self),
                    twinkle ? std::to_string(ResidentMiB(peer)).substr(0, 6).c_str() : "-");
        std::printf("corvane's threads (wake-ups per second, CPU %%):\n");
        for (const ThreadFootprint& thread :
             ThreadFootprintsBetween(threadsBefore, threadsAfter, elapsed)) {
          if (thread.wakeupsPerSecond < 0.05 && thread.cpuPercent < 0.0005) continue;
          std::printf("  %-20s %8.2f %10.4f\n", thread.name.c_str(), thread.wakeupsPerSecond,
                      thread.cpuPercent);
        }
        if (twinkle) {
          twinkle->Signal(SIGTERM);
          twinkle->Wait(5s);
        }
        result = 0;
      }
      window.close();
    }
  }
  return result;
}
