// WriteWav: a 16-bit PCM WAV file of the given samples (interleaved when channels > 1), through
// libsndfile, for tests that feed a file to the audio side. Fails the test when it cannot.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <vector>

inline void WriteWav(const std::filesystem::path& path, const std::vector<int16_t>& samples,
                     int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
  sf_close(file);
}
