/*
 * Turns the backlog readings given to Observe into requests for single-frame corrections and a
 * drift estimate. Observe keeps the lowest reading of each window; CloseWindow feeds it to a
 * smoothed floor, which decides the corrections, and to a running line fit, which gives the drift.
 * A request stays in pending_ until Applied reports it done, so at most one is open at a time.
 * CorrectBlock is separate and stateless: it edits the samples themselves.
 */
#include "audio/playout_clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// How much of each new floor the smoothed floor takes in.
constexpr double kSmoothing = 0.1;

// The sum needs 64 bits: 80 full-scale samples reach about 8.6e10.
int64_t Energy(const int16_t* samples) {
  int64_t sum = 0;
  for (int i = 0; i < PlayoutClock::kFrameSamples; ++i) sum += int64_t{samples[i]} * samples[i];
  return sum;
}

}  // namespace

// The floors, target and silence keep old values here; clearing started_ and haveTarget_ gets them
// set again before they are read.
void PlayoutClock::Reset() {
  resetRequested_.store(false, std::memory_order_relaxed);
  started_ = false;
  haveTarget_ = false;
  pending_ = 0;
  netCorrection_ = 0;
  windows_ = 0;
  sumX_ = sumY_ = sumXX_ = sumXY_ = 0;
  driftKnown_.store(false, std::memory_order_relaxed);
  driftPpm_.store(0, std::memory_order_relaxed);
  dropped_.store(0, std::memory_order_relaxed);
  stretched_.store(0, std::memory_order_relaxed);
}

void PlayoutClock::Observe(int64_t nowMs, int backlogSamples, int64_t silencePlayed) {
  // Running the reset here keeps the non-atomic fields on the observing thread.
  if (resetRequested_.load(std::memory_order_acquire)) Reset();
  if (!started_) {
    started_ = true;
    silenceBase_ = silencePlayed;
    windowStartMs_ = nowMs;
    windowFloor_ = backlogSamples;
    return;
  }
  windowFloor_ = std::min(windowFloor_, backlogSamples);
  silence_ = silencePlayed - silenceBase_;
  if (nowMs - windowStartMs_ < kWindowMs) return;
  CloseWindow(nowMs);
  windowStartMs_ = nowMs;
  windowFloor_ = backlogSamples;
}

void PlayoutClock::CloseWindow(int64_t nowMs) {
  if (!haveTarget_) {
    haveTarget_ = true;
    // A first floor of 90 gives target 160 and smoothed floor 90, so this very window already asks
    // for a repeat.
    target_ = std::max(windowFloor_, kLeastTargetSamples);
    smoothedFloor_ = windowFloor_;
    firstWindowMs_ = nowMs;
  } else {
    smoothedFloor_ += kSmoothing * (windowFloor_ - smoothedFloor_);
  }

  const double x = static_cast<double>(nowMs - firstWindowMs_) / 1000.0;
  // What the floor would be had nothing been dropped or repeated, nor silence played for
  // want of voice (which holds the voice back as a repeat does).
  const double y = windowFloor_ - static_cast<double>(netCorrection_) * kFrameSamples -
                   static_cast<double>(silence_);
  ++windows_;
  sumX_ += x;
  sumY_ += y;
  sumXX_ += x * x;
  sumXY_ += x * y;
  const double spread = windows_ * sumXX_ - sumX_ * sumX_;
  if (windows_ >= kLeastDriftWindows && spread > 0) {
    // Least-squares slope; a backlog growing 0.8 samples a second gives 0.8 / 8000 * 1e6 = 100
    // ppm.
    const double samplesPerSecond = (windows_ * sumXY_ - sumX_ * sumY_) / spread;
    driftPpm_.store(static_cast<int32_t>(std::lround(samplesPerSecond / kSampleRate * 1e6)),
                    std::memory_order_relaxed);
    driftKnown_.store(true, std::memory_order_relaxed);
  }

  // Comes after the fit, so the drift keeps updating while a correction waits.
  if (pending_ != 0) return;
  const double off = smoothedFloor_ - target_;
  if (off > kToleranceSamples) pending_ = -1;
  if (off < -kToleranceSamples) pending_ = 1;
}

void PlayoutClock::Applied(int correction) {
  if (correction == 0) return;
  pending_ = 0;
  netCorrection_ += correction;
  // Shifts the smoothed floor at once; smoothing alone would take in a tenth per window and ask
  // again meanwhile. An excess of 61 becomes -19, within tolerance.
  smoothedFloor_ += correction * kFrameSamples;
  if (correction < 0) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
  } else {
    stretched_.fetch_add(1, std::memory_order_relaxed);
  }
}

PlayoutReport PlayoutClock::Report() const {
  return {driftKnown_.load(std::memory_order_relaxed), driftPpm_.load(std::memory_order_relaxed),
          dropped_.load(std::memory_order_relaxed), stretched_.load(std::memory_order_relaxed)};
}

bool CorrectBlock(int16_t* samples, int& sampleCount, int capacity, int correction) {
  constexpr int kFrame = PlayoutClock::kFrameSamples;
  const int frames = sampleCount / kFrame;
  if ((correction < 0 && frames < 2) ||
      (correction > 0 && (frames < 1 || sampleCount + kFrame > capacity)) || correction == 0) {
    return false;
  }
  int quietest = 0;
  int64_t least = Energy(samples);
  for (int f = 1; f < frames; ++f) {
    const int64_t energy = Energy(samples + f * kFrame);
    // On a tie the earliest frame wins.
    if (energy < least) {
      least = energy;
      quietest = f;
    }
  }
  int16_t* at = samples + quietest * kFrame;
  const int after = sampleCount - (quietest + 1) * kFrame;
  if (correction < 0) {
    std::memmove(at, at + kFrame, after * sizeof(int16_t));
    sampleCount -= kFrame;
  } else {
    // The tail moves first, or the copy would overwrite it. With 240 samples and frame 1 quietest,
    // 160-239 go to 240-319, then 80-159 are copied to 160-239.
    std::memmove(at + 2 * kFrame, at + kFrame, after * sizeof(int16_t));
    std::memcpy(at + kFrame, at, kFrame * sizeof(int16_t));
    sampleCount += kFrame;
  }
  return true;
}
