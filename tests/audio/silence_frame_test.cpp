// The agent's coded silence is what our encoder makes of zero samples, and decodes to silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "agent/silence_frame.h"
#include "audio/g729a.h"

namespace {

TEST(CodedSilenceFrame, IsTheEncodersFrameForZeroSamplesAndDecodesToSilence) {
  G729aEncoder* encoder = G729aCreateEncoder();
  ASSERT_NE(encoder, nullptr);
  const int16_t zeros[kPcmFrameSamples] = {};
  uint8_t coded[kCodedFrameBytes];
  ASSERT_TRUE(G729aEncode(encoder, zeros, coded));
  G729aReleaseEncoder(encoder);
  EXPECT_TRUE(std::equal(std::begin(coded), std::end(coded), std::begin(kCodedSilenceFrame),
                         std::end(kCodedSilenceFrame)));

  // A run of them decodes to silence once the decoder has settled.
  G729aDecoder* decoder = G729aCreateDecoder();
  ASSERT_NE(decoder, nullptr);
  int16_t pcm[kPcmFrameSamples];
  int loudest = 0;
  for (int frame = 0; frame < 50; ++frame) {
    ASSERT_TRUE(G729aDecode(decoder, kCodedSilenceFrame, pcm));
    if (frame < 5) continue;
    for (const int16_t sample : pcm) loudest = std::max(loudest, std::abs(sample));
  }
  G729aReleaseDecoder(decoder);
  EXPECT_LT(loudest, 16);
}

}  // namespace
