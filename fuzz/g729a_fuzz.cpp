// The G.729 Annex A codec fed arbitrary input both ways, as received voice and the microphone
// may hold anything: the bytes decode as coded frames (every frame decodes, erased or not, and
// the erasure rule is exactly the one documented), the speech decoded from them is encoded
// again, and the same bytes encode as raw PCM frames, full-scale edges and all; every encode
// gives a whole frame.
//
// The same bytes then run once more as a script of a call's voice, for the states that single
// random frames seldom reach: a frame held for many frames in a row (the gain predictor and
// the pitch memory drift), runs of erased frames between received ones (concealment and its
// recovery), and microphone signals of chosen level and spectrum (tones, clipped tones, pulse
// trains at a pitch period, noise, a DC offset, swelling or fading) whose coded frames the
// decoder then plays, some of them erased on the way.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "audio/g729a.h"
#include "fuzz/fuzz_support.h"

namespace {

// Bounds on one script, so that every input runs in a few milliseconds.
constexpr int kScriptDecodes = 600;
constexpr int kScriptEncodes = 40;

bool HasZeroPair(const uint8_t* coded) {
  for (int i = 0; i < kCodedFrameBytes; i += 2) {
    if (coded[i] == 0 && coded[i + 1] == 0) return true;
  }
  return false;
}

struct Codec {
  G729aDecoder* decoder = G729aCreateDecoder();
  G729aEncoder* encoder = G729aCreateEncoder();
  int decodesLeft = kScriptDecodes;
  int encodesLeft = kScriptEncodes;

  Codec() { FUZZ_CHECK(decoder != nullptr && encoder != nullptr); }
  ~Codec() {
    FUZZ_CHECK(G729aReleaseEncoder(encoder));
    FUZZ_CHECK(G729aReleaseDecoder(decoder));
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  void Decode(const uint8_t* frame) {
    int16_t pcm[kPcmFrameSamples];
    FUZZ_CHECK(G729aIsErasedFrame(frame) == HasZeroPair(frame));
    FUZZ_CHECK(G729aDecode(decoder, frame, pcm));
    --decodesLeft;
  }
};

// Zeroes the byte pair at pair (0 … 4), which marks the frame as erased.
void Erase(uint8_t* frame, int pair) {
  frame[2 * pair] = 0;
  frame[2 * pair + 1] = 0;
}

// One microphone signal: up to two partials of a chosen kind, noise and a DC offset, its level
// moving from one frame to the next; samples beyond full scale are clipped as a sound card does.
class Signal {
 public:
  explicit Signal(FuzzInput& in)
      : kind_(in.Byte() % 4),
        step1_(Step(in.Uint16())),
        step2_(Step(in.Uint16())),
        amplitude1_(Level(in.Byte())),
        amplitude2_(Level(in.Byte())),
        noise_(Level(in.Byte()) / 4),
        offset_(static_cast<int8_t>(in.Byte()) * 256.0),
        period_(1 + in.Byte()),
        swell_(0.75 + in.Byte() / 256.0),
        noiseState_(in.Uint32() | 1) {}

  void NextFrame(int16_t* pcm) {
    for (int i = 0; i < kPcmFrameSamples; ++i, ++sample_) {
      const double value = offset_ +
                           gain_ * (Partial(phase1_, amplitude1_) + Partial(phase2_, amplitude2_)) +
                           noise_ * Noise();
      phase1_ = std::fmod(phase1_ + step1_, 2 * std::numbers::pi);
      phase2_ = std::fmod(phase2_ + step2_, 2 * std::numbers::pi);
      pcm[i] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, value))));
    }
    gain_ = std::fmin(gain_ * swell_, 64.0);
  }

 private:
  // Phase step per sample for a frequency of 0 … 4000 Hz at 8 kHz.
  static double Step(uint16_t raw) { return std::numbers::pi * raw / 65535.0; }
  // Up to about four times full scale, so that clipping is reachable; 0 stays silent.
  static double Level(uint8_t raw) { return raw * raw * 2.0; }

  double Partial(double phase, double amplitude) const {
    switch (kind_) {
      case 0:
        return amplitude * std::sin(phase);
      case 1:
        return std::sin(phase) < 0 ? -amplitude : amplitude;
      case 2:
        return sample_ % period_ == 0 ? amplitude : 0.0;
      default:
        return amplitude * (phase / std::numbers::pi - 1);
    }
  }

  double Noise() {
    noiseState_ ^= noiseState_ << 13;
    noiseState_ ^= noiseState_ >> 17;
    noiseState_ ^= noiseState_ << 5;
    return static_cast<int32_t>(noiseState_) / 2147483648.0;
  }

  int kind_;
  double step1_, step2_, amplitude1_, amplitude2_, noise_, offset_;
  long period_;
  double swell_;
  uint32_t noiseState_;
  double phase1_ = 0, phase2_ = 0, gain_ = 1;
  long sample_ = 0;
};

