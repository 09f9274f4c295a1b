#include "audio/speaker_volume.h"

#include <algorithm>

int ClampSpeakerVolume(int percent) {
  return std::clamp(percent, 0, kFullSpeakerVolume);
}

void ScaleSamples(int16_t* samples, int count, int percent) {
  const int32_t gain = ClampSpeakerVolume(percent);
  if (gain == kFullSpeakerVolume) return;
  for (int i = 0; i < count; ++i) {
    // |sample × gain| is at most 32768 × 100, and the quotient no larger than the sample.
    const int32_t product = samples[i] * gain;
    const int32_t half = product < 0 ? -kFullSpeakerVolume / 2 : kFullSpeakerVolume / 2;
    samples[i] = static_cast<int16_t>((product + half) / kFullSpeakerVolume);
  }
}
