// Device pieces that need no sound card: the lock-free hand-over rings the real-time side uses,
// and an input and an output that keep the pace of a real device.
//
// PacedInput delivers the samples its source gives, one 100 ms buffer as each 100 ms ends, then
// silence; every Start begins again at the first sample. PacedOutput consumes written blocks at
// 8000 samples per second and hands every sample it plays to an optional writer, so a block
// finishes playing when a real device would finish it. A gap while no block waits is played,
// and handed to the writer, as silence, so the writer sees the timeline of a real speaker
// while the output plays; a pause adds nothing to it. Both keep their pace from the steady
// clock.
//
// Each runs a pacing thread of its own that sleeps on a PaceTimer until the device has work
// that is due: the input until its next buffer ends, the output until the block playing ends
// (a block written to an idle output starts at once, on the writer's thread). An owner that
// looks at the device often may instead call CatchUp on its own thread: the input then hands
// over the buffers that have ended by now, the output plays what is due by now, and the pacing
// thread sleeps on, woken only once the owner has not looked for kCatchUpGraceMs past the
// device's next due time, when it keeps the pace alone again until the owner looks once more.
// So a device whose owner wakes anyway costs no wake-ups of its own, and one whose owner does
// not look keeps the pace as it always did.
//
// Threads: see audio_device.h; CatchUp from the owner's thread. The pacing thread is started by
// Start (input) or by the constructor (output) and joined by Stop or the destructor. The sink's
// callback, the writer, the tap and the pause callback run on the pacing thread or on the
// thread of a CatchUp, Write or Pause, one at a time (each device's one lock). Ownership: the
// devices own their threads and timers; buffers and blocks belong to the caller.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_device.h"

// Single-producer single-consumer ring of pointers; neither side waits or allocates.
template <typename T, uint32_t Capacity>
class PointerRing {
 public:
  bool Push(T* item) {
    const uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
    items_[tail % Capacity] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // The oldest item, or null when empty; consumer side.
  T* Front() const {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return items_[head % Capacity];
  }
  void Pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  std::array<T*, Capacity> items_{};
  std::atomic<uint32_t> head_{0};
  std::atomic<uint32_t> tail_{0};
};

// Single-producer single-consumer ring of samples; neither side waits or allocates. What does
// not fit when written is left out.
template <uint32_t Capacity>
class SampleRing {
 public:
  // Producer side: copies as many of the count samples as fit; returns how many.
  int Write(const int16_t* samples, int count) {
    const uint32_t tail = tail_.load(std::memory_order_relaxed);
    const uint32_t room = Capacity - (tail - head_.load(std::memory_order_acquire));
    const uint32_t n = std::min<uint32_t>(room, static_cast<uint32_t>(std::max(count, 0)));
    for (uint32_t i = 0; i < n; ++i) samples_[(tail + i) % Capacity] = samples[i];
    tail_.store(tail + n, std::memory_order_release);
    return static_cast<int>(n);
  }
  // Consumer side: moves up to count samples to dest; returns how many.
  int Read(int16_t* dest, int count) {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    const uint32_t held = tail_.load(std::memory_order_acquire) - head;
    const uint32_t n = std::min<uint32_t>(held, static_cast<uint32_t>(std::max(count, 0)));
    for (uint32_t i = 0; i < n; ++i) dest[i] = samples_[(head + i) % Capacity];
    head_.store(head + n, std::memory_order_release);
    return static_cast<int>(n);
  }

 private:
  std::array<int16_t, Capacity> samples_{};
  std::atomic<uint32_t> head_{0};
  std::atomic<uint32_t> tail_{0};
};

// Queue of playback blocks between the writer and the device's playing side.
class BlockPlayer {
 public:
  // Writer side: marks the block as playing and queues it; false when the queue is full.
  bool Enqueue(PlaybackBlock& block);
  // Playing side: copies up to count queued samples to dest and returns how many; a block
  // whose samples have all been taken stops playing.
  int Pull(int16_t* dest, int count);
  // Playing side, or any thread while the playing side is known to be stopped: lets go of
  // every queued block unplayed.
  void Discard();
  // Playing side: the samples still to play of the block at the front; -1 when none is queued.
  int FrontRemaining() const;
  // Any thread: samples of queued blocks played or let go so far.
  int64_t Taken() const { return taken_.load(std::memory_order_acquire); }

