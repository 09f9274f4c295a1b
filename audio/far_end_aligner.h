// FarEndAligner: hands the echo canceller the far end in step with the microphone, on the
// microphone's clock, when the devices say when the microphone recorded and what the speaker was
// playing at that moment.
//
// The speaker's samples are pushed in the order it takes them, each with its index among all it
// has taken (silence included). For each 10 ms of the microphone the caller says which of those
// samples was playing when the 10 ms ended, as a fractional index; Next gives the 80 far-end
// samples that end kLeadSamples after it, so that the canceller always has the far end a little
// before its echo. Where the speaker's and the microphone's clocks differ (a USB headset's
// microphone beside a laptop's speakers), the far end is resampled by the ratio of the two
// rather than cut or padded, so the echo stays at one delay for the canceller. The ratio follows
// the positions with a slow second-order loop, so that the jitter of the positions reaches the
// canceller smoothed; a position more than kResyncSamples from where the loop stands (a stream
// started again, a gap) starts it over there.
//
//   speaker's samples ─▶ Push(index, samples) ─┐
//   microphone's 10 ms recorded while index p played ─▶ Next(p) ─▶ 80 far-end samples
//
// Threads: one thread at a time. Ownership: plain values; neither operation allocates or waits.
#pragma once

#include <array>
#include <cstdint>

class FarEndAligner {
 public:
  static constexpr int kBlockSamples = 80;
  // How far the far end handed over reaches past what was playing: 20 ms.
  static constexpr int kLeadSamples = 160;
  static constexpr int kResyncSamples = 400;
  // A second of the far end: what the speaker holds ahead of what plays, and how long the
  // microphone's buffers wait before they are handed over, fit in it many times over.
  static constexpr int kKeptSamples = 8192;

  // The next Next starts over at its position; the ratio found so far is kept.
  void Restart() { started_ = false; }
  // Forgets the samples and the ratio: a new speaker, its indices from 0.
  void Clear();
  // count samples the speaker took, the first with index first; a gap since the last is silence.
  void Push(int64_t first, const int16_t* samples, int count);
  // The 80 samples to hand over with the microphone's 10 ms whose last sample was recorded while
  // the speaker played sample playing.
  void Next(double playing, int16_t* out);
  // Speaker samples per microphone sample, as the loop stands.
  double Ratio() const { return ratio_; }
  // Index after the newest sample pushed.
  int64_t End() const { return end_; }

 private:
  float Sample(int64_t index) const;
  float At(double position) const;

  std::array<int16_t, kKeptSamples> kept_{};
  int64_t end_ = 0;
  bool started_ = false;
  double next_ = 0;  // position of the next sample handed over
  double ratio_ = 1;
};
