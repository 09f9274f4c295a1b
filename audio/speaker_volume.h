// The speaker's volume: a gain of 0 to 100 per cent on the decoded samples of a call, applied
// by the playback worker to each block just before it is written to the speaker.
//
//   percent 100: the samples as decoded      percent 0: silence
//
// The gain never amplifies, so a scaled sample always fits 16 bits; a percent outside 0 to
// 100 counts as the nearer end.
//
// Pure: samples in place, no allocation, no lock. Threads: any.
#pragma once

#include <cstdint>

inline constexpr int kFullSpeakerVolume = 100;

// percent brought into 0 to 100.
int ClampSpeakerVolume(int percent);

// Multiplies count samples by percent / 100, rounding to the nearest (halves away from zero).
void ScaleSamples(int16_t* samples, int count, int percent);
