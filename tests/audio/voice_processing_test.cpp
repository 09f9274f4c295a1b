#include "audio/voice_processing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/audio/test_signals.h"

namespace {

constexpr int kBlock = VoiceProcessor::kBlockSamples;

double Decibels(const std::vector<int16_t>& samples, size_t from, size_t to) {
  double sum = 1e-9;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return 10 * std::log10(sum / static_cast<double>(to - from));
}

// Speech-like voice with a breath of noise, so that every band of the canceller is excited.
std::vector<int16_t> FarEnd(int samples) {
  std::vector<int16_t> voice = audio_test::SpeechLikeSignal(samples);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 300);
  for (int16_t& s : voice)
    s = static_cast<int16_t>(std::clamp(s + noise(random), -32000.0, 32000.0));
  return voice;
}

// What the microphone hears of the far end: a 40 ms delay and a room that dies away over about
// 150 ms, plus nearEnd.
std::vector<int16_t> ThroughRoom(const std::vector<int16_t>& far,
                                 const std::vector<int16_t>& near) {
  std::vector<int16_t> mic(far.size());
  constexpr int kDelay = 320;
  for (size_t i = 0; i < far.size(); ++i) {
    double echo = 0;
    for (int tap = 0; tap < 1200; tap += 40) {
      const size_t at = i >= static_cast<size_t>(kDelay + tap) ? i - kDelay - tap : far.size();
      if (at < far.size())
        echo += 0.35 * std::exp(-tap / 240.0) * (tap % 80 == 0 ? 1 : -0.6) * far[at];
    }
    mic[i] = static_cast<int16_t>(std::clamp(echo + near[i], -32000.0, 32000.0));
  }
  return mic;
}

std::vector<int16_t> Processed(VoiceProcessor& processor, const std::vector<int16_t>& far,
                               std::vector<int16_t> mic) {
  for (size_t i = 0; i + kBlock <= mic.size(); i += kBlock) {
    processor.FarEndPlayed(far.data() + i);
    processor.ProcessNearEnd(mic.data() + i);
  }
  return mic;
}

TEST(WebRtcVoiceProcessor, NothingOnMeansNoProcessor) {
  EXPECT_EQ(MakeWebRtcVoiceProcessor({}), nullptr);
}

TEST(WebRtcVoiceProcessor, TheFarEndsEchoIsCancelledOnceTheCancellerHasConverged) {
  constexpr int kSamples = 8000 * 8;
  const std::vector<int16_t> far = FarEnd(kSamples);
  const std::vector<int16_t> silence(kSamples, 0);
  const std::vector<int16_t> mic = ThroughRoom(far, silence);
  std::unique_ptr<VoiceProcessor> processor = MakeWebRtcVoiceProcessor({true, false, false});
  ASSERT_NE(processor, nullptr);
  const std::vector<int16_t> out = Processed(*processor, far, mic);
  const double erle = Decibels(mic, 8000 * 3, kSamples) - Decibels(out, 8000 * 3, kSamples);
  EXPECT_GT(erle, 20) << "echo return loss enhancement in dB";
}

TEST(WebRtcVoiceProcessor, NearEndSpeechAloneKeepsMostOfItsLevel) {
  constexpr int kSamples = 8000 * 6;
  const std::vector<int16_t> speech = audio_test::SpeechLikeSignal(kSamples);
  const std::vector<int16_t> silence(kSamples, 0);
  std::unique_ptr<VoiceProcessor> processor = MakeWebRtcVoiceProcessor({true, true, false});
  ASSERT_NE(processor, nullptr);
  const std::vector<int16_t> out = Processed(*processor, silence, speech);
  // The suppressor takes a little of this narrow, very regular voice; noise loses over 10 dB.
  EXPECT_LT(Decibels(speech, 8000 * 2, kSamples) - Decibels(out, 8000 * 2, kSamples), 6);
}

TEST(WebRtcVoiceProcessor, StationaryNoiseIsSuppressed) {
  constexpr int kSamples = 8000 * 6;
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 400);
  std::vector<int16_t> noisy(kSamples);
  for (int16_t& s : noisy) s = static_cast<int16_t>(noise(random));
  const std::vector<int16_t> silence(kSamples, 0);
  std::unique_ptr<VoiceProcessor> processor = MakeWebRtcVoiceProcessor({false, true, false});
  ASSERT_NE(processor, nullptr);
  const std::vector<int16_t> out = Processed(*processor, silence, noisy);
  EXPECT_GT(Decibels(noisy, 8000 * 2, kSamples) - Decibels(out, 8000 * 2, kSamples), 10)
      << "noise reduction in dB";
}

}  // namespace
