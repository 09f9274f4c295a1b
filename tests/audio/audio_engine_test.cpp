/*
 * Runs the audio engine as the agent side uses it: voice taken out in bundles, voice put in as
 * length-prefixed blocks, and failures told through a message sink. Silent back ends show what
 * happens without a microphone, and WAV files stand in for devices where real voice has to pass.
 * The engine works on threads of its own once started, so results are awaited with a deadline.
 */
#include "audio/audio_engine.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_backends.h"
#include "tests/audio/audio_test_support.h"
#include "tests/audio/test_signals.h"
#include "tests/support/wav_files.h"

namespace {

namespace fs = std::filesystem;
using audio_test::Messages;
using audio_test::WaitFor;

// Builds a length byte followed by that many voice bytes counting up from 0x40. The length has to
// fit one byte, so at most 255; in a block of 200 the values wrap past 0xFF, and the last is 0x07.
FixedBuffer OneBlock(int bytes) {
  FixedBuffer payload;
  payload.AppendByte(static_cast<uint8_t>(bytes));
  for (int i = 0; i < bytes; ++i) payload.AppendByte(static_cast<uint8_t>(0x40 + i));
  return payload;
}

TEST(AudioEngine, AgentSideDoesNothingBeforeStart) {
  Messages messages;
  AudioEngineSymbian engine(MakeSilentBackend(), messages.Sink());
  EXPECT_FALSE(engine.IsStarted());
  const std::vector<uint8_t> frames(400, 7);
  engine.WriteRecorded(frames.data(), 400);
  // The buffer starts filled to show that a take that fails still empties it.
  FixedBuffer out("stale");
  EXPECT_FALSE(engine.TakeOutgoingVoice(out));
  EXPECT_TRUE(out.IsEmpty());
  engine.PutIncomingVoice(OneBlock(100));
  EXPECT_EQ(engine.PlaybackLength(), 0);
  engine.ResetVoiceQueues();
  // All 400 bytes are still queued, so neither the take nor the reset touched them before Start.
  EXPECT_EQ(engine.Queues().OutgoingLength(), 400);
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(AudioEngine, ElapsedMicrosCountsFromConstructionInLow32Bits) {
  ManualClock clock(50'000);
  AudioEngineSymbian engine(MakeSilentBackend(), nullptr, clock);
  EXPECT_EQ(engine.ElapsedMicros(), 0u);
  clock.Advance(1234);
  EXPECT_EQ(engine.ElapsedMicros(), 1'234'000u);
  // The clock now stands 4,294,968 ms after construction, or 4,294,968,000 microseconds. That is
  // 704 more than 32 bits can count, so the expected value is 704.
  clock.Advance(4'294'967 - 1234 + 1);
  EXPECT_EQ(engine.ElapsedMicros(), static_cast<uint32_t>(4'294'968'000ull));
}

TEST(AudioEngine, WithoutAMicrophoneTheUserIsToldAndPlaybackStillRuns) {
  Messages messages;
  AudioEngineSymbian engine(MakeSilentBackend(), messages.Sink());
  engine.Start();
  // A second Start must change nothing: the recorder error is expected once at the end.
  engine.Start();
  ASSERT_TRUE(WaitFor([&] { return !messages.Texts().empty(); }));
  engine.PutIncomingVoice(OneBlock(200));
  ASSERT_TRUE(WaitFor([&] { return engine.PlaybackLength() == 0; }));
  engine.Stop();
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error: Cannot init audio recorder !!!"});
}

std::vector<int16_t> ReadWav(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // An unreadable file gives no samples, so a caller that polls just tries again while the file is
  // still being written.
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

int LoudSamples(const std::vector<int16_t>& samples) {
  int loud = 0;
  for (int16_t s : samples) loud += (s > 1000 || s < -1000) ? 1 : 0;
  return loud;
}

TEST(AudioEngine, SpeechGoesFromTheMicrophoneFileToTheSpeakerFile) {
  char folderTemplate[] = "/tmp/corvane-engine-XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  const fs::path folder = folderTemplate;
  WriteWav(folder / "in.wav", audio_test::SpeechLikeSignal(4000), 8000, 1);

  Messages messages;
  {
    auto choice = ParseDeviceChoice("file:" + (folder / "in.wav").string() + ":" +
                                    (folder / "out.wav").string());
    ASSERT_TRUE(choice.has_value());
    // The engine lives in an inner scope, so it is gone before the folder holding its files is
    // removed.
    AudioEngineSymbian engine(MakeAudioBackend(*choice), messages.Sink());
    engine.Start();
    FixedBuffer bundle;
    ASSERT_TRUE(WaitFor([&] { return engine.TakeOutgoingVoice(bundle); }));
    // A bundle of up to 200 bytes still fits the single length byte put before it below.
    EXPECT_GE(bundle.Length(), 160);
    EXPECT_LE(bundle.Length(), 200);
    EXPECT_EQ(bundle.Length() % 20, 0);

    FixedBuffer payload;
    payload.AppendByte(static_cast<uint8_t>(bundle.Length()));
    payload.Append(bundle);
    engine.PutIncomingVoice(payload);
    ASSERT_TRUE(WaitFor([&] { return engine.PlaybackLength() == 0; }));
    // The speaker file holds silence until the decoded bundle has been played into it.
    EXPECT_TRUE(WaitFor([&] { return LoudSamples(ReadWav(folder / "out.wav")) > 100; }))
        << "the speech came back, not silence";
  }
  fs::remove_all(folder);
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(AudioEngine, ANewBackEndTakesOverTheDevicesDuringACallAndTheQueuesStay) {
  char folderTemplate[] = "/tmp/corvane-engine-XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  const fs::path folder = folderTemplate;
  WriteWav(folder / "in.wav", audio_test::SpeechLikeSignal(4000), 8000, 1);

  Messages messages;
  {
    AudioEngineSymbian engine(MakeSilentBackend(), messages.Sink());
    engine.ReplaceBackend(MakeSilentBackend());
    EXPECT_FALSE(engine.IsStarted()) << "a back end replaced before Start opens nothing";
    engine.Start();
    ASSERT_TRUE(WaitFor([&] { return messages.Texts().size() == 1; })) << "no microphone";
    engine.SetBundleSize(20);
    FixedBuffer bundle;
    EXPECT_FALSE(engine.TakeOutgoingVoice(bundle));
    engine.PutIncomingVoice(OneBlock(100));  // the call's voice keeps the devices running

    engine.ReplaceBackend(
        MakeWavFileBackend((folder / "in.wav").string(), (folder / "out.wav").string()));
    ASSERT_TRUE(WaitFor([&] { return engine.TakeOutgoingVoice(bundle); }))
        << "the new microphone records for the call under way";
    ASSERT_TRUE(WaitFor([&] { return engine.PlaybackLength() == 0; }));
  }
  fs::remove_all(folder);
  // The one text comes from the silent back end; the replacement has a microphone and adds none.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error: Cannot init audio recorder !!!"});
}

}  // namespace
