// End-to-end fixtures: a corvane-lab on free ports and console dialers against it, each test
// with its own lab, configuration and data folders under a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tests/e2e/child_process.h"
#include "tests/e2e/lab_launch.h"

using namespace std::chrono_literals;

class LabProcess {
 public:
  LabProcess(const std::filesystem::path& folder, const std::string& extraConfig);
  ~LabProcess();
  int Port(const std::string& name) const { return ports_.at(name); }
  // Runs one control command; the lines of its answer up to and including the closing "ok…"
  // or "error: …" line.
  std::vector<std::string> Command(const std::string& command);
  const std::filesystem::path& LogPath() const { return log_; }
  // Kills the lab at once (SIGKILL, as a crash would end it).
  void Kill();
  // Starts it again on the ports it had.
  void Restart();

 private:
  void Launch(const std::vector<std::string>& extraArgs);

  std::filesystem::path folder_;
  std::filesystem::path log_;
  std::unique_ptr<ChildProcess> process_;
  std::map<std::string, int> ports_;
};

class Dialer {
 public:
  // settings.ini names the lab's portal and SMS service, and no sound card; settingsIni, when
  // given, is written in its place.
  Dialer(const std::filesystem::path& dataFolder, const LabProcess& lab,
         const std::vector<std::string>& extraArgs = {},
         const std::optional<std::string>& settingsIni = std::nullopt);
  void Send(const std::string& line) { process_->Send(line); }
  void Signal(int number) { process_->Signal(number); }
  // Waits for the dialer to end; its exit status, or -1.
  int Wait() { return process_->Wait(10s); }
  // Waits for an event line that is exactly `line`.
  bool Expect(const std::string& line, std::chrono::milliseconds timeout = 10s);
  std::optional<std::string> ExpectPrefix(const std::string& prefix,
                                          std::chrono::milliseconds timeout = 10s);
  // Waits for "status TEXT"; the texts of the status lines before it (since the last wait), in
  // order, or nullopt. The console prints the status a pass sees, so a status shorter than a
  // pass on a busy machine may be passed over: a test checks the order of what it saw.
  std::optional<std::vector<std::string>> StatusesUntil(const std::string& text,
                                                        std::chrono::milliseconds timeout = 10s);
  // Reads and passes over every line until then: later waits see only what follows.
  void ReadUntil(std::chrono::steady_clock::time_point until);
  // Saves the account and signs in; true once "status Registered" arrives.
  bool SignIn(const std::string& user, const std::string& password, const std::string& callerId);
  int Quit();
  std::string Transcript() const;
  const std::filesystem::path& DataFolder() const { return folder_; }
  pid_t Pid() const { return process_->Pid(); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<ChildProcess> process_;
};

class EndToEnd : public ::testing::Test {
 protected:
  EndToEnd();
  ~EndToEnd() override;
  void StartLab(const std::string& extraConfig = "");
  std::unique_ptr<Dialer> StartDialer(const std::string& name,
                                      const std::vector<std::string>& extraArgs = {},
                                      const std::optional<std::string>& settingsIni = std::nullopt);

  std::filesystem::path root_;
  std::unique_ptr<LabProcess> lab_;
};
