// CAudioThread: drives the microphone and the speaker for the audio engine.
//
// The recorder cuts what the microphone delivers into 10 ms frames, encodes them with G.729
// Annex A and hands them to the engine; the playback worker takes coded frames from the
// engine, decodes them and writes them to the speaker in blocks of up to 200 ms, at most four
// blocks at a time. Both devices are opened with the object, but they run only while a call
// carries voice (the media gate is open): between calls the microphone is stopped, the speaker
// paused and the playback worker sleeps on the gate.
//
//   gate opens -> microphone started, speaker resumed -> playback passes when there is work
//   gate idle  -> microphone stopped, speaker paused  -> worker sleeps until the gate opens
//
// A playback pass runs when the gate's Work signal wakes the worker: voice was queued, the
// speaker freed a block while voice waited for one, or a recorded buffer waits to be
// processed; and at the latest every kIdleLookMs, to see whether the gate has gone idle or a
// device was lost. Each decoded block is scaled by the engine's SpeakerVolume just before it
// is written. With a PlayoutClock the pass measures the backlog (the playback queue and what the
// speaker still holds) and drops or repeats the quietest 10 ms of a block when the clock asks.
//
// With a VoiceProcessor, the recorded buffers are not encoded on the device's callback thread:
// the callback only hands them to the worker, which passes the far end the speaker played
// (collected by a tap on the output) and then each 10 ms of the microphone through the
// processor before it encodes them. Without one, the callback encodes them itself. Where the
// devices read their clocks from the sound server (a buffer stamped with when it was recorded,
// an output that tells what played then), the far end goes to the processor through a
// FarEndAligner: just ahead of what was playing as each 10 ms was recorded, resampled onto the
// microphone's clock, so the echo stays at one delay however the two devices' clocks differ.
//
// Threads: the constructor starts the playback worker (the WThread body) and then the
// recorder starter (the WThread1 body), which opens the microphone and ends; from then on
// recorded buffers are handled on the device's callback thread, without allocating or
// waiting (with a processor, only handed to the worker). The output's tap runs on the
// speaker's playing thread and only copies and wakes. Devices that keep their own pace (the WAV
// files') are caught up where the work is anyway (audio_device.h): the speaker by the worker at
// each of its passes, and, without a processor, the microphone by the engine's outgoing side
// when the agent takes a bundle (CatchUpRecording), so the recorded buffers are then encoded on
// the agent's tick thread and neither device wakes for itself. The playback worker starts and stops
// the microphone and alone uses the processor. The destructor stops the playback worker, waits for
// the starter and closes both devices. A device lost during a call (see audio_device.h) is closed
// by the playback worker and opened again on the system's default device; the user is told "Audio
// device lost; using the default device" and the call goes on. Each of the two is replaced at most
// once a call, so a default device that fails too is not opened over and over. User-visible
// failures go to the message sink, from the worker that hit them; the sink must not block.
// Ownership: the engine, the back end, the gate and the playout clock are borrowed and must outlive
// the object; the object owns the devices, the codec objects, the processor, the buffers and the
// blocks.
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
#include "audio/far_end_aligner.h"
#include "audio/g729a.h"
#include "audio/media_gate.h"
#include "audio/paced_devices.h"
#include "audio/playout_clock.h"
#include "audio/voice_processing.h"
#include "foundation/wthread.h"

class CAudioThread final : public WThread,
                           public WThread1,
                           private AudioInputSink,
                           private PlaybackTap {
 public:
  using MessageSink = std::function<void(const std::string&)>;

  static constexpr int kPlaybackBlockCount = 4;
  static constexpr int kFramesPerPass = 20;
  static constexpr int kIdleLookMs = 250;

  // processor and playout may be null; playout is borrowed and must outlive the object.
  CAudioThread(CAudioRecordInterface& engine, AudioBackend& backend, MediaGate& gate,
               MessageSink showMessage, std::unique_ptr<VoiceProcessor> processor = nullptr,
               PlayoutClock* playout = nullptr);
  ~CAudioThread() override;

  bool IsActive() const { return active_.load(std::memory_order_acquire); }
  // From the engine's outgoing side, before it looks at the outgoing queue: a microphone that
  // can be caught up (audio_device.h) hands over, on the caller's thread, what it has recorded
  // by now, so it need not wake for it. Without a processor only (the worker processes what a
  // processor is given); never waits for the microphone's lock.
  void CatchUpRecording();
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
  void Played(const int16_t* samples, int count) override;
  // Encodes frames 10 ms slices of samples into recordedFrames and hands them to the engine.
  void EncodeAndWrite(const int16_t* samples, int frames, uint8_t* recordedFrames);
  // On the worker: the recorded buffers handed over, through the processor and the encoder.
  void ProcessRecorded();
  // Hands the processor the far end played, all but the newest keepSamples of it.
  void FeedFarEnd(int keepSamples);
  // Moves the far end the tap collected into the aligner.
  void AlignFarEnd();
  void DropRecorded();
  bool AnyBlockFree() const;
  int BacklogSamples() const;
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
  // Samples of the blocks written to the current speaker, and all it has played, silence too.
  int64_t samplesWritten_ = 0;
  std::atomic<int64_t> samplesPlayed_{0};
  int queuedAfterPass_ = 0;  // the playback queue's bytes as the last pass left it
  PlayoutClock* const playout_;
  bool voiceSeen_ = false;  // the call's first voice has reached the playback queue
  // Set by the worker when voice waits and every block is playing; the tap then wakes it as
  // soon as a block is free.
  std::atomic<bool> wantBlock_{false};

  // Processing: the recorded buffers the callback handed over with their byte counts, the far
  // end the tap collected, and the worker's own copies.
  const std::unique_ptr<VoiceProcessor> processor_;
  PointerRing<RecordBuffer, 4> recorded_;
  std::array<int, 2> recordedBytes_{};
  SampleRing<8192> playedFarEnd_;
  std::array<int16_t, 8192> farEnd_{};
  int farEndLength_ = 0;
  // The tap's samples read from the ring since the speaker opened, and those the ring had no
  // room for (counted by the tap).
  int64_t farEndTaken_ = 0;
  std::atomic<int64_t> farEndLost_{0};
  int64_t farEndLostSeen_ = 0;
  FarEndAligner aligner_;
  std::array<int16_t, FarEndAligner::kBlockSamples> alignedFarEnd_{};
  bool alignedThisCall_ = false;
  std::array<int16_t, kRecordBufferSamples> nearEnd_{};
  std::array<uint8_t, kRecordBufferSamples / kPcmFrameSamples * kCodedFrameBytes>
      processedFrames_{};
};
