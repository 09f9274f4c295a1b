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

// Runs mic through the processor; the far end is handed over in bursts of farBurst blocks,
// each before the first microphone block recorded while it played.
std::vector<int16_t> Processed(VoiceProcessor& processor, const std::vector<int16_t>& far,
                               std::vector<int16_t> mic, size_t farBurst = 1) {
  for (size_t i = 0; i + kBlock <= mic.size(); i += kBlock) {
    if (i % (farBurst * kBlock) == 0) {
      for (size_t j = i; j < i + farBurst * kBlock && j + kBlock <= far.size(); j += kBlock)
        processor.FarEndPlayed(far.data() + j);
    }
    processor.ProcessNearEnd(mic.data() + i);
  }
  return mic;
}

TEST(VoiceProcessor, NothingOnMeansNoProcessor) {
  EXPECT_EQ(MakeVoiceProcessor({}), nullptr);
}

// Also when the far end comes in bursts of blocks, as the speaker's buffers free.
TEST(VoiceProcessor, TheFarEndsEchoIsCancelledOnceTheCancellerHasConverged) {
  constexpr int kSamples = 8000 * 8;
  const std::vector<int16_t> far = FarEnd(kSamples);
  const std::vector<int16_t> silence(kSamples, 0);
  const std::vector<int16_t> mic = ThroughRoom(far, silence);
  for (const size_t burst : {1, 2, 4}) {
    std::unique_ptr<VoiceProcessor> processor = MakeVoiceProcessor({true, false, false});
    ASSERT_NE(processor, nullptr);
    const std::vector<int16_t> out = Processed(*processor, far, mic, burst);
    const double erle = Decibels(mic, 8000 * 3, kSamples) - Decibels(out, 8000 * 3, kSamples);
    EXPECT_GT(erle, 30) << "echo return loss enhancement in dB, far end in bursts of " << burst;
  }
}

TEST(VoiceProcessor, NearEndSpeechAloneKeepsMostOfItsLevel) {
  constexpr int kSamples = 8000 * 6;
  const std::vector<int16_t> speech = audio_test::SpeechLikeSignal(kSamples);
  const std::vector<int16_t> silence(kSamples, 0);
  std::unique_ptr<VoiceProcessor> processor = MakeVoiceProcessor({true, true, false});
  ASSERT_NE(processor, nullptr);
  const std::vector<int16_t> out = Processed(*processor, silence, speech);
  // The suppressor takes a little of this narrow, very regular voice; noise loses over 10 dB.
  EXPECT_LT(Decibels(speech, 8000 * 2, kSamples) - Decibels(out, 8000 * 2, kSamples), 6);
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

double BlockPower(const std::vector<int16_t>& x, size_t block) {
  double sum = 0;
  for (size_t i = block * kBlock; i < (block + 1) * kBlock; ++i)
    sum += static_cast<double>(x[i]) * x[i];
  return sum / kBlock;
}

// The mean power of x's blocks louder than a whisper.
double SpeechPower(const std::vector<int16_t>& x) {
  double sum = 0;
  size_t active = 0;
  for (size_t b = 0; b < x.size() / kBlock; ++b) {
    if (BlockPower(x, b) < 300.0 * 300.0) continue;
    sum += BlockPower(x, b);
    ++active;
  }
  return active > 0 ? sum / static_cast<double>(active) : 0;
}

// The far end talking from 0 s, the near end from 3 s to 7 s in noise 10 dB below its speech,
// and the echo of the far end at echoDb against the near end's speech.
struct DoubleTalk {
  std::vector<int16_t> far, near, nearInNoise, echo;
  std::vector<bool> bothTalk;  // the blocks where both are within 20 dB of their speech level
};

std::optional<DoubleTalk> MakeDoubleTalk(double echoDb) {
  const auto voices = TwoVoices();
  if (!voices) return std::nullopt;
  constexpr size_t kNearFrom = 8000 * 3;
  constexpr size_t kSamples = 8000 * 7;
  DoubleTalk t;
  t.near.assign(kSamples, 0);
  std::copy_n(voices->second.begin(), std::min(kSamples - kNearFrom, voices->second.size()),
              t.near.begin() + kNearFrom);
  const double nearPower = SpeechPower(t.near);
  std::vector<int16_t> far(kSamples, 0);
  std::copy_n(voices->first.begin(), std::min(kSamples, voices->first.size()), far.begin());
  const std::vector<int16_t> silence(kSamples, 0);
  const double scale =
      std::sqrt(nearPower / SpeechPower(ThroughRoom(far, silence))) * std::pow(10, echoDb / 20);
  t.far.resize(kSamples);
  for (size_t i = 0; i < kSamples; ++i)
    t.far[i] = static_cast<int16_t>(std::clamp(far[i] * scale, -32000.0, 32000.0));
  t.echo = ThroughRoom(t.far, silence);
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0, std::sqrt(nearPower / 10));
  t.nearInNoise.resize(kSamples);
  for (size_t i = 0; i < kSamples; ++i)
    t.nearInNoise[i] =
        static_cast<int16_t>(std::clamp(t.near[i] + noise(random), -32000.0, 32000.0));
  const double echoPower = SpeechPower(t.echo);
  for (size_t b = 0; b < kSamples / kBlock; ++b) {
    t.bothTalk.push_back(BlockPower(t.near, b) > nearPower / 100 &&
                         BlockPower(t.echo, b) > echoPower / 100);
  }
  return t;
}

