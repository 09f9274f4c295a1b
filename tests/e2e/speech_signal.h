// Speech signals for the voice tests: reading 16-bit PCM WAV files, 10 ms energy envelopes,
// and the lag at which two envelopes line up best.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The samples of a mono 16-bit PCM WAV file; nullopt when it is not one.
std::optional<std::vector<int16_t>> ReadPcm16Wav(const std::filesystem::path& path);

// RMS of each 10 ms (80-sample) window.
std::vector<double> Envelope(const std::vector<int16_t>& samples);

struct Alignment {
  int lagWindows = 0;      // how many 10 ms windows later the second signal follows the first
  double correlation = 0;  // Pearson correlation of the envelopes at that lag
};

// Speaks text with espeak-ng into an 8 kHz mono 16-bit WAV at wav, after leadSeconds of
// silence and with 3 s of silence after it, in espeak-ng's voice (its default when empty);
// false when the tools fail.
bool MakeSpeechWav(const std::filesystem::path& scratchFolder, const std::filesystem::path& wav,
                   const std::string& text, int leadSeconds, const std::string& voice = {});

// The lag in [0, maxLag] at which `later` best follows `earlier`.
Alignment BestAlignment(const std::vector<double>& earlier, const std::vector<double>& later,
                        int maxLag);
