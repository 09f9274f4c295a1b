// PlayoutClock: keeps the backlog of received voice near where the call began, whatever the
// drift between the far end's clock and the sound card's.
//
// The playback worker shows it the backlog (the samples between the network and the speaker:
// the playback queue and what the device still holds) at each pass, as it stood before the voice
// that arrived since the last pass, and the silence the speaker has played for want of voice. In
// every window of kWindowMs it keeps the lowest backlog seen, the floor: what is left once the
// jitter of the arrivals is taken out. The floors are smoothed; the first one, or 20 ms when it is
// lower, is the target. When the smoothed floor has moved more than kToleranceSamples from the
// target, the clock asks for one correction: one 10 ms frame fewer when the far end runs fast, one
// more when it runs slow. The worker carries it out where the voice is quietest and says so with
// Applied. The drift is the slope of the floors that the corrections and the silence would have
// left, fitted over the whole call, in parts per million of the 8 kHz rate.
//
//   floor ─▶ smoothed ─▶ |smoothed − target| > tolerance ─▶ Correction() = −1 / +1 ─▶ Applied
//   floor + corrections ─▶ fitted slope ─▶ driftPpm
//
// Threads: Reset, Observe, Correction and Applied from the playback worker; RequestReset and
// Report from any thread (the report's values are atomic, each read on its own). Pure: the caller
// passes the time.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/voice_engine.h"

class PlayoutClock {
 public:
  static constexpr int kSampleRate = 8000;
  static constexpr int kFrameSamples = 80;
  static constexpr int kWindowMs = 2000;
  static constexpr int kLeastTargetSamples = 2 * kFrameSamples;
  static constexpr int kToleranceSamples = kFrameSamples * 3 / 4;
  static constexpr int kLeastDriftWindows = 10;

  // Starts over for a new call: no target, no drift, the counts at zero.
  void Reset();
  // From any thread: the next Observe starts over as Reset does.
  void RequestReset() { resetRequested_.store(true, std::memory_order_release); }
  // silencePlayed: the speaker's silence so far, in samples, counted from any start.
  void Observe(int64_t nowMs, int backlogSamples, int64_t silencePlayed);
  // What the next block should do: -1 one frame fewer, +1 one frame more, 0 as it came.
  int Correction() const { return pending_; }
  // The worker dropped (-1) or stretched (+1) one frame.
  void Applied(int correction);
  PlayoutReport Report() const;

 private:
  void CloseWindow(int64_t nowMs);

  bool started_ = false;
  int64_t windowStartMs_ = 0;
  int windowFloor_ = 0;
  bool haveTarget_ = false;
  int target_ = 0;
  double smoothedFloor_ = 0;
  int pending_ = 0;
  int64_t netCorrection_ = 0;  // frames stretched less frames dropped
  int64_t silenceBase_ = 0;
  int64_t silence_ = 0;  // played since the call's first look
  // The fit of the uncorrected floors against time: x in seconds from the first window.
  int64_t firstWindowMs_ = 0;
  int windows_ = 0;
  double sumX_ = 0, sumY_ = 0, sumXX_ = 0, sumXY_ = 0;

  std::atomic<bool> resetRequested_{false};
  std::atomic<bool> driftKnown_{false};
  std::atomic<int32_t> driftPpm_{0};
  std::atomic<uint32_t> dropped_{0};
  std::atomic<uint32_t> stretched_{0};
};

// Drops (correction -1) or repeats (+1) the quietest 10 ms of the sampleCount samples, a whole
// number of 10 ms frames; sampleCount follows. False, changing nothing, when a drop would leave
// no frame or a repeat would pass capacity.
bool CorrectBlock(int16_t* samples, int& sampleCount, int capacity, int correction);
