// WindowBenchStage: what a benchmark of the desktop window stands on. A Xvfb display of its own
// (DISPLAY and the xcb platform set for this process), a corvane-lab with the account "ann",
// and a data folder whose settings.ini points at the lab's portal with audio "none" and whose
// stored account is ann's, all under a fresh folder in /tmp. The benchmark then writes what
// else it needs into Data() and makes the window in its own process.
//
// Threads: the benchmark's main thread. Ownership: owns the display, the lab and the folder;
// the destructor asks the lab to quit and removes the folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "tests/e2e/child_process.h"
#include "tests/e2e/lab_launch.h"

class WindowBenchStage {
 public:
  // name: the benchmark's name, for its messages on stderr.
  explicit WindowBenchStage(const char* name);
  ~WindowBenchStage();
  WindowBenchStage(const WindowBenchStage&) = delete;
  WindowBenchStage& operator=(const WindowBenchStage&) = delete;

  // Whether the display, the lab and the data folder are all in place.
  bool Ready() const { return ready_; }
  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& Data() const { return data_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path data_;
  std::unique_ptr<ChildProcess> xvfb_;
  std::optional<LaunchedLab> lab_;
  bool ready_ = false;
};
