/*
 * Turns a sent and a recorded voice into a measure of how well one repeats the other. Samples read
 * from a WAV are reduced to one loudness value per 80-sample window, and two such envelopes are
 * compared at each lag up to a limit, so waveform and phase do not matter. The functions share no
 * state; the speech itself is made by outside tools run through the shell.
 */
#include "tests/e2e/speech_signal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// The step through uint8_t keeps bytes from 0x80 up from being sign-extended. Four bytes must be
// readable at p.
uint32_t Le32(const char* p) {
  return static_cast<uint32_t>(static_cast<uint8_t>(p[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
}

uint16_t Le16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

// Pearson correlation over the windows where a and b shifted by lag overlap; lag must not be
// negative. With 500 windows in a, 600 in b and a lag of 200, only the first 400 windows of a
// count. The size test comes before the subtraction, which would otherwise wrap around when lag
// exceeds b.
double Correlation(const std::vector<double>& a, const std::vector<double>& b, int lag) {
  const size_t n = std::min(a.size(), b.size() > static_cast<size_t>(lag) ? b.size() - lag : 0);
  if (n < 10) return 0;
  double meanA = 0, meanB = 0;
  for (size_t i = 0; i < n; ++i) {
    meanA += a[i];
    meanB += b[i + lag];
  }
  meanA /= n;
  meanB /= n;
  double cross = 0, varA = 0, varB = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = a[i] - meanA;
    const double y = b[i + lag] - meanB;
    cross += x * y;
    varA += x * x;
    varB += y * y;
  }
  // A constant envelope has no variance; it yields 0 instead of a division by zero.
  return varA > 0 && varB > 0 ? cross / std::sqrt(varA * varB) : 0;
}

}  // namespace

std::optional<std::vector<int16_t>> ReadPcm16Wav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty and ends here too.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return std::nullopt;
  }
  bool pcm16Mono = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = Le32(bytes.data() + at + 4);
    const size_t body = at + 8;
    // Offsets 0, 2 and 14 hold the format tag (1 is PCM), the channel count and the bits per
    // sample. The sample rate is not checked. A data chunk counts only after a matching format
    // chunk.
    if (id == "fmt " && body + 16 <= bytes.size()) {
      pcm16Mono = Le16(bytes.data() + body) == 1 && Le16(bytes.data() + body + 2) == 1 &&
                  Le16(bytes.data() + body + 14) == 16;
    } else if (id == "data" && pcm16Mono) {
      // The declared size may exceed what the file holds, so the bytes present set the limit; an
      // odd last byte is dropped.
      const size_t available = std::min<size_t>(size, bytes.size() - body) / 2;
      std::vector<int16_t> samples(available);
      std::memcpy(samples.data(), bytes.data() + body, available * 2);
      return samples;
    }
    // RIFF chunks are padded to an even length: a 5-byte chunk at 12 has its body at 20 and the
    // next chunk at 26.
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

std::vector<double> Envelope(const std::vector<int16_t>& samples) {
  std::vector<double> envelope;
  // A partial window at the end is dropped: 165 samples give two values. The windows last 10 ms
  // only at 8000 samples a second.
  for (size_t start = 0; start + 80 <= samples.size(); start += 80) {
    double energy = 0;
    for (size_t i = start; i < start + 80; ++i) energy += double(samples[i]) * samples[i];
    envelope.push_back(std::sqrt(energy / 80));
  }
  return envelope;
}

Alignment BestAlignment(const std::vector<double>& earlier, const std::vector<double>& later,
                        int maxLag) {
  Alignment best;
  for (int lag = 0; lag <= maxLag; ++lag) {
    const double r = Correlation(earlier, later, lag);
    // Strictly greater, so the smallest lag wins a tie, and signals that never correlate
    // positively keep the initial lag 0 and correlation 0.
    if (r > best.correlation) best = {lag, r};
  }
  return best;
}

bool MakeSpeechWav(const std::filesystem::path& scratchFolder, const std::filesystem::path& wav,
                   const std::string& text, int leadSeconds, const std::string& voice) {
  // The intermediate file takes its name from the stem of wav, so ann.wav goes through
  // ann-spoken.wav; calls sharing a scratch folder need different stems to keep theirs apart.
  const auto spoken = scratchFolder / (wav.stem().string() + "-spoken.wav");
  const std::string voiceOption = voice.empty() ? "" : "-v '" + voice + "' ";
  const std::string make = "espeak-ng " + voiceOption + "-w '" + spoken.string() + "' '" + text +
                           "' 2>/dev/null && sox '" + spoken.string() + "' -r 8000 -c 1 -b 16 '" +
                           wav.string() + "' pad " + std::to_string(leadSeconds) + " 3";
  // The && in the command lets sox run only after espeak-ng succeeded, so this one exit status
  // covers both tools.
  return std::system(make.c_str()) == 0;
}
