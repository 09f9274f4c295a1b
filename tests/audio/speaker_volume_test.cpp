// The speaker volume's gain on decoded samples.
#include "audio/speaker_volume.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SpeakerVolume, ScalesEverySampleAndNeverLeavesTheSixteenBitRange) {
  struct Case {
    int percent;
    std::vector<int16_t> in;
    std::vector<int16_t> out;
  };
  const Case cases[] = {
      {100, {0, 1, -1, 12345, -12345}, {0, 1, -1, 12345, -12345}},
      {50, {1000, -1000, 3, -3, 1, -1}, {500, -500, 2, -2, 1, -1}},
      {0, {32767, -32768, 5, -5}, {0, 0, 0, 0}},
      {1, {32767, -32768, 49, 50}, {328, -328, 0, 1}},
      // Full scale at either end: exact at 100, halved at 50, no wrap at 99.
      {100, {32767, -32768}, {32767, -32768}},
      {50, {32767, -32768}, {16384, -16384}},
      {99, {32767, -32768}, {32439, -32440}},
      // Out of range: never louder than the decoded voice, never inverted.
      {250, {32767, -32768, 1000}, {32767, -32768, 1000}},
      {-20, {32767, -32768, 1000}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> samples = c.in;
    ScaleSamples(samples.data(), static_cast<int>(samples.size()), c.percent);
    EXPECT_EQ(samples, c.out) << c.percent << " %";
  }
}

}  // namespace
