// CAudioThread: drives the microphone and the speaker for the audio engine.
//
// The recorder cuts what the microphone delivers into 10 ms frames, encodes them with G.729
// Annex A and hands them to the engine; the playback worker takes coded frames from the
// engine, decodes them and writes them to the speaker in blocks of up to 200 ms, at most four
// blocks at a time. Both devices are opened with the object, but they run only while a call
// carries voice (the media gate is open): between calls the microphone is stopped, the speaker
// paused and the playback worker sleeps on the gate.
//
//   gate opens -> microphone started, speaker resumed -> 10 ms playback passes
//   gate idle  -> microphone stopped, speaker paused  -> worker sleeps until the gate opens
//
// Each decoded block is scaled by the engine's SpeakerVolume just before it is written.
//
// Threads: the constructor starts the playback worker (the WThread body) and then the
// recorder starter (the WThread1 body), which opens the microphone and ends; from then on
// recorded buffers are handled on the device's callback thread, without allocating or
// waiting. The playback worker starts and stops the microphone. The destructor stops the
// playback worker, waits for the starter and closes both devices. A device lost during a call (see
// audio_device.h) is closed by the playback worker and opened again on the system's default
// device; the user is told "Audio device lost; using the default device" and the call goes on.
// Each of the two is replaced at most once a call, so a default device that fails too is not
// opened over and over.
// User-visible failures go to the
// message sink, from the worker that hit them; the sink must not block. Ownership: the engine, the
// back end and the gate are borrowed and must outlive the object; the object owns the devices, the
// codec objects, the buffers and the blocks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <mutex>

#include "audio/audio_device.h"
#include "audio/audio_record_interface.h"
#include "audio/g729a.h"
#include "audio/media_gate.h"
#include "foundation/wthread.h"

class CAudioThread final : public WThread, public WThread1, private AudioInputSink {
 public:
  using MessageSink = std::function<void(const std::string&)>;

  static constexpr int kPlaybackBlockCount = 4;
  static constexpr int kFramesPerPass = 20;

  CAudioThread(CAudioRecordInterface& engine, AudioBackend& backend, MediaGate& gate,
               MessageSink showMessage);
  ~CAudioThread() override;

  bool IsActive() const { return active_.load(std::memory_order_acquire); }
  bool RecorderFailed() const { return recorderFailed_.load(std::memory_order_acquire); }

 protected:
  // The playback worker: opens the speaker, then, whenever the gate is open, moves frames and
  // runs the microphone, until asked to stop; without a speaker it runs the microphone alone.
  void ThreadMain(const WThread::StopFlag* stopFlag) override;
  // The recorder starter: creates the encoder, opens the microphone (started at once when the
  // gate is open), and ends.
  void ThreadMain(const WThread1::StopFlag* stopFlag) override;
  void WakeForStop() override { gate_.Interrupt(); }

 private:
  void OnRecorded(AudioInput& input, RecordBuffer& buffer, int recordedBytes) override;
  void Tell(const char* text);
  bool OpenMicrophone();
  void PlaybackPass();
  // Between passes: a lost microphone or speaker is replaced by the default device.
  void ReplaceLostDevices();
  // Start or stop the microphone and the speaker with the gate.
  void WakeDevices();
  void RestDevices();
  // Under microphoneLock_.
  void StartMicrophone();

  CAudioRecordInterface& engine_;
  AudioBackend& backend_;
  MediaGate& gate_;
  const MessageSink showMessage_;

  // Guards input_ and whether it runs, between the starter and the playback worker.
  std::mutex microphoneLock_;
  bool microphoneRunning_ = false;

  std::atomic<bool> active_{false};
  std::atomic<bool> recorderFailed_{false};

  // Recording side: the starter sets these up, then only the device's callback uses them
  // (input_ itself under microphoneLock_).
  G729aEncoder* encoder_ = nullptr;
  std::unique_ptr<AudioInput> input_;
  std::array<RecordBuffer, 2> recordBuffers_{};
  std::array<uint8_t, kRecordBufferSamples / kPcmFrameSamples * kCodedFrameBytes> recordedFrames_{};

  // Playback side: the playback worker's alone.
  G729aDecoder* decoder_ = nullptr;
  std::unique_ptr<AudioOutput> output_;
  std::array<PlaybackBlock, kPlaybackBlockCount> playbackBlocks_{};
  std::array<uint8_t, kFramesPerPass * kCodedFrameBytes> playbackFrames_{};
  // Whether the microphone or the speaker has been replaced since the gate last opened.
  bool inputReplaced_ = false;
  bool outputReplaced_ = false;
};
