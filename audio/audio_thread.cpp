#include "audio/audio_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/speaker_volume.h"
#include "foundation/core_log.h"

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CAudioThread::CAudioThread(CAudioRecordInterface& engine, AudioBackend& backend, MediaGate& gate,
                           MessageSink showMessage, std::unique_ptr<VoiceProcessor> processor,
                           PlayoutClock* playout)
    : engine_(engine),
      backend_(backend),
      gate_(gate),
      showMessage_(std::move(showMessage)),
      playout_(playout),
      processor_(std::move(processor)) {
  WThread::StartThread();
  WThread1::StartThread();
}

CAudioThread::~CAudioThread() {
  // Both workers must have ended before the devices go, and the input must go before the encoder,
  // because its callback codes with it. Destroying the input guarantees that no callback is still
  // running.
  WThread::StopAndWait();
  WThread1::StopAndWait();
  std::lock_guard lock(microphoneLock_);
  input_.reset();
  output_.reset();
  G729aReleaseEncoder(encoder_);
  G729aReleaseDecoder(decoder_);
}

void CAudioThread::ThreadMain(const WThread1::StopFlag*) {
  NameThisThread("recorder-start");
  // Created before the microphone opens, since the first callback may need it.
  encoder_ = G729aCreateEncoder();
  if (!OpenMicrophone()) {
    Tell("Error: Cannot init audio recorder !!!");
    return;
  }
  active_.store(true, std::memory_order_release);
}

void CAudioThread::Tell(const char* text) {
  CORVANE_LOG(kAudio, kInfo, "%s", text);
  if (showMessage_) showMessage_(text);
}

bool CAudioThread::OpenMicrophone() {
  recorderFailed_.store(false, std::memory_order_release);
  InputOpenResult opened = backend_.OpenInput(*this);
  if (opened.status != InputOpenStatus::kOpened || opened.input == nullptr) {
    engine_.ReportStatus(opened.status == InputOpenStatus::kRefused ? "Error1 at starting record"
                                                                    : "Error at starting record");
    recorderFailed_.store(true, std::memory_order_release);
    return false;
  }
  for (RecordBuffer& buffer : recordBuffers_) {
    if (!opened.input->AddBuffer(buffer)) {
      opened.input->Stop();
      engine_.ReportStatus(opened.input->ErrorText());
      recorderFailed_.store(true, std::memory_order_release);
      return false;
    }
  }
  CORVANE_LOG(kAudio, kInfo, "microphone opened");
  active_.store(true, std::memory_order_release);
  std::lock_guard lock(microphoneLock_);
  input_ = std::move(opened.input);
  if (gate_.IsOpen()) StartMicrophone();
  return true;
}

void CAudioThread::StartMicrophone() {
  // Called with microphoneLock_ held. The running flag makes a second call harmless, whichever
  // worker comes first.
  if (input_ == nullptr || microphoneRunning_ || recorderFailed_.load()) return;
  microphoneRunning_ = true;
  if (!input_->Start()) engine_.ReportStatus("Cannot start recording");
}

void CAudioThread::WakeDevices() {
  inputReplaced_ = outputReplaced_ = false;
  voiceSeen_ = false;
  aligner_.Restart();
  alignedThisCall_ = false;
  if (playout_ != nullptr) playout_->Reset();
  if (output_ != nullptr) output_->Resume();
  std::lock_guard lock(microphoneLock_);
  StartMicrophone();
}

void CAudioThread::RestDevices() {
  if (alignedThisCall_) {
    CORVANE_LOG(kAudio, kInfo, "the speaker ran %+.0f ppm against the microphone",
                (aligner_.Ratio() - 1) * 1e6);
    alignedThisCall_ = false;
  }
  {
    std::lock_guard lock(microphoneLock_);
    if (microphoneRunning_) input_->Stop();
    microphoneRunning_ = false;
    // Buffers still waiting to be processed go back to the stopped microphone unprocessed.
    while (RecordBuffer* buffer = recorded_.Front()) {
      recorded_.Pop();
      if (input_ != nullptr) input_->AddBuffer(*buffer);
    }
  }
  if (output_ != nullptr) output_->Pause();
}

