// Reading a sound file as voice: any file libsndfile reads (WAV in any sample format, rate and
// channel count), turned into 8 kHz mono 16-bit samples the way the file microphone hears it.
//
// Threads: any thread; no shared state. Ownership: the caller owns the returned samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The file's samples converted to 8 kHz mono, or nothing with the reason (naming the path) in
// problem when the file cannot be opened, is not a sound file or holds more than an hour.
std::optional<std::vector<int16_t>> ReadWavAs8kMono(const std::string& path, std::string& problem);
