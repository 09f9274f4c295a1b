// MediaGate: tells the audio threads whether a call carries voice, so that they and the sound
// devices can rest between calls.
//
// The engine calls Touch whenever voice moves for a call (a bundle is taken for sending, a
// received payload is queued). The first Touch after a quiet spell opens the gate and wakes
// the thread waiting in WaitUntilOpen; that thread closes the gate with CloseIfIdle once no
// voice has moved for the idle time.
//
// Work wakes the thread that drains the queues when there is something for it (voice queued, a
// recorded buffer to process, a block free for voice that waits); Interrupt wakes it too.
//
// Threads: Touch from any thread; it reads the clock and stores a time, and takes the lock
// only when it opens the gate, so it may be called on a real-time path. WaitUntilOpen and
// CloseIfIdle from one audio thread; Interrupt from any thread. Ownership: the clock is
// borrowed and must outlive the gate.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "audio/wake_signal.h"
#include "foundation/clock.h"

class MediaGate {
 public:
  MediaGate(const MonotonicClock& clock, int idleMs);

  void Touch();
  bool IsOpen() const { return open_.load(); }
  // Sleeps until the gate opens or stopRequested() holds (looked at again after Interrupt);
  // true when the gate is open.
  bool WaitUntilOpen(const std::function<bool()>& stopRequested);
  // Closes the gate when no voice has moved for the idle time; true when it closed.
  bool CloseIfIdle();
  // Wakes WaitUntilOpen and a wait on Work so that they look at their stop condition again.
  void Interrupt();
  WakeSignal& Work() { return work_; }

 private:
  bool QuietFor(int64_t nowMs) const { return nowMs - lastTouchMs_.load() >= idleMs_; }

  const MonotonicClock& clock_;
  const int64_t idleMs_;
  std::atomic<int64_t> lastTouchMs_{0};
  std::atomic<bool> open_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  WakeSignal work_;
};
