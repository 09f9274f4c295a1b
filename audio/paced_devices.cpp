#include "audio/paced_devices.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/audio_backends.h"
#include "foundation/wthread.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRecordPeriod = std::chrono::milliseconds(100);
constexpr int kSamplesPerMs = kVoiceSampleRate / 1000;

class SilentBackend final : public AudioBackend {
 public:
  InputOpenResult OpenInput(AudioInputSink&) override {
    return {InputOpenStatus::kNoDevice, nullptr, "no input device"};
  }
  std::unique_ptr<AudioOutput> OpenOutput() override {
    return std::make_unique<PacedOutput>(nullptr);
  }
};

}  // namespace

bool BlockPlayer::Enqueue(PlaybackBlock& block) {
  block.sampleCount = std::clamp(block.sampleCount, 0, kPlaybackBlockSamples);
  block.playing.store(true, std::memory_order_release);
  if (blocks_.Push(&block)) return true;
  block.playing.store(false, std::memory_order_release);
  return false;
}

int BlockPlayer::Pull(int16_t* dest, int count) {
  int copied = 0;
  for (PlaybackBlock* block; (block = blocks_.Front()) != nullptr;) {
    if (offset_ >= block->sampleCount) {
      offset_ = 0;
      blocks_.Pop();
      block->playing.store(false, std::memory_order_release);
      continue;
    }
    if (copied == count) break;
    const int n = std::min(count - copied, block->sampleCount - offset_);
    std::memcpy(dest + copied, block->samples.data() + offset_, n * sizeof(int16_t));
    copied += n;
    offset_ += n;
  }
  taken_.fetch_add(copied, std::memory_order_acq_rel);
  return copied;
}

int BlockPlayer::FrontRemaining() const {
  const PlaybackBlock* block = blocks_.Front();
  return block == nullptr ? -1 : block->sampleCount - offset_;
}

void BlockPlayer::Discard() {
  int64_t letGo = 0;
  while (PlaybackBlock* block = blocks_.Front()) {
    letGo += std::max(block->sampleCount - offset_, 0);
    offset_ = 0;
    blocks_.Pop();
    block->playing.store(false, std::memory_order_release);
  }
  offset_ = 0;
  taken_.fetch_add(letGo, std::memory_order_acq_rel);
}

std::vector<int16_t> ToVoiceFormat(const int16_t* interleaved, int64_t frames, int channels,
                                   int sampleRate) {
  std::vector<int16_t> mono;
  if (frames <= 0 || channels <= 0 || sampleRate <= 0) return mono;
  mono.resize(static_cast<size_t>(frames));
  for (int64_t f = 0; f < frames; ++f) {
    int32_t sum = 0;
    for (int c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
    mono[static_cast<size_t>(f)] = static_cast<int16_t>(sum / channels);
  }
  if (sampleRate == kVoiceSampleRate) return mono;

  const int64_t outFrames = frames * kVoiceSampleRate / sampleRate;
  std::vector<int16_t> resampled(static_cast<size_t>(outFrames));
  for (int64_t i = 0; i < outFrames; ++i) {
    const int64_t numerator = i * sampleRate;
    const int64_t left = numerator / kVoiceSampleRate;
    const int64_t fraction = numerator % kVoiceSampleRate;
    const int64_t right = std::min(left + 1, frames - 1);
    const int64_t value = (mono[static_cast<size_t>(left)] * (kVoiceSampleRate - fraction) +
                           mono[static_cast<size_t>(right)] * fraction) /
                          kVoiceSampleRate;
    resampled[static_cast<size_t>(i)] = static_cast<int16_t>(value);
  }
  return resampled;
}

PacedInput::PacedInput(AudioInputSink& sink, SampleSource source)
    : sink_(sink), source_(std::move(source)) {}

PacedInput::~PacedInput() {
  Stop();
}

bool PacedInput::AddBuffer(RecordBuffer& buffer) {
  if (buffers_.Push(&buffer)) return true;
  std::strncpy(errorText_, "input: no room for another buffer", sizeof errorText_ - 1);
  return false;
}

bool PacedInput::Start() {
  if (pacer_.joinable()) return true;
  stopping_ = false;
  samples_ = source_();
  position_ = 0;
  pacer_ = std::thread([this] { Run(); });
  return true;
}

void PacedInput::Stop() {
  {
    std::lock_guard<std::mutex> lock(stopLock_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  if (pacer_.joinable()) pacer_.join();
  samples_ = {};
}

void PacedInput::Run() {
  NameThisThread("paced-input");
  auto due = Clock::now() + kRecordPeriod;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(stopLock_);
      if (stopSignal_.wait_until(lock, due, [this] { return stopping_; })) return;
    }
    due += kRecordPeriod;
    RecordBuffer* buffer = buffers_.Front();
    if (buffer == nullptr) {
      position_ += kRecordBufferSamples;
      continue;
    }
    buffers_.Pop();
    for (int16_t& sample : buffer->samples) {
      sample = position_ < samples_.size() ? samples_[position_] : 0;
      ++position_;
    }
    sink_.OnRecorded(*this, *buffer, kRecordBufferBytes);
  }
}

PacedOutput::PacedOutput(SampleWriter writer, std::function<void()> onPause)
    : writer_(std::move(writer)), onPause_(std::move(onPause)) {
  pacer_ = std::thread([this] { Run(); });
}

PacedOutput::~PacedOutput() {
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    stopping_ = true;
  }
  stateChanged_.notify_all();
  pacer_.join();
}

