/*
 * Starts a program with its standard input and output on pipes and lets a test talk to it line by
 * line. A reader thread cuts the output into lines and appends them to a shared list; WaitFor
 * walks that list with a position of its own, sleeping on a condition variable until more arrives.
 * One mutex guards the lines, the position and the end flag. The process id turns to -1 once the
 * child has been reaped, which keeps later signals from reaching a stranger.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stderrPath) {
  int in[2];
  int out[2];
  // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
  // input open and never see it end. The copies made by dup2 below do not inherit the flag.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!stderrPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copies now. If the parent kept out[1], the reader would never see the
  // end of the output.
  close(in[0]);
  close(out[1]);
  stdinFd_ = in[1];
  stdoutFd_ = out[0];
  if (rc != 0) {
    close(stdinFd_);
    close(stdoutFd_);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  // Applies to the whole test process: writing to a child that has ended then fails in Send
  // instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
  reader_ = std::thread([this] { ReadLoop(); });
}

ChildProcess::~ChildProcess() {
  // Killing comes before the join, because the reader returns only when the output pipe closes.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseInput();
  if (reader_.joinable()) reader_.join();
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

void ChildProcess::Send(const std::string& line) {
  const std::string text = line + "\n";
  size_t done = 0;
  while (stdinFd_ >= 0 && done < text.size()) {
    // A pipe may take only part of the text, so the rest is offered again.
    const ssize_t n = write(stdinFd_, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  if (stdinFd_ >= 0) {
    close(stdinFd_);
    stdinFd_ = -1;
  }
}

void ChildProcess::ReadLoop() {
  char buffer[4096];
  for (;;) {
    // Read without the lock, so waiting tests are not held up while the child is silent.
    const ssize_t n = read(stdoutFd_, buffer, sizeof buffer);
    std::lock_guard guard(lock_);
    if (n <= 0) {
      // Keeps a last line that had no newline.
      if (!partial_.empty()) lines_.push_back(partial_);
      ended_ = true;
      changed_.notify_all();
      return;
    }
    partial_.append(buffer, static_cast<size_t>(n));
    size_t newline;
    while ((newline = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, newline));
      partial_.erase(0, newline + 1);
    }
    changed_.notify_all();
  }
}

std::optional<std::string> ChildProcess::WaitFor(
    const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock guard(lock_);
  for (;;) {
    while (nextUnread_ < lines_.size()) {
      const std::string& line = lines_[nextUnread_++];
      // Runs with the lock held, so match must not call back into this object.
      if (match(line)) return line;
    }
    if (ended_) return std::nullopt;
    // Lines that came in just at the deadline still get one more pass.
    if (changed_.wait_until(guard, deadline) == std::cv_status::timeout &&
        nextUnread_ == lines_.size()) {
      return std::nullopt;
    }
  }
}

std::optional<std::string> ChildProcess::WaitForPrefix(const std::string& prefix,
                                                       std::chrono::milliseconds timeout) {
  return WaitFor([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, timeout);
}

void ChildProcess::Signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

std::vector<std::string> ChildProcess::AllLines() const {
  std::lock_guard guard(lock_);
  return lines_;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = wait4(pid_, &status, WNOHANG, &usage_);
    if (done == pid_) {
      // Reaped, so the destructor and Signal must leave this number alone.
      pid_ = -1;
      // Everything the child wrote is read before its end is reported.
      std::unique_lock guard(lock_);
      changed_.wait_until(guard, deadline, [this] { return ended_; });
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return -1;
}
