/*
 * Pins down the voice codec at its frame interface: 80 samples to 10 bytes and back. Encoder and
 * decoder carry state from frame to frame, so comparisons start from fresh handles and feed the
 * same history. Much of the checking is about erased frames, which are recognised by zero bytes
 * and replaced by concealment instead of being decoded.
 */
#include "audio/g729a.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tests/audio/test_signals.h"

namespace {

using Frame = std::array<uint8_t, kCodedFrameBytes>;
using Pcm = std::array<int16_t, kPcmFrameSamples>;

TEST(G729aCodec, SilenceEncodesToAFullFrameThatIsNotErased) {
  G729aEncoder* encoder = G729aCreateEncoder();
  ASSERT_NE(encoder, nullptr);
  const Pcm silence{};
  for (int i = 0; i < 20; ++i) {
    Frame coded;
    // Cleared for each frame, so an encoder that left a byte pair unwritten would produce a frame
    // that counts as erased.
    coded.fill(0);
    ASSERT_TRUE(G729aEncode(encoder, silence.data(), coded.data()));
    EXPECT_FALSE(G729aIsErasedFrame(coded.data())) << "frame " << i;
  }
  EXPECT_TRUE(G729aReleaseEncoder(encoder));
}

TEST(G729aCodec, FreshEncodersProduceTheSameBytes) {
  const std::vector<int16_t> speech = audio_test::SpeechLikeSignal(8000);
  std::vector<uint8_t> first, second;
  audio_test::EncodeAndDecode(speech, &first);
  audio_test::EncodeAndDecode(speech, &second);
  // 8000 samples are 100 frames of 10 bytes.
  EXPECT_EQ(first.size(), 1000u);
  EXPECT_EQ(first, second);
}

TEST(G729aCodec, NullHandlesFailWithoutTouchingTheOutput) {
  const Pcm pcm{};
  Frame coded;
  coded.fill(0xAB);
  EXPECT_FALSE(G729aEncode(nullptr, pcm.data(), coded.data()));
  EXPECT_TRUE(std::all_of(coded.begin(), coded.end(), [](uint8_t b) { return b == 0xAB; }));

  Pcm decoded;
  decoded.fill(1234);
  EXPECT_FALSE(G729aDecode(nullptr, coded.data(), decoded.data()));
  EXPECT_TRUE(std::all_of(decoded.begin(), decoded.end(), [](int16_t s) { return s == 1234; }));

  EXPECT_FALSE(G729aReleaseEncoder(nullptr));
  EXPECT_FALSE(G729aReleaseDecoder(nullptr));
}

TEST(G729aCodec, ErasureRuleLooksAtEachBytePairAtAnEvenOffset) {
  struct Case {
    const char* name;
    Frame frame;
    bool erased;
  };
  // Pairs start at offsets 0, 2, 4, 6 and 8, and one pair of zeros is enough. Zeros at 3 and 4
  // belong to two different pairs, so that frame is kept; the same goes for offsets 5 and 6 in the
  // case of single zeros.
  const Case cases[] = {
      {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"pair 0-1", {0, 0, 3, 4, 5, 6, 7, 8, 9, 10}, true},
      {"pair 4-5", {1, 2, 3, 4, 0, 0, 7, 8, 9, 10}, true},
      {"pair 8-9", {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}, true},
      {"odd pair 3-4", {1, 2, 3, 0, 0, 6, 7, 8, 9, 10}, false},
      {"odd pair 1-2", {1, 0, 0, 4, 5, 6, 7, 8, 9, 10}, false},
      {"single zeros", {0, 2, 3, 0, 5, 0, 0, 8, 0, 10}, false},
      {"no zeros", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(G729aIsErasedFrame(c.frame.data()), c.erased) << c.name;
  }
}

// Decodes a common history of speech frames, then one more frame, with a fresh decoder.
Pcm DecodeAfterHistory(const std::vector<uint8_t>& history, const Frame& last) {
  G729aDecoder* decoder = G729aCreateDecoder();
  Pcm out{};
  // The history has to be whole frames, as each step reads 10 bytes. Its output is overwritten;
  // what counts is the state it leaves in the decoder.
  for (size_t i = 0; i < history.size(); i += kCodedFrameBytes) {
    G729aDecode(decoder, history.data() + i, out.data());
  }
  EXPECT_TRUE(G729aDecode(decoder, last.data(), out.data()));
  G729aReleaseDecoder(decoder);
  return out;
}

TEST(G729aCodec, ErasedFramesAreConcealedWhateverTheirOtherBytes) {
  std::vector<uint8_t> history;
  audio_test::EncodeAndDecode(audio_test::SpeechLikeSignal(4000), &history);
  const Frame allZero{};
  const Frame pairFourFive{0x5A, 0x13, 0x77, 0x21, 0, 0, 0x42, 0x19, 0x66, 0x31};
  const Frame otherPairFourFive{0x11, 0x98, 0x3C, 0xE4, 0, 0, 0x07, 0xB2, 0x5D, 0x8F};
  // Zeros at offsets 3 and 4 do not make a pair, so this frame is decoded by its content and must
  // differ from the concealed one.
  const Frame oddZeros{0x5A, 0x13, 0x77, 0, 0, 0x42, 0x42, 0x19, 0x66, 0x31};

  const Pcm concealed = DecodeAfterHistory(history, allZero);
  // An equal result shows that the remaining bytes of an erased frame have no influence.
  EXPECT_EQ(DecodeAfterHistory(history, pairFourFive), concealed);
  EXPECT_EQ(DecodeAfterHistory(history, otherPairFourFive), concealed);
  EXPECT_NE(DecodeAfterHistory(history, oddZeros), concealed);
}

}  // namespace
