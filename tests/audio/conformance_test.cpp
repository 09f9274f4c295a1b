// Conformance by quality against the ITU-T G.729 Annex A test vectors. The codec core is not
// bit-exact with the reference (its gain tables and overflow handling differ), so the decoder
// is held to SNR floors against the reference output, the erased frames must be flagged
// exactly, and the encoder's bitstream must decode as well as the reference bitstream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "audio/g729a.h"
#include "tests/audio/test_signals.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSerialWords = 82;
constexpr int kSerialFrameBytes = kSerialWords * 2;
constexpr uint16_t kSync = 0x6B21;
constexpr uint16_t kOne = 0x0081;
constexpr uint16_t kZero = 0x007F;

uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// ITU serial format (sync, length 80, one word per bit) to 10-byte frames, most significant
// bit first; a frame with a missing bit (word 0) becomes ten zero bytes.
std::vector<uint8_t> SerialToFrames(const std::vector<uint8_t>& serial) {
  std::vector<uint8_t> frames;
  for (size_t at = 0; at + kSerialFrameBytes <= serial.size(); at += kSerialFrameBytes) {
    uint8_t frame[kCodedFrameBytes] = {};
    bool erased = false;
    for (int bit = 0; bit < 80; ++bit) {
      const uint16_t word = WordAt(serial, at + 4 + 2 * bit);
      if (word == 0) erased = true;
      if (word == kOne) frame[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
    if (erased) std::fill(std::begin(frame), std::end(frame), 0);
    frames.insert(frames.end(), std::begin(frame), std::end(frame));
  }
  return frames;
}

std::vector<uint8_t> FramesToSerial(const std::vector<uint8_t>& frames) {
  std::vector<uint8_t> serial;
  auto put = [&serial](uint16_t w) {
    serial.push_back(static_cast<uint8_t>(w & 0xFF));
    serial.push_back(static_cast<uint8_t>(w >> 8));
  };
  for (size_t at = 0; at + kCodedFrameBytes <= frames.size(); at += kCodedFrameBytes) {
    put(kSync);
    put(80);
    const bool erased = G729aIsErasedFrame(frames.data() + at);
    for (int bit = 0; bit < 80; ++bit) {
      const bool one = (frames[at + bit / 8] & (0x80 >> (bit % 8))) != 0;
      put(erased ? 0 : (one ? kOne : kZero));
    }
  }
  return serial;
}

class G729aVectors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(CORVANE_G729A_VECTORS))
        << "G.729 Annex A test vectors not found at " << CORVANE_G729A_VECTORS;
  }
  static std::string PathOf(const std::string& name) {
    return (fs::path(CORVANE_G729A_VECTORS) / name).string();
  }
  static std::vector<uint8_t> Frames(const std::string& vector) {
    return SerialToFrames(audio_test::ReadBytes(PathOf(vector + ".BIT")));
  }
};

const char* const kAllVectors[] = {"ALGTHM", "ERASURE", "FIXED",  "LSP",  "OVERFLOW",
                                   "PARITY", "PITCH",   "SPEECH", "TAME", "TEST"};

TEST_F(G729aVectors, SerialConversionRebuildsEveryBitstream) {
  for (const char* name : kAllVectors) {
    const std::vector<uint8_t> serial = audio_test::ReadBytes(PathOf(std::string(name) + ".BIT"));
    ASSERT_FALSE(serial.empty()) << name;
    EXPECT_EQ(FramesToSerial(SerialToFrames(serial)), serial) << name;
  }
}

TEST_F(G729aVectors, ExactlyTheErasedFramesAreFlagged) {
  std::set<int> erasureExpected;
  for (int base = 0; base < 300; base += 50) {
    for (int f : {10, 20, 21, 30, 31, 32, 40, 41, 42, 43}) erasureExpected.insert(base + f);
  }
  for (const char* name : kAllVectors) {
    const std::vector<uint8_t> frames = Frames(name);
    std::set<int> flagged;
    for (size_t f = 0; f < frames.size() / kCodedFrameBytes; ++f) {
      if (G729aIsErasedFrame(frames.data() + f * kCodedFrameBytes))
        flagged.insert(static_cast<int>(f));
    }
    const std::string vector = name;
    const std::set<int> expected = vector == "ERASURE"    ? erasureExpected
                                   : vector == "OVERFLOW" ? std::set<int>{19}
                                                          : std::set<int>{};
    EXPECT_EQ(flagged, expected) << name;
  }
}

