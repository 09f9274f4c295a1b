#include "audio/voice_processing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/audio/test_signals.h"
#include "tests/e2e/speech_signal.h"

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

// The gain of near in out over [from, to), at the lag the processing delays it by.
double GainOf(const std::vector<int16_t>& near, const std::vector<int16_t>& out, size_t from,
              size_t to) {
  double best = 0;
  for (size_t lag = 0; lag <= 256; ++lag) {
    double cross = 0, self = 0;
    for (size_t i = from; i < to; ++i) {
      cross += static_cast<double>(out[i + lag]) * near[i];
      self += static_cast<double>(near[i]) * near[i];
    }
    best = std::max(best, cross / self);
  }
  return best;
}

// Two spoken voices, 8 kHz, 16-bit; nullopt when espeak-ng or sox fail.
std::optional<std::pair<std::vector<int16_t>, std::vector<int16_t>>> TwoVoices() {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() /
      ("corvane-voice-processing-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  const auto farWav = scratch / "far.wav";
  const auto nearWav = scratch / "near.wav";
  const bool spoken =
      MakeSpeechWav(scratch, farWav,
                    "The quick brown fox jumps over the lazy dog. Five boxing wizards jump "
                    "quickly. How vexingly quick daft zebras jump.",
                    0) &&
      MakeSpeechWav(scratch, nearWav,
                    "Hello, can you hear me well? I am calling about the invoice for March.", 0);
  std::optional<std::vector<int16_t>> far = spoken ? ReadPcm16Wav(farWav) : std::nullopt;
  std::optional<std::vector<int16_t>> near = spoken ? ReadPcm16Wav(nearWav) : std::nullopt;
  std::filesystem::remove_all(scratch);
  if (!far || !near) return std::nullopt;
  return std::pair{std::move(*far), std::move(*near)};
}

// How much more of near the processing takes when the far end talks too (far's echo is in the
// microphone) than when near talks alone in the same noise, in dB, over [from, end - 256).
double DoubleTalkLossDb(const VoiceProcessingOptions& options, const std::vector<int16_t>& far,
                        const std::vector<int16_t>& near, const std::vector<int16_t>& nearInNoise,
                        size_t from) {
  std::unique_ptr<VoiceProcessor> bothTalk = MakeWebRtcVoiceProcessor(options);
  std::unique_ptr<VoiceProcessor> nearTalks = MakeWebRtcVoiceProcessor(options);
  const std::vector<int16_t> silence(far.size(), 0);
  const std::vector<int16_t> doubleTalk = Processed(*bothTalk, far, ThroughRoom(far, nearInNoise));
  const std::vector<int16_t> alone = Processed(*nearTalks, silence, nearInNoise);
  const size_t to = far.size() - 256;
  return 20 * std::log10(GainOf(near, alone, from, to) / GainOf(near, doubleTalk, from, to));
}

// Double talk in noise 10 dB below the near end's speech, after 3 s of the far end alone. The
// noise suppressor must judge speech and noise on what is left once the echo is out: judged on
// the microphone's signal, it takes the echo for voice and noise alike and takes about 1.5 dB
// more of the near end's speech than the canceller alone does in the same double talk.
TEST(WebRtcVoiceProcessor, NoiseSuppressionTakesNoMoreOfTheNearEndInDoubleTalk) {
  const auto voices = TwoVoices();
  ASSERT_TRUE(voices.has_value()) << "espeak-ng and sox are needed";
  constexpr size_t kBothTalk = 8000 * 3;
  constexpr size_t kSamples = 8000 * 7;
  std::vector<int16_t> far(kSamples, 0);
  std::copy_n(voices->first.begin(), std::min(kSamples, voices->first.size()), far.begin());
  std::vector<int16_t> near(kSamples, 0);
  std::copy_n(voices->second.begin(), std::min(kSamples - kBothTalk, voices->second.size()),
              near.begin() + kBothTalk);
  double speechPower = 0;
  size_t active = 0;
  for (int16_t s : near) {
    if (std::abs(s) > 300) {
      speechPower += static_cast<double>(s) * s;
      ++active;
    }
  }
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0,
                                         std::sqrt(speechPower / static_cast<double>(active) / 10));
  std::vector<int16_t> nearInNoise(kSamples);
  for (size_t i = 0; i < kSamples; ++i)
    nearInNoise[i] = static_cast<int16_t>(std::clamp(near[i] + noise(random), -32000.0, 32000.0));

  const double cancellerAlone =
      DoubleTalkLossDb({true, false, false}, far, near, nearInNoise, kBothTalk);
  const double withSuppressor =
      DoubleTalkLossDb({true, true, false}, far, near, nearInNoise, kBothTalk);
  EXPECT_LT(withSuppressor - cancellerAlone, 0.5)
      << "double-talk loss in dB: " << cancellerAlone << " with the canceller alone, "
      << withSuppressor << " with the noise suppressor after it";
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
