/*
 * Stands in for sound hardware with a clock and a timer: the input hands out recorded buffers at a
 * fixed period, the output consumes queued blocks at the voice rate and fills gaps with silence.
 * Each device has a pacer thread that sleeps on its timer, then does whatever has fallen due under
 * the device's lock. CatchUp does the same work on the caller's thread and sets the timer later by
 * a grace, so the pacer steps in only when the caller stays away. The sink, the writer and the
 * pause callback run with that lock held.
 */
#include "audio/paced_devices.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "audio/audio_backends.h"
#include "foundation/wthread.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each delivery fills a whole buffer, so this must equal the time kRecordBufferSamples last at the
// voice rate, or the recording would run fast or slow.
constexpr auto kRecordPeriod = std::chrono::milliseconds(100);
constexpr auto kCatchUpGrace = std::chrono::milliseconds(kCatchUpGraceMs);
// The output looks a little after a block's last sample, so that it has played out.
constexpr auto kBlockEndMargin = std::chrono::milliseconds(1);

// The steady clock's time points are CLOCK_MONOTONIC's.
timespec MonotonicTime(PaceTimer::TimePoint when) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  // Zero would disarm the timer; a time gone by fires it at once.
  if (ns <= 0) return {0, 1};
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

Clock::duration SamplesTime(int64_t samples) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::microseconds(samples * 1000000 / kVoiceSampleRate));
}

// With no writer the output still consumes blocks in real time, so their playing flags clear as on
// a real device.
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

// playing is raised before the push: a consumer could otherwise finish the block and clear the
// flag first, leaving it raised for good. The clamp keeps Pull inside the block's samples.
bool BlockPlayer::Enqueue(PlaybackBlock& block) {
  block.sampleCount = std::clamp(block.sampleCount, 0, kPlaybackBlockSamples);
  block.playing.store(true, std::memory_order_release);
  if (blocks_.Push(&block)) return true;
  block.playing.store(false, std::memory_order_release);
  return false;
}

