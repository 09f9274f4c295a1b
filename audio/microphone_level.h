// MicrophoneLevel: how loud a microphone is, for a level meter.
//
// It opens the input of the back end it is given, records while it lives and keeps the loudest
// sample that came in; TakePeak hands that out and starts over. A back end without an input
// leaves it silent (Recording is false).
//
// Threads: made, read and destroyed on one thread; the device's callback only raises the peak,
// without allocating or waiting. Ownership: owns its back end, its input and their buffers.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "audio/audio_device.h"

class MicrophoneLevel final : private AudioInputSink {
 public:
  explicit MicrophoneLevel(std::unique_ptr<AudioBackend> backend);
  ~MicrophoneLevel() override;
  MicrophoneLevel(const MicrophoneLevel&) = delete;
  MicrophoneLevel& operator=(const MicrophoneLevel&) = delete;

  bool Recording() const { return input_ != nullptr; }
  // The loudest sample since the last call, 0 to 32768.
  int TakePeak() { return peak_.exchange(0, std::memory_order_acq_rel); }

 private:
  void OnRecorded(AudioInput& input, RecordBuffer& buffer, int recordedBytes) override;

  // Declared in this order so the input closes before its buffers and its back end go.
  std::unique_ptr<AudioBackend> backend_;
  std::array<RecordBuffer, 2> buffers_{};
  std::atomic<int> peak_{0};
  std::unique_ptr<AudioInput> input_;
};
