/*
 * Builds the stage in order of dependence: folder, display, lab, then the settings that need the
 * lab's portal port. A step that fails returns early with ready_ still false, and the destructor
 * releases whatever was made by then.
 */
#include "bench/ui/window_bench_stage.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "store/account_store.h"

using namespace std::chrono_literals;

WindowBenchStage::WindowBenchStage(const char* name) {
  char pattern[] = "/tmp/corvane-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::fprintf(stderr, "%s: no folder for the benchmark\n", name);
    return;
  }
  root_ = pattern;
  data_ = root_ / "dialer";

  xvfb_ = std::make_unique<ChildProcess>(
      "/usr/bin/Xvfb",
      std::vector<std::string>{"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"},
      (root_ / "xvfb.stderr").string());
  // Xvfb picks a free display and prints its number, so any output will do: 99 gives DISPLAY
  // ":99". QApplication reads both variables when constructed, so the stage must come first.
  const auto display = xvfb_->WaitFor([](const std::string&) { return true; }, 10s);
  if (!display) {
    std::fprintf(stderr, "%s: Xvfb did not start\n", name);
    return;
  }
  setenv("DISPLAY", (":" + *display).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  std::ofstream(root_ / "lab.ini") << "[account ann]\npassword = pw1\ncallerid = 5551001\n"
                                      "balance = 100.00\n";
  lab_ = LaunchLab(CORVANE_LAB_PATH, root_);
  if (!lab_) return;
  std::filesystem::create_directories(data_);
  std::ofstream(data_ / "settings.ini")
      << "[portal]\nHost=127.0.0.1:" << lab_->ports["portal"] << "\n[audio]\nDevice=none\n";
  ready_ = SaveAccount(data_, {"", "ann", "pw1", "5551001"}).ok;
}

WindowBenchStage::~WindowBenchStage() {
  if (lab_) {
    lab_->process->Send("quit");
    lab_->process->Wait(5s);
  }
  xvfb_.reset();
  // Last, since the processes' files lie in it; root_ is empty if mkdtemp failed.
  if (!root_.empty()) std::filesystem::remove_all(root_);
}
