// A child process with pipes on its standard input and output, for end-to-end tests.
//
// Lines the child prints are collected by a reader thread; tests wait for a line that
// matches, with a deadline, so nothing depends on how fast the machine is.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
 public:
  // Starts program with args; stderr goes to stderrPath when given, else is inherited.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::string& stderrPath = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Send(const std::string& line);
  void CloseInput();
  // Sends the signal to the child while it runs.
  void Signal(int number);

  // The first line from the next unread one on that satisfies match; nullopt on timeout.
  // Lines before the match are consumed.
  std::optional<std::string> WaitFor(const std::function<bool(const std::string&)>& match,
                                     std::chrono::milliseconds timeout);
  std::optional<std::string> WaitForPrefix(const std::string& prefix,
                                           std::chrono::milliseconds timeout);
  std::vector<std::string> AllLines() const;

  // Waits for the child to end and for the last of its output to be read; its exit code, or
  // -1 when it had to be killed.
  int Wait(std::chrono::milliseconds timeout);
  // The child's process id while it runs, -1 once it has been waited for.
  pid_t Pid() const { return pid_; }
  // The CPU time and peak memory of the child, once Wait has seen it end.
  const rusage& Usage() const { return usage_; }

 private:
  void ReadLoop();

  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  std::thread reader_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  size_t nextUnread_ = 0;
  bool ended_ = false;
  std::string partial_;
  rusage usage_{};
};
