// The desktop window over a long call log: a Xvfb display, a corvane-lab, and the main window
// signed in to it in this process with RECORDS valid records in callLog.txt. Reported: the
// process's resident memory once it is registered, how long one more record takes to append
// (once the log written for the bench is on disk),
// how long the number box's drop-down takes to open and how many numbers it offers, and how
// long the call-log dialog takes from the click to its first drawing.
//   bench_call_log_window [RECORDS]      (default 520000, some 100 MB)
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ui/window_bench_stage.h"
#include "store/call_log_store.h"
#include "store/data_folder.h"
#include "ui/desktop_dialer.h"
#include "ui/main_window.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A log of calls to 2,000 numbers, one every 37 s, some unanswered.
void WriteCallLog(const std::filesystem::path& file, long records) {
  std::ofstream out(file, std::ios::binary);
  std::string block;
  for (long i = 0; i < records; ++i) {
    const std::time_t at = 1700000000 + i * 37;
    std::tm local{};
    localtime_r(&at, &local);
    const long seconds = (i * 7919) % 4000;
    char duration[16] = "";
    if (i % 5 != 0)
      std::snprintf(duration, sizeof duration, "%02ld:%02ld", seconds / 60, seconds % 60);
    block += EncodeCallLogRecord(
        {"", "0171" + std::to_string(100000 + (i * 7) % 2000), FormatCallLogTime(local), duration});
    if (block.size() >= (1 << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block;
}

void SyncToDisk(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) std::perror(file.c_str());
  if (fd >= 0) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 520000;
  WindowBenchStage stage("bench_call_log_window");
  if (!stage.Ready()) return 1;
  const std::filesystem::path& data = stage.Data();
  WriteCallLog(data / kCallLogFileName, records);

  int result = 1;
  {
    QApplication application(argc, argv);
    DesktopDialer dialer({data, SessionBackEndFactory(data, "")});
    if (dialer.Open()) {
      CCorvaneDlg1& window = *dialer.Window();
      window.show();
      const auto* status = window.findChild<QLabel*>("statusLine");
      if (QTest::qWaitFor([status] { return status->text() == "Registered"; }, 20000)) {
        QTest::qWait(1000);
        std::printf("main window registered under Xvfb with %ld records in callLog.txt (%.1f MB)\n",
                    records, std::filesystem::file_size(data / kCallLogFileName) / 1e6);
        std::printf("  resident memory          %.1f MiB\n", ResidentKiB() / 1024.0);

        // The append flushes its own record to disk; the 100 MB written above must already be
        // there, or the append's flush would time theirs.
        SyncToDisk(data / kCallLogFileName);
        auto start = Clock::now();
        const bool appended =
            AppendCallLog(data, {"", "01710001", "2027-01-02.05:00:00", "00:42"}).ok;
        std::printf("  one more record appended %.2f ms%s\n", MillisecondsSince(start),
                    appended ? "" : " (failed)");

        auto* numberBox = window.findChild<QComboBox*>("numberBox");
        start = Clock::now();
        numberBox->showPopup();
        QApplication::processEvents();
        std::printf("  number drop-down opened  %.1f ms, %d numbers\n", MillisecondsSince(start),
                    numberBox->count());
        numberBox->hidePopup();

        double dialogMs = -1;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
          QWidget* dialog = QApplication::activeModalWidget();
          if (dialog == nullptr || !dialog->isVisible()) return;
          dialog->repaint();
          dialogMs = MillisecondsSince(start);
          watch.stop();
          dialog->close();
        });
        watch.start(0);
        start = Clock::now();
        window.findChild<QAbstractButton*>("callLogButton")->click();
        std::printf("  call-log dialog opened   %.1f ms\n", dialogMs);
        std::printf("  resident memory after    %.1f MiB\n", ResidentKiB() / 1024.0);
        result = dialogMs >= 0 ? 0 : 1;
      }
      window.close();
    }
  }
  return result;
}
