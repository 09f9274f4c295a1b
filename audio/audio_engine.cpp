#include "audio/audio_engine.h"

#include <algorithm>

#include "audio/audio_thread.h"
#include "audio/speaker_volume.h"
#include "foundation/core_log.h"

// steadyClock_ is passed on before it is constructed, which works because it is declared first: it
// is ready when clockBaseMs_ reads the time.
AudioEngineSymbian::AudioEngineSymbian(std::unique_ptr<AudioBackend> backend,
                                       MessageSink showMessage)
    : AudioEngineSymbian(std::move(backend), std::move(showMessage), steadyClock_) {}

AudioEngineSymbian::AudioEngineSymbian(std::unique_ptr<AudioBackend> backend,
                                       MessageSink showMessage, const MonotonicClock& clock)
    : clock_(clock),
      clockBaseMs_(clock.NowMs()),
      backend_(std::move(backend)),
      showMessage_(std::move(showMessage)),
      mediaGate_(clock, kMediaIdleMs),
      speakerVolume_(kFullSpeakerVolume) {}

AudioEngineSymbian::~AudioEngineSymbian() {
  Stop();
}

void AudioEngineSymbian::Start() {
  if (started_) return;
  audioThread_ = MakeAudioThread();
  started_ = true;
  ResetVoiceQueues();
}

void AudioEngineSymbian::Stop() {
  audioThread_.reset();
}

void AudioEngineSymbian::ReplaceBackend(std::unique_ptr<AudioBackend> backend) {
  const bool running = audioThread_ != nullptr;
  audioThread_.reset();
  backend_ = std::move(backend);
  if (running) audioThread_ = MakeAudioThread();
}

std::unique_ptr<CAudioThread> AudioEngineSymbian::MakeAudioThread() {
  return std::make_unique<CAudioThread>(*this, *backend_, mediaGate_, showMessage_,
                                        MakeVoiceProcessor(processing_), &playout_);
}

void AudioEngineSymbian::WriteRecorded(const uint8_t* data, int length) {
  queues_.WriteRecorded(data, length);
}

void AudioEngineSymbian::ReportStatus(const char* text) {
  CORVANE_LOG(kAudio, kInfo, "audio engine: %s", text);
}

int AudioEngineSymbian::ReadPlayback(uint8_t* dest, int maxBytes) {
  return queues_.ReadPlayback(dest, maxBytes);
}

int AudioEngineSymbian::PlaybackLength() {
  return queues_.PlaybackLength();
}

int AudioEngineSymbian::SpeakerVolume() {
  return speakerVolume_.load(std::memory_order_relaxed);
}

void AudioEngineSymbian::SetSpeakerVolume(int percent) {
  speakerVolume_.store(ClampSpeakerVolume(percent), std::memory_order_relaxed);
}

bool AudioEngineSymbian::TakeOutgoingVoice(FixedBuffer& out) {
  if (!started_) {
    out.Zero();
    return false;
  }
  mediaGate_.Touch();
  if (audioThread_ != nullptr) audioThread_->CatchUpRecording();
  return queues_.TakeOutgoingVoice(out);
}

int64_t AudioEngineSymbian::OutgoingVoiceDueInMs() {
  if (!started_) return -1;
  if (audioThread_ != nullptr) audioThread_->CatchUpRecording();
  // One byte of coded voice is one millisecond of speech.
  return queues_.OutgoingBytesUntilBundle();
}

void AudioEngineSymbian::PutIncomingVoice(const FixedBuffer& blocks) {
  if (!started_) return;
  mediaGate_.Touch();
  queues_.PutIncomingVoice(blocks);
  mediaGate_.Work().Notify();
}

void AudioEngineSymbian::SetBundleSize(int bytes) {
  if (started_) queues_.SetBundleSize(bytes);
}

void AudioEngineSymbian::ResetVoiceQueues() {
  if (!started_) return;
  queues_.Reset();
  // A new call: its playout is measured afresh.
  playout_.RequestReset();
}

uint32_t AudioEngineSymbian::ElapsedMicros() {
  // Multiplied in 64 bits, then cut to 32, so the count wraps about every 4295 s: 5000 s reads as
  // 705032704. Differences should be taken in unsigned arithmetic.
  return static_cast<uint32_t>(static_cast<uint64_t>(clock_.NowMs() - clockBaseMs_) * 1000);
}