// Each step starts with an operation byte: its low two bits choose what happens, the rest how
// often (1 … 64 frames).
void RunScript(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Codec codec;
  while (in.Remaining() > 0 && codec.decodesLeft > 0 && codec.encodesLeft > 0) {
    const uint8_t op = in.Byte();
    const int count = 1 + (op >> 2);
    uint8_t frame[kCodedFrameBytes] = {};
    switch (op & 3) {
      case 0: {  // one received frame, held
        const std::string_view bytes = in.Bytes(kCodedFrameBytes);
        std::memcpy(frame, bytes.data(), bytes.size());
        for (int i = 0; i < count && codec.decodesLeft > 0; ++i) codec.Decode(frame);
        break;
      }
      case 1: {  // a run of erased frames, each marked at a pair of its own
        const std::string_view bytes = in.Bytes(kCodedFrameBytes);
        std::memcpy(frame, bytes.data(), bytes.size());
        for (int i = 0; i < count && codec.decodesLeft > 0; ++i) {
          uint8_t erased[kCodedFrameBytes];
          std::memcpy(erased, frame, sizeof erased);
          Erase(erased, static_cast<int>((i + bytes.size()) % 5));
          codec.Decode(erased);
        }
        break;
      }
      default: {  // the microphone's signal, coded and played; op bit 0 erases every other
        Signal signal(in);
        const bool eraseSome = (op & 1) != 0;
        for (int i = 0; i < count && codec.encodesLeft > 0 && codec.decodesLeft > 0; ++i) {
          int16_t pcm[kPcmFrameSamples];
          signal.NextFrame(pcm);
          FUZZ_CHECK(G729aEncode(codec.encoder, pcm, frame));
          --codec.encodesLeft;
          if (eraseSome && i % 2 == 1) Erase(frame, i % 5);
          codec.Decode(frame);
        }
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  G729aDecoder* decoder = G729aCreateDecoder();
  G729aEncoder* reEncoder = G729aCreateEncoder();
  G729aEncoder* pcmEncoder = G729aCreateEncoder();
  FUZZ_CHECK(decoder != nullptr && reEncoder != nullptr && pcmEncoder != nullptr);
  int16_t pcm[kPcmFrameSamples];
  uint8_t coded[kCodedFrameBytes];
  for (size_t at = 0; at + kCodedFrameBytes <= size; at += kCodedFrameBytes) {
    const uint8_t* frame = data + at;
    FUZZ_CHECK(G729aIsErasedFrame(frame) == HasZeroPair(frame));
    FUZZ_CHECK(G729aDecode(decoder, frame, pcm));
    FUZZ_CHECK(G729aEncode(reEncoder, pcm, coded));
  }
  for (size_t at = 0; at + kPcmFrameBytes <= size; at += kPcmFrameBytes) {
    std::memcpy(pcm, data + at, kPcmFrameBytes);
    FUZZ_CHECK(G729aEncode(pcmEncoder, pcm, coded));
  }
  FUZZ_CHECK(G729aReleaseEncoder(pcmEncoder));
  FUZZ_CHECK(G729aReleaseEncoder(reEncoder));
  FUZZ_CHECK(G729aReleaseDecoder(decoder));
  RunScript(data, size);
  return 0;
}