// Returns fewer than count when the queue runs dry. With two blocks of 80 and a count of 100, it
// copies 80, releases the first, copies 20 and leaves offset_ at 20.
int BlockPlayer::Pull(int16_t* dest, int count) {
  int copied = 0;
  for (PlaybackBlock* block; (block = blocks_.Front()) != nullptr;) {
    // Tested before the count, so a block used up exactly by this pull is released now rather than
    // at the next one.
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

// -1 means an empty queue; 0 is a block with nothing left, which still has to be released.
int BlockPlayer::FrontRemaining() const {
  const PlaybackBlock* block = blocks_.Front();
  return block == nullptr ? -1 : block->sampleCount - offset_;
}

// Unplayed samples count as taken: a block of 80 stopped at offset 30 adds 50.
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

PaceTimer::PaceTimer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {}

PaceTimer::~PaceTimer() {
  if (fd_ >= 0) close(fd_);
}

void PaceTimer::ArmAt(TimePoint when) {
  const itimerspec setting{{0, 0}, MonotonicTime(when)};
  timerfd_settime(fd_, TFD_TIMER_ABSTIME, &setting, nullptr);
}

// A zero time disarms; a thread already in Sleep stays there until the timer is armed again.
void PaceTimer::Disarm() {
  const itimerspec setting{};
  timerfd_settime(fd_, TFD_TIMER_ABSTIME, &setting, nullptr);
}

// May return early on a signal or after the coarse fallback, so callers compare the clock with the
// time they armed.
void PaceTimer::Sleep() {
  uint64_t expirations = 0;
  if (read(fd_, &expirations, sizeof expirations) < 0 && errno != EINTR) {
    // Without a timer (no descriptor was left for it) the device keeps a coarse pace.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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

  // Linear interpolation in whole numbers. From 11025 Hz to a voice rate of 8000, output 1 has
  // numerator 11025, so left is 1 and fraction 3025: samples 1 and 2 weigh 4975 and 3025 out of
  // 8000.
  const int64_t outFrames = frames * kVoiceSampleRate / sampleRate;
  std::vector<int16_t> resampled(static_cast<size_t>(outFrames));
  for (int64_t i = 0; i < outFrames; ++i) {
    const int64_t numerator = i * sampleRate;
    const int64_t left = numerator / kVoiceSampleRate;
    const int64_t fraction = numerator % kVoiceSampleRate;
    // The last frame has no right neighbour and is blended with itself.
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

// Takes no lock, so the sink can give a buffer back from inside OnRecorded.
bool PacedInput::AddBuffer(RecordBuffer& buffer) {
  if (buffers_.Push(&buffer)) return true;
  std::strncpy(errorText_, "input: no room for another buffer", sizeof errorText_ - 1);
  return false;
}

// Does nothing while the pacer exists; after Stop it fetches the source again and plays from its
// beginning. The source is called before locking, so a slow one holds nobody up.
bool PacedInput::Start() {
  if (pacer_.joinable()) return true;
  std::vector<int16_t> samples = source_();
  std::lock_guard lock(lock_);
  samples_ = std::move(samples);
  position_ = 0;
  stopping_ = false;
  running_ = true;
  caughtUp_ = false;
  due_ = Clock::now() + kRecordPeriod;
  ArmAt(due_);
  pacer_ = std::thread([this] { Run(); });
  return true;
}

void PacedInput::Stop() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
    running_ = false;
    // A time long past wakes the pacer at once to see stopping_. The join comes after the lock is
    // released, because Run needs the lock to get there.
    ArmAt(Clock::time_point{});
  }
  if (pacer_.joinable()) pacer_.join();
  std::lock_guard lock(lock_);
  samples_ = {};
}

void PacedInput::CatchUp() {
  std::lock_guard lock(lock_);
  if (!running_) return;
  DeliverDue(Clock::now());
  caughtUp_ = true;
  ArmAt(due_ + kCatchUpGrace);
}

void PacedInput::ArmAt(Clock::time_point when) {
  armedAt_ = when;
  timer_.ArmAt(when);
}

void PacedInput::Run() {
  NameThisThread("paced-input");
  for (;;) {
    timer_.Sleep();
    std::lock_guard lock(lock_);
    if (stopping_) return;
    const auto now = Clock::now();
    // A CatchUp set the timer later while this thread was waking.
    if (now < armedAt_) continue;
    DeliverDue(now);
    caughtUp_ = false;
    ArmAt(due_);
  }
}

// due_ moves by whole periods, so a late wake causes no drift: due at 100 ms and woken at 350, it
// handles 100, 200 and 300 and leaves 400.
void PacedInput::DeliverDue(Clock::time_point now) {
  for (; due_ <= now; due_ += kRecordPeriod) {
    RecordBuffer* buffer = buffers_.Front();
    if (buffer == nullptr) {
      // With no buffer queued, this period's audio is lost but the source's time moves on. Past
      // its end the source reads as silence.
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
    : writer_(std::move(writer)),
      onPause_(std::move(onPause)),
      runStart_(Clock::now()),
      armedAt_(Clock::time_point::max()) {
  pacer_ = std::thread([this] { Run(); });
}

PacedOutput::~PacedOutput() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
    armedAt_ = Clock::time_point{};
    timer_.ArmAt(armedAt_);
  }
  pacer_.join();
}

bool PacedOutput::Write(PlaybackBlock& block) {
  std::lock_guard lock(lock_);
  // What was due before the block came is played first: after an idle spell, that is the
  // silence up to now, and the block starts now.
  PlayUntil(Clock::now());
  if (!player_.Enqueue(block)) return false;
  Rearm();
  return true;
}

// Samples due but not yet pulled are dropped too. Blocks written while paused stay queued until
// Resume.
void PacedOutput::Pause() {
  std::lock_guard lock(lock_);
  if (paused_) return;
  paused_ = true;
  player_.Discard();
  if (onPause_) onPause_();
  Rearm();
}

void PacedOutput::Resume() {
  std::lock_guard lock(lock_);
  if (!paused_) return;
  paused_ = false;
  // The timeline starts afresh, so the paused time is not played as silence.
  runStart_ = Clock::now();
  played_ = 0;
  Rearm();
}

void PacedOutput::CatchUp() {
  std::lock_guard lock(lock_);
  PlayUntil(Clock::now());
  caughtUp_ = true;
  Rearm();
}

void PacedOutput::Run() {
  NameThisThread("paced-output");
  for (;;) {
    timer_.Sleep();
    std::lock_guard lock(lock_);
    if (stopping_) return;
    const auto now = Clock::now();
    if (now < armedAt_) continue;
    PlayUntil(now);
    caughtUp_ = false;
    Rearm();
  }
}

void PacedOutput::PlayUntil(Clock::time_point now) {
  if (paused_ || now <= runStart_) return;
  const int64_t elapsedUs =
      std::chrono::duration_cast<std::chrono::microseconds>(now - runStart_).count();
  // Counted from the start of the run, so rounding never adds up: at 8000 Hz, 10100 µs gives 80
  // samples and 20200 µs gives 161, the second step making up the lost fraction.
  const int64_t target = elapsedUs * kVoiceSampleRate / 1000000;
  std::array<int16_t, kPlaybackBlockSamples> chunk;
  while (played_ < target) {
    const int want = static_cast<int>(std::min<int64_t>(target - played_, chunk.size()));
    const int got = player_.Pull(chunk.data(), want);
    // A starved speaker plays silence, so what is written keeps the timeline of the device.
    std::fill(chunk.begin() + got, chunk.begin() + want, int16_t{0});
    TapPlayed(chunk.data(), want);
    if (writer_) writer_(chunk.data(), want);
    played_ += want;
  }
}

// Aims at the end of the front block: with 160 played and 80 remaining at 8000 Hz, that is 30 ms
// after runStart_, plus the margin. With an empty queue the pacer sleeps, and the next Write or
// CatchUp plays the missed silence.
void PacedOutput::Rearm() {
  const int remaining = player_.FrontRemaining();
  if (paused_ || remaining < 0) {
    armedAt_ = Clock::time_point::max();
    timer_.Disarm();
    return;
  }
  armedAt_ = runStart_ + SamplesTime(played_ + remaining) + kBlockEndMargin;
  if (caughtUp_) armedAt_ += kCatchUpGrace;
  timer_.ArmAt(armedAt_);
}

std::unique_ptr<AudioBackend> MakeSilentBackend() {
  return std::make_unique<SilentBackend>();
}
