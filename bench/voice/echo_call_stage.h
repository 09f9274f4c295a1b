// The stage the console's echo-call benchmarks stand on: corvane-lab in a folder of its own with
// the one account "ann" (password pw1, caller id 5551001, balance 100.00), a data folder for the
// dialer whose settings.ini names the lab's portal, and the console dialer started on it.
//
// Threads: one. Ownership: owns the lab's process; Stop (or the destructor) ends it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/lab_launch.h"

class EchoCallStage {
 public:
  ~EchoCallStage() { Stop(); }

  // Starts the lab in root and writes root/dialer/settings.ini (extraSettings after its portal
  // section); false when the lab did not announce itself.
  bool Start(const std::filesystem::path& root, const std::string& extraSettings = "");
  // corvane-cli on the dialer's folder with these further arguments; its standard error goes
  // to root/cli.stderr.
  std::unique_ptr<ChildProcess> StartDialer(const std::vector<std::string>& arguments) const;
  const std::filesystem::path& Data() const { return data_; }
  int PortalPort() const { return lab_->ports.at("portal"); }
  void Stop();

 private:
  std::filesystem::path root_;
  std::filesystem::path data_;
  std::optional<LaunchedLab> lab_;
};
