// Device pieces that need no sound card: the lock-free hand-over rings the real-time side uses,
// and an input and an output that keep the pace of a real device on a thread of their own.
//
// PacedInput delivers the samples its source gives, one 100 ms buffer every 100 ms, then
// silence; every Start begins again at the first sample. PacedOutput consumes written blocks at
// 8000 samples per second and hands every sample it plays to an optional writer, so a block
// finishes playing when a real device would finish it. A gap while no block waits is played,
// and handed to the writer, as silence, so the writer sees the timeline of a real speaker
// while the output plays; a pause adds nothing to it. Both keep their pace from the steady
// clock and sleep in between: the output wakes when the block playing ends or a block is
// written to an idle output, and a paused output sleeps until it is resumed.
//
// Threads: see audio_device.h; each paced device runs one pacing thread of its own, started by
// Start (input) or by the constructor (output) and joined by Stop or the destructor. The writer
// and the pause callback run on the pacing thread. Ownership: the devices own their threads;
// buffers and blocks belong to the caller.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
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
  const char* ErrorText() const override { return errorText_; }

 private:
  void Run();

  AudioInputSink& sink_;
  const SampleSource source_;
  std::vector<int16_t> samples_;
  size_t position_ = 0;
  PointerRing<RecordBuffer, 4> buffers_;
  char errorText_[64] = "";

  std::mutex stopLock_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
  std::thread pacer_;
};

class PacedOutput final : public AudioOutput {
 public:
  using SampleWriter = std::function<void(const int16_t* samples, int count)>;
  // onPause runs once each time the output has stopped for a pause; it may be empty.
  explicit PacedOutput(SampleWriter writer, std::function<void()> onPause = nullptr);
  ~PacedOutput() override;

  bool Write(PlaybackBlock& block) override;
  void Pause() override;
  void Resume() override;
  int64_t SamplesTaken() const override { return player_.Taken(); }

 private:
  void Run();
  // Plays in real time until a pause or the stop; false on the stop.
  bool PlayUntilPaused();

  SampleWriter writer_;
  std::function<void()> onPause_;
  BlockPlayer player_;
  std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool stopping_ = false;
  bool paused_ = false;
  bool written_ = false;   // a block came since the pacer last looked
  bool starving_ = false;  // the pacer waits for a block, and Write wakes it
  std::thread pacer_;
};
