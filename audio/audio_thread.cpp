#include "audio/audio_thread.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/speaker_volume.h"

namespace {

constexpr auto kPlaybackPassPeriod = std::chrono::milliseconds(10);

}  // namespace

CAudioThread::CAudioThread(CAudioRecordInterface& engine, AudioBackend& backend, MediaGate& gate,
                           MessageSink showMessage)
    : engine_(engine), backend_(backend), gate_(gate), showMessage_(std::move(showMessage)) {
  WThread::StartThread();
  WThread1::StartThread();
}

CAudioThread::~CAudioThread() {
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
  encoder_ = G729aCreateEncoder();
  if (!OpenMicrophone()) {
    Tell("Error: Cannot init audio recorder !!!");
    return;
  }
  active_.store(true, std::memory_order_release);
}

void CAudioThread::Tell(const char* text) {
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
  active_.store(true, std::memory_order_release);
  std::lock_guard lock(microphoneLock_);
  input_ = std::move(opened.input);
  if (gate_.IsOpen()) StartMicrophone();
  return true;
}

void CAudioThread::StartMicrophone() {
  if (input_ == nullptr || microphoneRunning_ || recorderFailed_.load()) return;
  microphoneRunning_ = true;
  if (!input_->Start()) engine_.ReportStatus("Cannot start recording");
}

void CAudioThread::WakeDevices() {
  inputReplaced_ = outputReplaced_ = false;
  if (output_ != nullptr) output_->Resume();
  std::lock_guard lock(microphoneLock_);
  StartMicrophone();
}

void CAudioThread::RestDevices() {
  {
    std::lock_guard lock(microphoneLock_);
    if (microphoneRunning_) input_->Stop();
    microphoneRunning_ = false;
  }
  if (output_ != nullptr) output_->Pause();
}

void CAudioThread::OnRecorded(AudioInput& input, RecordBuffer& buffer, int recordedBytes) {
  if (recorderFailed_.load(std::memory_order_acquire) || !active_.load(std::memory_order_acquire)) {
    return;
  }
  const int frames = std::clamp(recordedBytes, 0, kRecordBufferBytes) / kPcmFrameBytes;
  int coded = 0;
  for (int i = 0; i < frames; ++i) {
    if (G729aEncode(encoder_, buffer.samples.data() + i * kPcmFrameSamples,
                    recordedFrames_.data() + coded)) {
      coded += kCodedFrameBytes;
    }
  }
  if (coded > 0) engine_.WriteRecorded(recordedFrames_.data(), coded);
  if (!input.AddBuffer(buffer)) {
    recorderFailed_.store(true, std::memory_order_release);
    engine_.ReportStatus(input.ErrorText());
  }
}

void CAudioThread::ThreadMain(const WThread::StopFlag* stopFlag) {
  NameThisThread("playback");
  output_ = backend_.OpenOutput();
  if (output_ == nullptr) {
    // Nothing is played, but the worker still starts and stops the microphone with calls.
    Tell("Error: Cannot init audio player !!!");
  } else {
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
      std::this_thread::sleep_for(kPlaybackPassPeriod);
      PlaybackPass();
      ReplaceLostDevices();
    } while (!stopFlag->IsSet() && !gate_.CloseIfIdle());
  }
  RestDevices();
}

void CAudioThread::PlaybackPass() {
  if (output_ == nullptr || engine_.PlaybackLength() < kCodedFrameBytes) return;
  const auto freeBlock =
      std::find_if(playbackBlocks_.begin(), playbackBlocks_.end(),
                   [this](const PlaybackBlock& b) { return !output_->IsPlaying(b); });
  if (freeBlock == playbackBlocks_.end()) return;
  const int bytes =
      engine_.ReadPlayback(playbackFrames_.data(), static_cast<int>(playbackFrames_.size()));
  if (bytes <= 0) return;
  PlaybackBlock& block = *freeBlock;
  block.sampleCount = 0;
  for (int i = 0; i + kCodedFrameBytes <= bytes; i += kCodedFrameBytes) {
    if (G729aDecode(decoder_, playbackFrames_.data() + i,
                    block.samples.data() + block.sampleCount)) {
      block.sampleCount += kPcmFrameSamples;
    }
  }
  if (block.sampleCount == 0) return;
  ScaleSamples(block.samples.data(), block.sampleCount, engine_.SpeakerVolume());
  output_->Write(block);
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
    }
  }
  if (!outputLost && !inputLost) return;
  outputReplaced_ = outputReplaced_ || outputLost;
  inputReplaced_ = inputReplaced_ || inputLost;
  backend_.FallBackToDefault();
  Tell("Audio device lost; using the default device");
  if (outputLost) {
    output_.reset();
    // The lost device never finishes the blocks it held.
    for (PlaybackBlock& block : playbackBlocks_) block.playing.store(false);
    output_ = backend_.OpenOutput();
    if (output_ == nullptr) Tell("Error: Cannot init audio player !!!");
  }
  if (inputLost && !OpenMicrophone()) Tell("Error: Cannot init audio recorder !!!");
}