bool PacedOutput::Write(PlaybackBlock& block) {
  if (!player_.Enqueue(block)) return false;
  bool wake;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    written_ = true;
    wake = starving_;
  }
  // A pacer that is playing a block finds this one when that block ends; only one that waits
  // for a block is woken.
  if (wake) stateChanged_.notify_all();
  return true;
}

void PacedOutput::Pause() {
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    paused_ = true;
  }
  stateChanged_.notify_all();
}

void PacedOutput::Resume() {
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    paused_ = false;
  }
  stateChanged_.notify_all();
}

void PacedOutput::Run() {
  NameThisThread("paced-output");
  while (PlayUntilPaused()) {
    player_.Discard();
    if (onPause_) onPause_();
    std::unique_lock<std::mutex> lock(stateLock_);
    stateChanged_.wait(lock, [this] { return stopping_ || !paused_; });
    if (stopping_) return;
  }
}

bool PacedOutput::PlayUntilPaused() {
  const auto start = Clock::now();
  const auto timeOf = [start](int64_t samples) {
    return start + std::chrono::microseconds(samples * 1000000 / kVoiceSampleRate);
  };
  int64_t played = 0;
  bool starved = false;  // no block waited since the last look: the time since was silence
  std::array<int16_t, kPlaybackBlockSamples> chunk{};
  for (;;) {
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const int64_t target = elapsedMs * kSamplesPerMs;
    while (played < target) {
      const int want = static_cast<int>(std::min<int64_t>(target - played, chunk.size()));
      const int got = starved ? 0 : player_.Pull(chunk.data(), want);
      // A starved speaker plays silence, so what is written keeps the timeline of the device.
      std::fill(chunk.begin() + got, chunk.begin() + want, int16_t{0});
      TapPlayed(chunk.data(), want);
      if (writer_) writer_(chunk.data(), want);
      played += want;
    }
    std::unique_lock<std::mutex> lock(stateLock_);
    const auto interrupted = [this] { return stopping_ || paused_; };
    const int remaining = player_.FrontRemaining();
    starved = remaining < 0;
    if (starved) {
      starving_ = true;
      stateChanged_.wait(lock, [&] { return interrupted() || written_; });
      starving_ = false;
    } else {
      // Wakes when the block playing has played out; its successors follow back to back.
      stateChanged_.wait_until(lock, timeOf(played + remaining) + std::chrono::milliseconds(1),
                               interrupted);
    }
    written_ = false;
    if (interrupted()) return !stopping_;
  }
}

std::unique_ptr<AudioBackend> MakeSilentBackend() {
  return std::make_unique<SilentBackend>();
}
