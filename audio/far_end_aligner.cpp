#include "audio/far_end_aligner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The interpolator: a Kaiser-windowed sinc over 32 samples, tabled at 512 fractions of a sample
// (the nearest is taken: at most a 1/1024 sample off, 50 dB down at 3.4 kHz).
constexpr int kTaps = 32;
constexpr int kPhases = 512;
constexpr double kKaiserBeta = 6.0;

// How much of the position's error each 10 ms takes in, and how much the ratio follows it: a
// critically damped loop that settles in a few seconds. A sound server's positions stray by a
// tenth of a sample; the loop takes in a hundredth of that.
constexpr double kPositionGain = 0.02;
constexpr double kRatioGain = kPositionGain * kPositionGain / 4;
constexpr double kLeastRatio = 0.99, kMostRatio = 1.01;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 30; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

struct Kernel {
  // rows[p][k]: the weight of sample floor(x) - kTaps / 2 + 1 + k at fraction p / kPhases.
  float rows[kPhases + 1][kTaps];
};

Kernel MakeKernel() {
  Kernel kernel{};
  const double half = kTaps / 2.0;
  for (int p = 0; p <= kPhases; ++p) {
    const double fraction = static_cast<double>(p) / kPhases;
    double sum = 0;
    double weights[kTaps];
    for (int k = 0; k < kTaps; ++k) {
      const double t = (k - (kTaps / 2 - 1)) - fraction;
      const double sinc = t == 0 ? 1 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
      const double edge = t / half;
      const double window =
          std::abs(edge) >= 1
              ? 0
              : BesselI0(kKaiserBeta * std::sqrt(1 - edge * edge)) / BesselI0(kKaiserBeta);
      weights[k] = sinc * window;
      sum += weights[k];
    }
    for (int k = 0; k < kTaps; ++k) kernel.rows[p][k] = static_cast<float>(weights[k] / sum);
  }
  return kernel;
}

const Kernel kKernel = MakeKernel();

}  // namespace

void FarEndAligner::Clear() {
  end_ = 0;
  started_ = false;
  ratio_ = 1;
  kept_.fill(0);
}

void FarEndAligner::Push(int64_t first, const int16_t* samples, int count) {
  if (first < end_) {
    // Older than what is kept: only the part past the end is new.
    const int64_t skip = std::min<int64_t>(end_ - first, count);
    samples += skip;
    count -= static_cast<int>(skip);
    first = end_;
  }
  for (int64_t gap = std::min<int64_t>(first - end_, kKeptSamples); gap > 0; --gap) {
    kept_[(first - gap) % kKeptSamples] = 0;
  }
  for (int i = 0; i < count; ++i) kept_[(first + i) % kKeptSamples] = samples[i];
  end_ = std::max(end_, first + count);
}

float FarEndAligner::Sample(int64_t index) const {
  if (index < 0 || index >= end_ || index < end_ - kKeptSamples) return 0;
  return kept_[index % kKeptSamples];
}

float FarEndAligner::At(double position) const {
  const double whole = std::floor(position);
  const float* weights = kKernel.rows[std::lround((position - whole) * kPhases)];
  const int64_t first = static_cast<int64_t>(whole) - (kTaps / 2 - 1);
  float sum = 0;
  const int64_t at = first % kKeptSamples;
  if (first >= 0 && first >= end_ - kKeptSamples && first + kTaps <= end_ &&
      at + kTaps <= kKeptSamples) {
    const int16_t* samples = kept_.data() + at;
    for (int k = 0; k < kTaps; ++k) sum += samples[k] * weights[k];
  } else {
    for (int k = 0; k < kTaps; ++k) sum += Sample(first + k) * weights[k];
  }
  return sum;
}

void FarEndAligner::Next(double playing, int16_t* out) {
  // Where the block should end: just past its last sample.
  const double target = playing + kLeadSamples + 1;
  if (!started_ || std::abs(target - (next_ + kBlockSamples * ratio_)) > kResyncSamples) {
    started_ = true;
    next_ = target - kBlockSamples * ratio_;
  }
  const double error = target - (next_ + kBlockSamples * ratio_);
  const double step = ratio_ + kPositionGain * error / kBlockSamples;
  for (int i = 0; i < kBlockSamples; ++i) {
    const float value = std::round(At(next_ + i * step));
    out[i] = static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
  }
  next_ += kBlockSamples * step;
  ratio_ = std::clamp(ratio_ + kRatioGain * error / kBlockSamples, kLeastRatio, kMostRatio);
}