// The gain of near in out over the blocks marked, at the lag the processing delays it by.
double GainOver(const std::vector<int16_t>& near, const std::vector<int16_t>& out,
                const std::vector<bool>& blocks) {
  double best = 0;
  for (size_t lag = 0; lag <= 256; ++lag) {
    double cross = 0, self = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
      if (!blocks[b]) continue;
      for (size_t i = b * kBlock; i < (b + 1) * kBlock && i + lag < out.size(); ++i) {
        cross += static_cast<double>(out[i + lag]) * near[i];
        self += static_cast<double>(near[i]) * near[i];
      }
    }
    if (self > 0) best = std::max(best, cross / self);
  }
  return best;
}

// How much more of the near end the processing takes where both talk than where the near end
// talks alone in the same noise, in dB, over the blocks where both talk.
double DoubleTalkLossDb(const VoiceProcessingOptions& options, const DoubleTalk& t) {
  std::unique_ptr<VoiceProcessor> bothTalk = MakeVoiceProcessor(options);
  std::unique_ptr<VoiceProcessor> nearTalks = MakeVoiceProcessor(options);
  std::vector<int16_t> mic(t.far.size());
  for (size_t i = 0; i < mic.size(); ++i)
    mic[i] = static_cast<int16_t>(std::clamp(t.echo[i] + t.nearInNoise[i], -32000, 32000));
  const std::vector<int16_t> doubleTalk = Processed(*bothTalk, t.far, mic);
  const std::vector<int16_t> alone =
      Processed(*nearTalks, std::vector<int16_t>(t.far.size(), 0), t.nearInNoise);
  return 20 *
         std::log10(GainOver(t.near, alone, t.bothTalk) / GainOver(t.near, doubleTalk, t.bothTalk));
}

// Where both talk, the near end keeps its voice: the processing takes at most 3 dB more of it
// than when it talks alone, with the far end's echo as loud as the near end and 12 dB below.
// A suppressor that judges each band by how much of the far end it holds takes 10 dB and more
// there, most when the echo is loud.
TEST(VoiceProcessor, TheNearEndKeepsItsVoiceWhereBothTalk) {
  for (const double echoDb : {0.0, -12.0}) {
    const std::optional<DoubleTalk> talk = MakeDoubleTalk(echoDb);
    ASSERT_TRUE(talk.has_value()) << "espeak-ng and sox are needed";
    EXPECT_LT(DoubleTalkLossDb({true, true, false}, *talk), 3)
        << "near-end loss in dB with the echo at " << echoDb << " dB";
  }
}

// Without an echo (a headset), the far end talking from the start costs the near end nothing:
// the double-talk detector, which keeps the gate closed on the far end's echo until the
// canceller has learnt the room, must tell that there is no echo to learn.
TEST(VoiceProcessor, WithoutAnEchoTheNearEndKeepsItsVoiceWhileTheFarEndTalks) {
  const auto voices = TwoVoices();
  ASSERT_TRUE(voices.has_value()) << "espeak-ng and sox are needed";
  constexpr size_t kSamples = 8000 * 5;
  DoubleTalk t;
  t.far.assign(kSamples, 0);
  t.near.assign(kSamples, 0);
  std::copy_n(voices->first.begin(), std::min(kSamples, voices->first.size()), t.far.begin());
  std::copy_n(voices->second.begin(), std::min(kSamples, voices->second.size()), t.near.begin());
  t.echo.assign(kSamples, 0);
  t.nearInNoise = t.near;
  const double nearPower = SpeechPower(t.near), farPower = SpeechPower(t.far);
  for (size_t b = 0; b < kSamples / kBlock; ++b) {
    t.bothTalk.push_back(BlockPower(t.near, b) > nearPower / 100 &&
                         BlockPower(t.far, b) > farPower / 100);
  }
  EXPECT_LT(DoubleTalkLossDb({true, true, false}, t), 1) << "near-end loss in dB";
}

// The noise suppressor must judge speech and noise on what is left once the echo is out:
// judged on the microphone's signal, it takes the echo for voice and noise alike and takes
// about 1.5 dB more of the near end's speech than the cancellers alone do in the same double
// talk.
TEST(VoiceProcessor, NoiseSuppressionTakesNoMoreOfTheNearEndInDoubleTalk) {
  const std::optional<DoubleTalk> talk = MakeDoubleTalk(-6);
  ASSERT_TRUE(talk.has_value()) << "espeak-ng and sox are needed";
  const double cancellerAlone = DoubleTalkLossDb({true, false, false}, *talk);
  const double withSuppressor = DoubleTalkLossDb({true, true, false}, *talk);
  EXPECT_LT(withSuppressor - cancellerAlone, 0.5)
      << "double-talk loss in dB: " << cancellerAlone << " with the cancellers alone, "
      << withSuppressor << " with the noise suppressor after them";
}

TEST(VoiceProcessor, StationaryNoiseIsSuppressed) {
  constexpr int kSamples = 8000 * 6;
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 400);
  std::vector<int16_t> noisy(kSamples);
  for (int16_t& s : noisy) s = static_cast<int16_t>(noise(random));
  const std::vector<int16_t> silence(kSamples, 0);
  std::unique_ptr<VoiceProcessor> processor = MakeVoiceProcessor({false, true, false});
  ASSERT_NE(processor, nullptr);
  const std::vector<int16_t> out = Processed(*processor, silence, noisy);
  EXPECT_GT(Decibels(noisy, 8000 * 2, kSamples) - Decibels(out, 8000 * 2, kSamples), 10)
      << "noise reduction in dB";
}

}  // namespace