TEST_F(G729aVectors, DecoderOutputMatchesTheReferenceAboveItsFloor) {
  struct Floor {
    const char* vector;
    const char* output;
    double minimumDb;
  };
  const Floor floors[] = {
      {"ALGTHM", "ALGTHM.PST", 30.5}, {"ERASURE", "ERASURE.PST", 26.5},
      {"FIXED", "FIXED.PST", 30.5},   {"LSP", "LSP.PST", 24.5},
      {"PARITY", "PARITY.PST", 33.0}, {"PITCH", "PITCH.PST", 41.0},
      {"SPEECH", "SPEECH.PST", 33.0}, {"TAME", "TAME.PST", 36.0},
      {"TEST", "TEST.pst", 32.0},
  };
  for (const Floor& f : floors) {
    const std::vector<int16_t> reference = audio_test::ReadPcm(PathOf(f.output));
    const std::vector<int16_t> decoded = audio_test::DecodeAll(Frames(f.vector));
    ASSERT_EQ(decoded.size(), reference.size()) << f.vector;
    const double snr = audio_test::SnrDb(reference, decoded);
    EXPECT_GT(snr, f.minimumDb) << f.vector;
    std::printf("%s: %.2f dB\n", f.vector, snr);
  }
}

TEST_F(G729aVectors, OverflowIsAKnownDeviationOfTheCodecCore) {
  // The core saturates inside the synthesis filter where the reference scales the excitation
  // down and filters again, so this vector's output departs from the reference (about -5 dB).
  // A change of core that fixes this shows here first: raise the assertion to a floor then.
  const std::vector<int16_t> reference = audio_test::ReadPcm(PathOf("OVERFLOW.PST"));
  const std::vector<int16_t> decoded = audio_test::DecodeAll(Frames("OVERFLOW"));
  ASSERT_EQ(decoded.size(), reference.size());
  const double snr = audio_test::SnrDb(reference, decoded);
  EXPECT_LT(snr, 0.0);
  EXPECT_GT(snr, -10.0);
}

// Segmental SNR in dB of decoded speech against the encoder's input, allowing for the codec's
// delay: the mean over frames with speech energy of each frame's SNR, clipped to [-10, 40].
double SegmentalSnrDb(const std::vector<int16_t>& input, const std::vector<int16_t>& decoded) {
  const size_t delay = audio_test::kCodecDelaySamples;
  double sum = 0;
  int counted = 0;
  for (size_t at = 0;
       at + kPcmFrameSamples <= input.size() && at + delay + kPcmFrameSamples <= decoded.size();
       at += kPcmFrameSamples) {
    double signal = 0, noise = 0;
    for (int i = 0; i < kPcmFrameSamples; ++i) {
      const double s = input[at + i], d = s - decoded[at + delay + i];
      signal += s * s;
      noise += d * d;
    }
    if (signal < kPcmFrameSamples * 100.0) continue;
    const double snr = noise == 0 ? 40 : 10 * std::log10(signal / noise);
    sum += std::clamp(snr, -10.0, 40.0);
    ++counted;
  }
  return counted == 0 ? 0 : sum / counted;
}

TEST_F(G729aVectors, OurBitstreamDecodesAsWellAsTheReferenceBitstream) {
  for (const char* name : {"ALGTHM", "FIXED", "LSP", "PITCH", "SPEECH", "TAME", "TEST"}) {
    const std::vector<int16_t> input = audio_test::ReadPcm(PathOf(std::string(name) + ".IN"));
    std::vector<uint8_t> ours;
    const std::vector<int16_t> fromOurs = audio_test::EncodeAndDecode(input, &ours);
    const std::vector<uint8_t> reference = Frames(name);
    ASSERT_EQ(ours.size(), reference.size()) << name;
    const std::vector<int16_t> fromReference = audio_test::DecodeAll(reference);
    const double oursDb = SegmentalSnrDb(input, fromOurs);
    const double referenceDb = SegmentalSnrDb(input, fromReference);
    EXPECT_NEAR(oursDb, referenceDb, 0.5) << name;
    std::printf("%s: segmental SNR ours %.2f dB, reference %.2f dB\n", name, oursDb, referenceDb);
  }
}

}  // namespace
