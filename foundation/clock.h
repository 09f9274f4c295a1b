// MonotonicClock: the millisecond clock that due times and session times are taken from.
//
// SteadyClock reads the process's monotonic clock; tests hand in a ManualClock instead, so
// that times in messages and deadlines are reproducible.
//
// Threads: NowMs may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual int64_t NowMs() const = 0;
};

class SteadyClock final : public MonotonicClock {
 public:
  int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

// A clock that also counts the time the machine was suspended (CLOCK_BOOTTIME), so a resume
// shows as a jump; the steady clock stands still while the machine sleeps.
class BootClock final : public MonotonicClock {
 public:
  int64_t NowMs() const override {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }
};

class ManualClock final : public MonotonicClock {
 public:
  explicit ManualClock(int64_t startMs = 0) : now_(startMs) {}
  int64_t NowMs() const override { return now_.load(); }
  void Set(int64_t ms) { now_.store(ms); }
  void Advance(int64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<int64_t> now_;
};
