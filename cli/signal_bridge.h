// SignalBridge: turns SIGINT, SIGTERM and SIGHUP into a readable pipe, so the console loop can
// wait for a signal beside standard input and end the dialer as "quit" does.
//
//   signal ─▶ handler ─▶ one byte into the pipe ─▶ Fd() readable ─▶ the loop ends the dialer
//   second signal ─▶ handler ─▶ _exit(128 + signal)
//
// The first signal only writes the pipe; a second one ends the process at once, for a user
// who will not wait for the sign-off. The handler is async-signal-safe (write, _exit). Calls
// it interrupts are not restarted: they fail with EINTR, so a call that would wait on cannot
// keep the console thread from its loop.
//
// Threads: construct on the main thread before the other threads start; Fd and Raised from
// the console thread. One bridge per process; it restores the old handlers when destroyed.
#pragma once

#include <signal.h>

class SignalBridge {
 public:
  SignalBridge();
  ~SignalBridge();
  SignalBridge(const SignalBridge&) = delete;
  SignalBridge& operator=(const SignalBridge&) = delete;

  // False when the pipe or a handler could not be set up.
  bool Installed() const { return installed_; }
  // Readable once a signal has come.
  int Fd() const { return readFd_; }
  // True once a signal has come.
  bool Raised() const;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[3]{};
  int readFd_ = -1;
  bool installed_ = false;
};
