// AudioEngineSymbian: the meeting point of the audio thread and the dialer agent.
//
// It holds the two queues of coded voice (voice_queues.h): the recorder fills the outgoing
// queue and the agent takes bundles from it; the agent merges received payloads into the
// playback queue and the playback worker drains it. Start creates the audio thread on the
// back end given at construction; until then the agent-facing operations do nothing. Stop
// ends the audio thread and closes the devices; the destructor does the same. Voice moving for
// a call (a bundle taken, a payload queued) opens the media gate; a second after the last of
// it the audio thread lets the devices rest until the next call.
// Voice processing (echo cancellation, noise suppression, gain) is off until
// SetVoiceProcessing turns it on; the playout follows the clocks (playout_clock.h) and Playout
// reports how.
// The speaker volume (0 to 100 per cent, full at first) scales what the playback worker
// plays; it is one atomic value, set from any thread and read by the worker without waiting.
//
// TakeOutgoingVoice and OutgoingVoiceDueInMs first catch up a microphone that keeps its own pace
// (CAudioThread::CatchUpRecording), so the bundle holds what has been recorded by now.
//
// Threads: Start, Stop and ReplaceBackend from the owner's thread; the agent-facing operations from
// the agent's threads; the CAudioRecordInterface operations from the audio thread and the device
// callbacks. The message sink receives the user-visible failures ("Error: Cannot init audio
// recorder !!!", "Error: Cannot init audio player !!!") on an audio thread; it must not block.
// Ownership: the engine owns the back end and the audio thread; the clock is borrowed and
// must outlive the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/audio_device.h"
#include "audio/audio_record_interface.h"
#include "audio/media_gate.h"
#include "audio/playout_clock.h"
#include "audio/voice_processing.h"
#include "audio/voice_queues.h"
#include "foundation/clock.h"
#include "foundation/voice_engine.h"

class CAudioThread;

class AudioEngineSymbian final : public CAudioRecordInterface, public VoiceEngine {
 public:
  using MessageSink = std::function<void(const std::string&)>;

  // How long after the last voice of a call the devices go on running.
  static constexpr int kMediaIdleMs = 1000;

  // Takes its clock base from a steady clock of its own.
  AudioEngineSymbian(std::unique_ptr<AudioBackend> backend, MessageSink showMessage);
  AudioEngineSymbian(std::unique_ptr<AudioBackend> backend, MessageSink showMessage,
                     const MonotonicClock& clock);
  ~AudioEngineSymbian() override;
  AudioEngineSymbian(const AudioEngineSymbian&) = delete;
  AudioEngineSymbian& operator=(const AudioEngineSymbian&) = delete;

  // Starts the audio thread once and empties the queues; later calls do nothing.
  void Start();
  // Ends the audio thread and closes the devices; the queues stay usable but nothing feeds
  // or drains them any more.
  void Stop();
  bool IsStarted() const { return started_; }
  // Closes the devices, takes the new back end and, when started, opens its devices; the
  // queues and a call's voice go on.
  void ReplaceBackend(std::unique_ptr<AudioBackend> backend);

  void WriteRecorded(const uint8_t* data, int length) override;
  void ReportStatus(const char* text) override;
  int ReadPlayback(uint8_t* dest, int maxBytes) override;
  int PlaybackLength() override;
  int SpeakerVolume() override;

  bool TakeOutgoingVoice(FixedBuffer& out) override;
  int64_t OutgoingVoiceDueInMs() override;
  void PutIncomingVoice(const FixedBuffer& blocks) override;
  void SetBundleSize(int bytes) override;
  void ResetVoiceQueues() override;
  uint32_t ElapsedMicros() override;
  PlayoutReport Playout() override { return playout_.Report(); }

  // percent is brought into 0 to 100; the next block played takes it.
  void SetSpeakerVolume(int percent);
  // Taken by the audio thread that Start or ReplaceBackend creates next; before Start, then.
  void SetVoiceProcessing(const VoiceProcessingOptions& options) { processing_ = options; }

  const VoiceQueues& Queues() const { return queues_; }

 private:
  std::unique_ptr<CAudioThread> MakeAudioThread();

  SteadyClock steadyClock_;
  const MonotonicClock& clock_;
  const int64_t clockBaseMs_;
  std::unique_ptr<AudioBackend> backend_;
  const MessageSink showMessage_;
  VoiceQueues queues_;
  MediaGate mediaGate_;
  std::atomic<int> speakerVolume_;
  VoiceProcessingOptions processing_;
  PlayoutClock playout_;
  bool started_ = false;
  std::unique_ptr<CAudioThread> audioThread_;
};
