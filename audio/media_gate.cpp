#include "audio/media_gate.h"

MediaGate::MediaGate(const MonotonicClock& clock, int idleMs) : clock_(clock), idleMs_(idleMs) {}

void MediaGate::Touch() {
  lastTouchMs_.store(clock_.NowMs());
  if (open_.load()) return;
  {
    std::lock_guard lock(lock_);
    open_.store(true);
  }
  changed_.notify_all();
}

bool MediaGate::WaitUntilOpen(const std::function<bool()>& stopRequested) {
  std::unique_lock lock(lock_);
  changed_.wait(lock, [&] { return open_.load() || stopRequested(); });
  return open_.load() && !stopRequested();
}

bool MediaGate::CloseIfIdle() {
  if (!QuietFor(clock_.NowMs())) return false;
  open_.store(false);
  // A Touch between the look at its time and the close either saw the gate open and left it
  // to us, or saw it closed and opened it again: look once more, so neither is lost.
  if (!QuietFor(clock_.NowMs())) {
    open_.store(true);
    return false;
  }
  return true;
}

void MediaGate::Interrupt() {
  { std::lock_guard lock(lock_); }
  changed_.notify_all();
  work_.Notify();
}
