#include "audio/far_end_aligner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// A far end of tones across the voice band, as a function of the speaker's (fractional) index.
double FarEnd(double index) {
  double sum = 0;
  for (const double hz : {180.0, 430.0, 910.0, 1650.0, 2400.0, 3300.0}) {
    sum += 3000 * std::sin(2 * std::numbers::pi * hz * index / 8000 + hz);
  }
  return sum;
}

// Its slope, per sample.
double FarEndSlope(double index) {
  return (FarEnd(index + 0.01) - FarEnd(index - 0.01)) / 0.02;
}

TEST(FarEndAligner, HandsOverTheFarEndOnTheMicrophonesClockJustAheadOfWhatPlayed) {
  // ratio: speaker samples per microphone sample; jitter: how far each told position strays.
  const struct {
    double ratio;
    int jitter;
    double mostDelay;  // how far, in samples, a block may stand from where it should
  } cases[] = {
      {1.0, 0, 0.02}, {1.001, 0, 0.02}, {0.999, 0, 0.02}, {1.0003, 1, 0.25}, {0.9995, 1, 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE("ratio " + std::to_string(c.ratio) + ", jitter " + std::to_string(c.jitter));
    FarEndAligner aligner;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> stray(-c.jitter, c.jitter);
    // The speaker runs 150 ms ahead of the microphone's position, as a server's queue does.
    constexpr int kAhead = 1200;
    int64_t pushed = 0;
    double worstError = 0, peak = 0, worstDelay = 0;
    int16_t block[FarEndAligner::kBlockSamples];
    for (int slice = 0; slice < 3000; ++slice) {  // 30 s of the microphone
      const int64_t micEnd = int64_t{slice + 1} * FarEndAligner::kBlockSamples - 1;
      const double playing = micEnd * c.ratio;
      std::vector<int16_t> fresh;
      for (; pushed < playing + kAhead; ++pushed) {
        fresh.push_back(static_cast<int16_t>(std::lround(FarEnd(static_cast<double>(pushed)))));
      }
      aligner.Push(pushed - static_cast<int64_t>(fresh.size()), fresh.data(),
                   static_cast<int>(fresh.size()));
      aligner.Next(playing + stray(random), block);
      if (slice < 1500) continue;  // the loop settles
      // The block's delay against where it should stand, fitted by the far end's slope.
      double along = 0, slopes = 0;
      for (int i = 0; i < FarEndAligner::kBlockSamples; ++i) {
        const int64_t mic = micEnd - (FarEndAligner::kBlockSamples - 1 - i);
        const double at = mic * c.ratio + FarEndAligner::kLeadSamples;
        const double error = block[i] - FarEnd(at);
        worstError = std::max(worstError, std::abs(error));
        peak = std::max(peak, std::abs(FarEnd(at)));
        along += error * FarEndSlope(at);
        slopes += FarEndSlope(at) * FarEndSlope(at);
      }
      worstDelay = std::max(worstDelay, std::abs(along / slopes));
    }
    EXPECT_LT(worstDelay, c.mostDelay);
    if (c.jitter == 0) {
      // 40 dB below the far end's peak: well under what an echo canceller leaves.
      EXPECT_LT(20 * std::log10(worstError / peak), -40) << "worst error " << worstError;
    }
    EXPECT_NEAR(aligner.Ratio(), c.ratio, 20e-6);
  }
}

TEST(FarEndAligner, APositionFarFromTheLoopStartsOverThereAndAGapIsSilence) {
  FarEndAligner aligner;
  std::vector<int16_t> ramp(4000);
  for (int i = 0; i < 4000; ++i) ramp[i] = static_cast<int16_t>(i);
  aligner.Push(0, ramp.data(), 2000);
  int16_t block[FarEndAligner::kBlockSamples];
  aligner.Next(1000, block);
  EXPECT_EQ(block[FarEndAligner::kBlockSamples - 1], 1000 + FarEndAligner::kLeadSamples);
  EXPECT_EQ(block[0], 1000 + FarEndAligner::kLeadSamples - 79);

  // A new stream 3000 samples on, after a gap: the block follows at once.
  aligner.Push(5000, ramp.data() + 2000, 2000);
  aligner.Next(5500, block);
  EXPECT_EQ(block[FarEndAligner::kBlockSamples - 1], 2000 + 500 + FarEndAligner::kLeadSamples);
  aligner.Restart();
  aligner.Next(4900, block);
  EXPECT_EQ(block[0], 0) << "the gap before the new stream plays as silence";
  EXPECT_EQ(block[FarEndAligner::kBlockSamples - 1], 2000 + FarEndAligner::kLeadSamples - 100);
}

}  // namespace
