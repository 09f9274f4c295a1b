// The sound device layer: what the audio thread needs of a microphone and a speaker.
//
// Both directions carry 8 kHz mono 16-bit PCM. An AudioInput is handed RecordBuffers (100 ms
// each); it fills them in turn and gives each filled buffer back to its AudioInputSink, on the
// device's own callback thread, where the sink handles it and hands it in again. It records
// between Start and Stop and may be started again. An AudioOutput takes PlaybackBlocks of up
// to 200 ms, plays them in the order written, and tells whether a block is still playing;
// once it is not, the block may be filled again. It plays from the moment it opens; Pause
// stops it and lets go of the blocks not played yet, Resume starts it again (a block written
// while it is paused waits for Resume).
//
// An owner that wakes often anyway may call CatchUp on its own thread: a device that keeps its
// pace on a thread of its own (the WAV files' paced devices) then does there what has fallen due
// by now (the input hands over the buffers it has filled, the output plays), and its own thread
// need not wake for it; a sound card's device does nothing.
//
// A PlaybackTap set on an output sees every sample the speaker plays, silence included, as it
// plays it; SamplesTaken counts the samples of written blocks the output has played or let go,
// so the writer can tell how much it still holds.
//
// Devices that read their clocks from a sound server say when things happened: an input stamps
// each buffer with the time its last sample was recorded, and an output tells which of the samples
// its tap has seen was playing at such a time. Both use the back end's one monotonic clock, so the
// microphone's and the speaker's positions can be set side by side even when the two devices run
// on clocks of their own.
//
// An AudioBackend opens inputs and outputs: a sound card, WAV files paced in real time, or
// none (see audio_backends.h). A device can be lost while it runs (a headset unplugged): Lost
// then says so, and the owner closes it, asks the back end to FallBackToDefault and opens
// another.
//
// Threads: OpenInput and OpenOutput may be called from different threads. AddBuffer is called
// by one thread at a time: the opener before Start, then the sink from inside its callback.
// Write, IsPlaying, Pause, Resume, CatchUp and the outputs' Lost are called by one thread; an
// input's CatchUp by one thread at a time; an input's Lost
// by one thread at a time. Ownership: the caller owns the
// buffers and blocks and keeps them alive until the input or output that holds them is
// destroyed; destroying an input stops it, and no callback runs once its destructor has
// returned.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

constexpr int kVoiceSampleRate = 8000;
constexpr int kRecordBufferSamples = 800;
constexpr int kRecordBufferBytes = kRecordBufferSamples * 2;
constexpr int kPlaybackBlockSamples = 1600;

struct RecordBuffer {
  std::array<int16_t, kRecordBufferSamples> samples{};
  // When the last sample was recorded, in microseconds of the back end's clock; -1 when the
  // input cannot tell.
  int64_t recordedAtUs = -1;
};

struct PlaybackBlock {
  std::array<int16_t, kPlaybackBlockSamples> samples{};
  int sampleCount = 0;
  // Set by the output while it holds the block; cleared once the block has been played.
  std::atomic<bool> playing{false};
};

class AudioInput;

class AudioInputSink {
 public:
  virtual ~AudioInputSink() = default;
  // A filled buffer with recordedBytes of samples, on the device's callback thread. The buffer
  // stays with the sink until it is handed in again with input.AddBuffer.
  virtual void OnRecorded(AudioInput& input, RecordBuffer& buffer, int recordedBytes) = 0;
};

class AudioInput {
 public:
  virtual ~AudioInput() = default;
  // Queues an empty buffer for recording; false when the device cannot take it.
  virtual bool AddBuffer(RecordBuffer& buffer) = 0;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // The text of the last failure, zero-terminated; stays valid while the input lives.
  virtual const char* ErrorText() const = 0;
  // True once the device has gone away; it records nothing more.
  virtual bool Lost() { return false; }
  // While it records: the buffers filled by now are handed to the sink on the caller's thread
  // (not from inside the sink's callback).
  virtual void CatchUp() {}
};

class PlaybackTap {
 public:
  virtual ~PlaybackTap() = default;
  // On the output's playing thread, count samples about to be played; must only copy.
  virtual void Played(const int16_t* samples, int count) = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Queues a block of block.sampleCount samples behind the ones written before.
  virtual bool Write(PlaybackBlock& block) = 0;
  // Stops playing (the device rests) and lets go of every block still queued.
  virtual void Pause() = 0;
  // Plays again after Pause; the blocks written from now on.
  virtual void Resume() = 0;
  // What is due by now is played on the caller's thread, the writer's.
  virtual void CatchUp() {}
  bool IsPlaying(const PlaybackBlock& block) const {
    return block.playing.load(std::memory_order_acquire);
  }
  // True once the device has gone away; the blocks it held may never finish playing.
  virtual bool Lost() { return false; }
  // Samples of written blocks played or let go so far; -1 when the output does not count them.
  virtual int64_t SamplesTaken() const { return -1; }
  // Which of the samples the tap has seen (counted from 0, fractional) was playing at atUs of the
  // back end's clock (see RecordBuffer); -1 when the output cannot tell. From any thread.
  virtual double PlayingAt(int64_t /*atUs*/) const { return -1; }
  // The tap, or null for none; it may be set while the output plays and must outlive it.
  void SetTap(PlaybackTap* tap) { tap_.store(tap, std::memory_order_release); }

 protected:
  // Whether a tap saw them.
  bool TapPlayed(const int16_t* samples, int count) {
    PlaybackTap* tap = tap_.load(std::memory_order_acquire);
    if (tap != nullptr) tap->Played(samples, count);
    return tap != nullptr;
  }

 private:
  std::atomic<PlaybackTap*> tap_{nullptr};
};

enum class InputOpenStatus { kOpened, kNoDevice, kRefused };

struct InputOpenResult {
  InputOpenStatus status = InputOpenStatus::kNoDevice;
  std::unique_ptr<AudioInput> input;
  std::string errorText;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual InputOpenResult OpenInput(AudioInputSink& sink) = 0;
  // The speaker, or null when it cannot be opened.
  virtual std::unique_ptr<AudioOutput> OpenOutput() = 0;
  // A device it opened was lost: what is opened from now on is the system's default device.
  virtual void FallBackToDefault() {}
};