void CAudioThread::OnRecorded(AudioInput& input, RecordBuffer& buffer, int recordedBytes) {
  if (recorderFailed_.load(std::memory_order_acquire) || !active_.load(std::memory_order_acquire)) {
    return;
  }
  if (processor_ != nullptr) {
    // The worker processes and encodes it, and hands it in again.
    recordedBytes_[&buffer == &recordBuffers_[0] ? 0 : 1] = recordedBytes;
    if (recorded_.Push(&buffer)) gate_.Work().Notify();
    return;
  }
  EncodeAndWrite(buffer.samples.data(),
                 std::clamp(recordedBytes, 0, kRecordBufferBytes) / kPcmFrameBytes,
                 recordedFrames_.data());
  if (!input.AddBuffer(buffer)) {
    recorderFailed_.store(true, std::memory_order_release);
    engine_.ReportStatus(input.ErrorText());
  }
}

void CAudioThread::CatchUpRecording() {
  if (processor_ != nullptr) return;
  std::unique_lock lock(microphoneLock_, std::try_to_lock);
  if (lock.owns_lock() && microphoneRunning_ && input_ != nullptr) input_->CatchUp();
}

void CAudioThread::EncodeAndWrite(const int16_t* samples, int frames, uint8_t* recordedFrames) {
  int coded = 0;
  for (int i = 0; i < frames; ++i) {
    if (G729aEncode(encoder_, samples + i * kPcmFrameSamples, recordedFrames + coded)) {
      coded += kCodedFrameBytes;
    }
  }
  if (coded > 0) engine_.WriteRecorded(recordedFrames, coded);
}

void CAudioThread::Played(const int16_t* samples, int count) {
  samplesPlayed_.fetch_add(count, std::memory_order_acq_rel);
  if (processor_ != nullptr) {
    const int kept = playedFarEnd_.Write(samples, count);
    if (kept < count) farEndLost_.fetch_add(count - kept, std::memory_order_acq_rel);
  }
  if (wantBlock_.load(std::memory_order_acquire) && AnyBlockFree() &&
      wantBlock_.exchange(false, std::memory_order_acq_rel)) {
    gate_.Work().Notify();
  }
}

bool CAudioThread::AnyBlockFree() const {
  return std::any_of(playbackBlocks_.begin(), playbackBlocks_.end(), [](const PlaybackBlock& b) {
    return !b.playing.load(std::memory_order_acquire);
  });
}

void CAudioThread::FeedFarEnd(int keepSamples) {
  int fed = 0;
  while (farEndLength_ - fed - keepSamples >= kPcmFrameSamples) {
    processor_->FarEndPlayed(farEnd_.data() + fed);
    fed += kPcmFrameSamples;
  }
  if (fed == 0) return;
  std::memmove(farEnd_.data(), farEnd_.data() + fed, (farEndLength_ - fed) * sizeof(int16_t));
  farEndLength_ -= fed;
}

void CAudioThread::AlignFarEnd() {
  std::array<int16_t, 256> chunk;
  while (const int got = playedFarEnd_.Read(chunk.data(), static_cast<int>(chunk.size()))) {
    aligner_.Push(farEndTaken_, chunk.data(), got);
    farEndTaken_ += got;
  }
  // What the ring had no room for is a gap of unknown place: the alignment starts over.
  const int64_t lost = farEndLost_.load(std::memory_order_acquire);
  if (lost == farEndLostSeen_) return;
  farEndTaken_ += lost - farEndLostSeen_;
  farEndLostSeen_ = lost;
  aligner_.Restart();
}

