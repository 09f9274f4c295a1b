#include "foundation/signal_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> writeFd{-1};
std::atomic<int> signalsSeen{0};

extern "C" void OnSignal(int number) {
  if (signalsSeen.fetch_add(1) > 0) _exit(128 + number);
  const char byte = static_cast<char>(number);
  const int fd = writeFd.load();
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
}

}  // namespace

SignalBridge::SignalBridge(Calls interrupted) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_ = fds[0];
  writeFd.store(fds[1]);
  signalsSeen.store(0);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART a system call the signal interrupts fails with EINTR instead of waiting
  // on, so the console thread comes back to its loop and sees the signal.
  action.sa_flags = interrupted == Calls::kRestart ? SA_RESTART : 0;
  installed_ = true;
  for (int i = 0; i < 3; ++i) {
    if (sigaction(kSignals[i], &action, &previous_[i]) != 0) installed_ = false;
  }
}

SignalBridge::~SignalBridge() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  const int fd = writeFd.exchange(-1);
  if (fd >= 0) close(fd);
  if (readFd_ >= 0) close(readFd_);
}

bool SignalBridge::Raised() const {
  // The handler counts a signal before it writes the pipe, so the count alone answers.
  return readFd_ >= 0 && signalsSeen.load() > 0;
}
