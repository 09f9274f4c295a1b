// WakeSignal: wakes one waiting thread when there is work for it, from any thread, real-time
// callbacks included.
//
// Notify bumps a counter and wakes the waiter, if one sleeps, with one futex call: it takes no
// lock and never waits. The waiter reads Seen before it looks for work and then sleeps in
// WaitChanged until the counter has moved on from that value or the time is up, so a Notify
// that comes between the look and the sleep is not lost.
//
// Threads: Notify from any thread; Seen and WaitChanged from the one waiting thread.
#pragma once

#include <atomic>
#include <cstdint>

class WakeSignal {
 public:
  void Notify();
  uint32_t Seen() const { return count_.load(std::memory_order_acquire); }
  // Sleeps until the counter differs from seen, at most timeoutMs.
  void WaitChanged(uint32_t seen, int timeoutMs);

 private:
  std::atomic<uint32_t> count_{0};
  std::atomic<bool> sleeping_{false};
};
