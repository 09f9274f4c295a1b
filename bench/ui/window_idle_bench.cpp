// The desktop window at rest: a Xvfb display, a corvane-lab, and the main window signed in to
// it in this process; once it shows "Registered" the process's resident memory and the CPU
// time it uses over an idle stretch are reported.
//   bench_window_idle [SECONDS]      (default 20)
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/account_store.h"
#include "tests/e2e/lab_launch.h"
#include "ui/main_window.h"

namespace {

using namespace std::chrono_literals;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  char pattern[] = "/tmp/corvane-bench-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);

  ChildProcess xvfb("/usr/bin/Xvfb",
                    {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"},
                    (root / "xvfb.stderr").string());
  const auto display = xvfb.WaitFor([](const std::string&) { return true; }, 10s);
  if (!display) {
    std::fprintf(stderr, "bench_window_idle: Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", (":" + *display).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  std::ofstream(root / "lab.ini") << "[account ann]\npassword = pw1\ncallerid = 5551001\n"
                                     "balance = 100.00\n";
  std::optional<LaunchedLab> launched = LaunchLab(CORVANE_LAB_PATH, root);
  if (!launched) return 1;
  ChildProcess& lab = *launched->process;
  const int portal = launched->ports["portal"];
  const auto data = root / "dialer";
  std::filesystem::create_directories(data);
  std::ofstream(data / "settings.ini")
      << "[portal]\nHost=127.0.0.1:" << portal << "\n[audio]\nDevice=none\n";
  if (!SaveAccount(data, {"", "ann", "pw1", "5551001"})) return 1;

  int result = 1;
  {
    QApplication application(argc, argv);
    CCorvaneDlg1 window({data, SessionBackEndFactory(data, "")});
    if (window.OnInitDialog()) {
      window.show();
      const auto* status = window.findChild<QLabel*>("statusLine");
      if (QTest::qWaitFor([status] { return status->text() == "Registered"; }, 10000)) {
        QTest::qWait(1000);
        // The idle stretch runs the application's own event loop, as the real program does
        // (QTest::qWait would poll it every 10 ms).
        const double cpuBefore = CpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
        idle.exec();
        const double cpu = CpuSeconds() - cpuBefore;
        std::printf("main window registered and idle for %d s under Xvfb\n", seconds);
        std::printf("  resident memory   %.1f MiB\n", ResidentKiB() / 1024.0);
        std::printf("  CPU while idle    %.3f %% of one core\n", 100.0 * cpu / seconds);
        result = 0;
      }
      window.close();
    }
  }
  lab.Send("quit");
  lab.Wait(5s);
  std::filesystem::remove_all(root);
  return result;
}
