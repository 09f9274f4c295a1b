// Signals and measures shared by the audio tests: a speech-like test signal and SNR figures.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/g729a.h"

namespace audio_test {

// A voiced, speech-like signal: a pitch that glides between 100 and 220 Hz with a few
// harmonics, an amplitude that rises and falls like syllables, and short pauses.
inline std::vector<int16_t> SpeechLikeSignal(int samples) {
  std::vector<int16_t> out(samples);
  double phase = 0;
  for (int i = 0; i < samples; ++i) {
    const double t = i / 8000.0;
    const double pitch = 160 + 60 * std::sin(2 * M_PI * 0.7 * t);
    phase += 2 * M_PI * pitch / 8000.0;
    const double syllable = std::sin(2 * M_PI * 2.5 * t);
    const double envelope = syllable > 0 ? syllable : 0;
    double value = 0;
    for (int h = 1; h <= 6; ++h) value += std::sin(h * phase) / h;
    out[i] = static_cast<int16_t>(6000 * envelope * value);
  }
  return out;
}

inline std::vector<int16_t> EncodeAndDecode(const std::vector<int16_t>& pcm,
                                            std::vector<uint8_t>* codedOut = nullptr) {
  G729aEncoder* encoder = G729aCreateEncoder();
  G729aDecoder* decoder = G729aCreateDecoder();
  std::vector<int16_t> decoded;
  for (size_t i = 0; i + kPcmFrameSamples <= pcm.size(); i += kPcmFrameSamples) {
    uint8_t coded[kCodedFrameBytes];
    int16_t frame[kPcmFrameSamples];
    G729aEncode(encoder, pcm.data() + i, coded);
    G729aDecode(decoder, coded, frame);
    if (codedOut != nullptr) codedOut->insert(codedOut->end(), coded, coded + kCodedFrameBytes);
    decoded.insert(decoded.end(), frame, frame + kPcmFrameSamples);
  }
  G729aReleaseEncoder(encoder);
  G729aReleaseDecoder(decoder);
  return decoded;
}

inline std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& coded) {
  G729aDecoder* decoder = G729aCreateDecoder();
  std::vector<int16_t> decoded(coded.size() / kCodedFrameBytes * kPcmFrameSamples);
  for (size_t f = 0; f < coded.size() / kCodedFrameBytes; ++f) {
    G729aDecode(decoder, coded.data() + f * kCodedFrameBytes,
                decoded.data() + f * kPcmFrameSamples);
  }
  G729aReleaseDecoder(decoder);
  return decoded;
}

// The codec's output lags its input by its 5 ms look-ahead.
constexpr int kCodecDelaySamples = 40;

// Signal-to-noise ratio in dB of test against reference over their common length, with
// test[i + delay] compared to reference[i].
inline double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& test,
                    size_t delay = 0) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < reference.size() && i + delay < test.size(); ++i) {
    const double r = reference[i], d = r - test[i + delay];
    signal += r * r;
    noise += d * d;
  }
  if (noise == 0) return 200;
  return 10 * std::log10(signal / noise);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<int16_t> ReadPcm(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  std::vector<int16_t> pcm(bytes.size() / 2);
  for (size_t i = 0; i < pcm.size(); ++i) {
    pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return pcm;
}

}  // namespace audio_test