 private:
  PointerRing<PlaybackBlock, 8> blocks_;
  int offset_ = 0;
  std::atomic<int64_t> taken_{0};
};

// A timer one thread sleeps on, which any thread may set without waking it (a timerfd).
class PaceTimer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  PaceTimer();
  ~PaceTimer();
  PaceTimer(const PaceTimer&) = delete;
  PaceTimer& operator=(const PaceTimer&) = delete;

  // Any thread: the sleeper wakes at when (at once when it has passed); Disarm: never.
  void ArmAt(TimePoint when);
  void Disarm();
  // The sleeping thread: returns once the time armed has come, or on a signal; the caller
  // looks at what is due and sleeps again.
  void Sleep();

 private:
  int fd_ = -1;
};

// How long past a device's next due time its pacing thread waits for the owner's CatchUp.
inline constexpr int kCatchUpGraceMs = 500;

// Turns interleaved samples of any rate and channel count into 8 kHz mono: channels are
// averaged, other rates are resampled by linear interpolation.
std::vector<int16_t> ToVoiceFormat(const int16_t* interleaved, int64_t frames, int channels,
                                   int sampleRate);

class PacedInput final : public AudioInput {
 public:
  using SampleSource = std::function<std::vector<int16_t>()>;
  // source gives the samples; it is asked at every Start, and what it gave is let go at Stop,
  // so the samples take memory only while the input records.
  PacedInput(AudioInputSink& sink, SampleSource source);
  ~PacedInput() override;

  bool AddBuffer(RecordBuffer& buffer) override;
  bool Start() override;
  // Must not be called from inside the sink's callback.
  void Stop() override;
  void CatchUp() override;
  const char* ErrorText() const override { return errorText_; }

 private:
  using Clock = std::chrono::steady_clock;
  void Run();
  // Under lock_: hands over every buffer that has ended by now.
  void DeliverDue(Clock::time_point now);
  void ArmAt(Clock::time_point when);

  AudioInputSink& sink_;
  const SampleSource source_;
  std::vector<int16_t> samples_;
  size_t position_ = 0;
  PointerRing<RecordBuffer, 4> buffers_;
  char errorText_[64] = "";

  std::mutex lock_;
  bool stopping_ = false;
  bool running_ = false;
  bool caughtUp_ = false;        // the owner looked since the pacing thread last kept the pace
  Clock::time_point due_{};      // when the buffer being recorded ends
  Clock::time_point armedAt_{};  // what the timer is set to
  PaceTimer timer_;
  std::thread pacer_;
};

class PacedOutput final : public AudioOutput {
 public:
  using SampleWriter = std::function<void(const int16_t* samples, int count)>;
  // onPause runs once each time the output stops for a pause; it may be empty.
  explicit PacedOutput(SampleWriter writer, std::function<void()> onPause = nullptr);
  ~PacedOutput() override;

  bool Write(PlaybackBlock& block) override;
  void Pause() override;
  void Resume() override;
  void CatchUp() override;
  int64_t SamplesTaken() const override { return player_.Taken(); }

 private:
  using Clock = std::chrono::steady_clock;
  void Run();
  // Under lock_: plays, and hands to the tap and the writer, every sample due by now.
  void PlayUntil(Clock::time_point now);
  // Under lock_: sets the timer to the end of the block playing, later by the grace after a
  // CatchUp; no time while no block waits (a Write plays on from its own thread).
  void Rearm();

  SampleWriter writer_;
  std::function<void()> onPause_;
  BlockPlayer player_;
  std::mutex lock_;
  bool stopping_ = false;
  bool paused_ = false;
  bool caughtUp_ = false;
  Clock::time_point runStart_;  // the start of the present run, from the opening or a Resume
  int64_t played_ = 0;          // samples of the present run played, silence too
  Clock::time_point armedAt_{};
  PaceTimer timer_;
  std::thread pacer_;
};
