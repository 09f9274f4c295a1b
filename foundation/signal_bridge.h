// SignalBridge: turns SIGINT, SIGTERM and SIGHUP into a readable pipe, so a front end's event
// loop can wait for a signal beside its other sources and end the session as its quit does:
// the console polls Fd() beside standard input, the window watches it with a socket notifier.
//
//   signal ─▶ handler ─▶ one byte into the pipe ─▶ Fd() readable ─▶ the loop ends the session
//   second signal ─▶ handler ─▶ _exit(128 + signal)
//
// The first signal only writes the pipe; a second one ends the process at once, for a user
// who will not wait for the sign-off. The handler is async-signal-safe (write, _exit).
// kInterrupt leaves the calls it interrupts unrestarted: they fail with EINTR, so a read that
// would wait on cannot keep the console thread from its loop. kRestart restarts them, for a
// process whose libraries (the window's toolkit, the sound server's client) wait in calls of
// their own on many threads.
//
// Threads: construct on the main thread before the other threads start; Fd and Raised from
// the front end's thread. One bridge per process; it restores the old handlers when destroyed.
#pragma once

#include <signal.h>

class SignalBridge {
 public:
  enum class Calls { kInterrupt, kRestart };
  explicit SignalBridge(Calls interrupted = Calls::kInterrupt);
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
