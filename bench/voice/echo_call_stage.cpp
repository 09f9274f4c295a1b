/*
 * Writes the settings of both sides around one launch: the lab's account file must exist before
 * the lab starts, and the dialer's settings can only be written afterwards, because the portal
 * port comes from the running lab. StartDialer uses the paths Start stored, so Start has to come
 * first.
 */
#include "bench/voice/echo_call_stage.h"

#include <chrono>
#include <fstream>

bool EchoCallStage::Start(const std::filesystem::path& root, const std::string& extraSettings) {
  root_ = root;
  std::ofstream(root / "lab.ini") << "[lab]\nring_ms = 300\n[account ann]\npassword = pw1\n"
                                     "callerid = 5551001\nbalance = 100.00\n";
  lab_ = LaunchLab(CORVANE_LAB_PATH, root);
  if (!lab_) return false;
  data_ = root / "dialer";
  std::filesystem::create_directories(data_);
  std::ofstream(data_ / "settings.ini")
      << "[portal]\nHost=127.0.0.1:" << lab_->ports["portal"] << "\n"
      << extraSettings;
  return true;
}

std::unique_ptr<ChildProcess> EchoCallStage::StartDialer(
    const std::vector<std::string>& arguments) const {
  std::vector<std::string> all{"--data-dir", data_.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return std::make_unique<ChildProcess>(CORVANE_CLI_PATH, all, (root_ / "cli.stderr").string());
}

void EchoCallStage::Stop() {
  // Covers a Start that failed and a second Stop, such as the destructor's after an explicit one.
  if (!lab_) return;
  lab_->process->Send("quit");
  lab_->process->Wait(std::chrono::seconds(5));
  lab_.reset();
}