void CAudioThread::ProcessRecorded() {
  if (processor_ == nullptr) return;
  while (RecordBuffer* buffer = recorded_.Front()) {
    recorded_.Pop();
    const int bytes = recordedBytes_[buffer == &recordBuffers_[0] ? 0 : 1];
    const int frames = std::clamp(bytes, 0, kRecordBufferBytes) / kPcmFrameBytes;
    std::memcpy(nearEnd_.data(), buffer->samples.data(), frames * kPcmFrameBytes);
    // Where the devices tell what the speaker played as the buffer's last sample was recorded,
    // the far end goes in on the microphone's clock; elsewhere as it came.
    const double playing = buffer->recordedAtUs < 0 || output_ == nullptr
                               ? -1
                               : output_->PlayingAt(buffer->recordedAtUs);
    if (playing >= 0) {
      farEndLength_ = 0;
      alignedThisCall_ = true;
      AlignFarEnd();
      for (int i = 0; i < frames; ++i) {
        // Slice i ended (frames - 1 - i) slices of the microphone before the buffer did.
        aligner_.Next(playing - (frames - 1 - i) * kPcmFrameSamples * aligner_.Ratio(),
                      alignedFarEnd_.data());
        processor_->FarEndPlayed(alignedFarEnd_.data());
        processor_->ProcessNearEnd(nearEnd_.data() + i * kPcmFrameSamples);
      }
    } else {
      // The far end played so far, oldest first; when it holds more than fits, the oldest goes.
      for (;;) {
        const int room = static_cast<int>(farEnd_.size()) - farEndLength_;
        if (room == 0) {
          FeedFarEnd(0);
          continue;
        }
        const int got = playedFarEnd_.Read(farEnd_.data() + farEndLength_, room);
        farEndLength_ += got;
        farEndTaken_ += got;
        if (got < room) break;
      }
      for (int i = 0; i < frames; ++i) {
        // The buffer ended about when the far end collected so far ended: slice i was recorded
        // while the far end up to (frames - 1 - i) slices before its end was playing.
        FeedFarEnd((frames - 1 - i) * kPcmFrameSamples);
        processor_->ProcessNearEnd(nearEnd_.data() + i * kPcmFrameSamples);
      }
    }
    EncodeAndWrite(nearEnd_.data(), frames, processedFrames_.data());
    std::lock_guard lock(microphoneLock_);
    if (input_ != nullptr && !recorderFailed_.load() && !input_->AddBuffer(*buffer)) {
      recorderFailed_.store(true, std::memory_order_release);
      engine_.ReportStatus(input_->ErrorText());
    }
  }
}

void CAudioThread::DropRecorded() {
  while (recorded_.Front() != nullptr) recorded_.Pop();
}

void CAudioThread::ThreadMain(const WThread::StopFlag* stopFlag) {
  NameThisThread("playback");
  output_ = backend_.OpenOutput();
  if (output_ != nullptr) output_->SetTap(this);
  if (output_ == nullptr) {
    // Nothing is played, but the worker still starts and stops the microphone with calls.
    Tell("Error: Cannot init audio player !!!");
  } else {
    CORVANE_LOG(kAudio, kInfo, "speaker opened");
    decoder_ = G729aCreateDecoder();
    active_.store(true, std::memory_order_release);
  }
  const auto stopRequested = [stopFlag] { return stopFlag->IsSet(); };
  while (!stopFlag->IsSet()) {
    // Devices rest while no call carries voice; a microphone the call has already started
    // (the recorder thread opens it late) is not stopped and started again.
    if (!gate_.IsOpen()) RestDevices();
    if (!gate_.WaitUntilOpen(stopRequested)) break;
    WakeDevices();
    do {
      const uint32_t seen = gate_.Work().Seen();
      // The worker wakes for voice anyway: a speaker that can be caught up plays here what is
      // due (the far end the processor is given, the blocks freed) without waking for it.
      if (output_ != nullptr) output_->CatchUp();
      ProcessRecorded();
      PlaybackPass();
      ReplaceLostDevices();
      if (stopFlag->IsSet()) break;
      gate_.Work().WaitChanged(seen, kIdleLookMs);
    } while (!stopFlag->IsSet() && !gate_.CloseIfIdle());
  }
  RestDevices();
}

int CAudioThread::BacklogSamples() const {
  const int64_t taken = output_->SamplesTaken();
  int64_t held = 0;
  if (taken >= 0) {
    held = samplesWritten_ - taken;
  } else {
    for (const PlaybackBlock& block : playbackBlocks_) {
      if (output_->IsPlaying(block)) held += block.sampleCount;
    }
  }
  return static_cast<int>(held) + engine_.PlaybackLength() / kCodedFrameBytes * kPcmFrameSamples;
}

void CAudioThread::PlaybackPass() {
  if (output_ == nullptr) return;
  const int queued = engine_.PlaybackLength();
  const bool voiceWaits = queued >= kCodedFrameBytes;
  if (playout_ != nullptr) {
    voiceSeen_ = voiceSeen_ || voiceWaits;
    // The worker wakes as voice arrives, so what came since its last pass came just now: the
    // backlog before it is the one the floor is made of.
    const int arrived =
        std::max(queued - queuedAfterPass_, 0) / kCodedFrameBytes * kPcmFrameSamples;
    const int64_t taken = output_->SamplesTaken();
    const int64_t silence = taken < 0 ? 0 : samplesPlayed_.load(std::memory_order_acquire) - taken;
    if (voiceSeen_) playout_->Observe(SteadyMs(), BacklogSamples() - arrived, silence);
  }
  queuedAfterPass_ = queued;
  if (!voiceWaits) return;
  const auto isFree = [this](const PlaybackBlock& b) { return !output_->IsPlaying(b); };
  auto freeBlock = std::find_if(playbackBlocks_.begin(), playbackBlocks_.end(), isFree);
  if (freeBlock == playbackBlocks_.end()) {
    wantBlock_.store(true, std::memory_order_release);
    // A block freed before the flag was up did not wake anyone: look once more.
    freeBlock = std::find_if(playbackBlocks_.begin(), playbackBlocks_.end(), isFree);
    if (freeBlock == playbackBlocks_.end()) return;
    wantBlock_.store(false, std::memory_order_release);
  }
  const int correction = playout_ != nullptr ? playout_->Correction() : 0;
  // Room for the repeated frame: one frame fewer is read.
  const int readLimit =
      static_cast<int>(playbackFrames_.size()) - (correction > 0 ? kCodedFrameBytes : 0);
  const int bytes = engine_.ReadPlayback(playbackFrames_.data(), readLimit);
  if (bytes <= 0) return;
  queuedAfterPass_ = engine_.PlaybackLength();
  PlaybackBlock& block = *freeBlock;
  block.sampleCount = 0;
  for (int i = 0; i + kCodedFrameBytes <= bytes; i += kCodedFrameBytes) {
    if (G729aDecode(decoder_, playbackFrames_.data() + i,
                    block.samples.data() + block.sampleCount)) {
      block.sampleCount += kPcmFrameSamples;
    }
  }
  if (block.sampleCount == 0) return;
  if (correction != 0 &&
      CorrectBlock(block.samples.data(), block.sampleCount, kPlaybackBlockSamples, correction)) {
    playout_->Applied(correction);
  }
  ScaleSamples(block.samples.data(), block.sampleCount, engine_.SpeakerVolume());
  if (output_->Write(block)) samplesWritten_ += block.sampleCount;
  // More voice than one block takes: the next pass follows at once, for the next free block.
  if (queuedAfterPass_ >= kCodedFrameBytes) gate_.Work().Notify();
}

void CAudioThread::ReplaceLostDevices() {
  const bool outputLost = !outputReplaced_ && output_ != nullptr && output_->Lost();
  bool inputLost = false;
  {
    std::lock_guard lock(microphoneLock_);
    inputLost = !inputReplaced_ && input_ != nullptr && input_->Lost();
    if (inputLost) {
      // Closing the input ends its callbacks, so its buffers are free to be handed in again.
      input_.reset();
      microphoneRunning_ = false;
      DropRecorded();
    }
  }
  if (!outputLost && !inputLost) return;
  outputReplaced_ = outputReplaced_ || outputLost;
  inputReplaced_ = inputReplaced_ || inputLost;
  CORVANE_LOG(kAudio, kWarning, "lost the %s%s%s; falling back to the default device",
              outputLost ? "speaker" : "", outputLost && inputLost ? " and the " : "",
              inputLost ? "microphone" : "");
  backend_.FallBackToDefault();
  Tell("Audio device lost; using the default device");
  if (outputLost) {
    output_.reset();
    // The lost device never finishes the blocks it held.
    for (PlaybackBlock& block : playbackBlocks_) block.playing.store(false);
    samplesWritten_ = 0;
    samplesPlayed_.store(0);
    // The new speaker's tap counts from 0: what the old one's left is let go.
    std::array<int16_t, 256> chunk;
    while (playedFarEnd_.Read(chunk.data(), static_cast<int>(chunk.size())) > 0) {
    }
    farEndLength_ = 0;
    farEndTaken_ = 0;
    farEndLostSeen_ = farEndLost_.load(std::memory_order_acquire);
    aligner_.Clear();
    output_ = backend_.OpenOutput();
    if (output_ != nullptr) output_->SetTap(this);
    if (output_ == nullptr) Tell("Error: Cannot init audio player !!!");
  }
  if (inputLost && !OpenMicrophone()) Tell("Error: Cannot init audio recorder !!!");
}
