// Speech both ways: the console dialer calls the lab's echo number with a spoken sentence as
// its microphone and records its speaker; the speech must come back, later by the round trip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/speech_signal.h"

namespace {

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Speaks text into an 8 kHz mono WAV, after leadSeconds of silence and with 3 s after it.
bool MakeSpeech(const std::filesystem::path& folder, const std::string& name,
                const std::string& text, int leadSeconds) {
  const auto spoken = folder / (name + "-spoken.wav");
  const std::string make = "espeak-ng -w " + spoken.string() + " '" + text +
                           "' 2>/dev/null && sox " + spoken.string() + " -r 8000 -c 1 -b 16 " +
                           (folder / (name + ".wav")).string() + " pad " +
                           std::to_string(leadSeconds) + " 3";
  return std::system(make.c_str()) == 0;
}

TEST_F(EndToEnd, EchoCallCarriesSpeechBothWays) {
  if (!Have("espeak-ng") || !Have("sox")) GTEST_SKIP() << "espeak-ng and sox make the speech";
  const auto spoken = root_ / "spoken.wav";
  const auto microphone = root_ / "microphone.wav";
  const auto speaker = root_ / "speaker.wav";
  // Five seconds of silence first, so the call is up before the speech starts.
  const std::string make =
      "espeak-ng -w " + spoken.string() +
      " 'The quick brown fox jumps over the lazy dog. One two three four five.' 2>/dev/null"
      " && sox " +
      spoken.string() + " -r 8000 -c 1 -b 16 " + microphone.string() + " pad 5 3";
  ASSERT_EQ(std::system(make.c_str()), 0);

  StartLab();
  auto ann =
      StartDialer("ann", {"--audio", "file:" + microphone.string() + ":" + speaker.string()});
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  const auto input = ReadPcm16Wav(microphone);
  ASSERT_TRUE(input);
  const auto callMs = static_cast<int>(input->size() / 8) + 1000;
  ann->Send("sleep " + std::to_string(callMs - 4000));
  ann->Send("hangup");
  ASSERT_TRUE(ann->ExpectPrefix("finished ", std::chrono::milliseconds(callMs + 5000)))
      << ann->Transcript();
  ASSERT_EQ(ann->Quit(), 0);

  const auto output = ReadPcm16Wav(speaker);
  ASSERT_TRUE(output) << "the speaker recording is not a 16-bit PCM WAV";
  const Alignment echo = BestAlignment(Envelope(*input), Envelope(*output), 300);
  std::cout << "round trip through the echo number: " << echo.lagWindows * 10
            << " ms (envelope correlation " << echo.correlation << ")\n";
  RecordProperty("round_trip_ms", echo.lagWindows * 10);
  EXPECT_GT(echo.correlation, 0.6);
  EXPECT_GT(echo.lagWindows, 0);
}

// The demo's call: the sentence begins at the first sample, with no silence to cover the
// sign-in or the dialling. The file microphone starts with the call's voice, so the whole
// sentence comes back, not just the part still left once the call was up.
TEST_F(EndToEnd, AFileMicrophoneStartsWithTheCallsVoice) {
  if (!Have("espeak-ng") || !Have("sox")) GTEST_SKIP() << "espeak-ng and sox make the speech";
  ASSERT_TRUE(MakeSpeech(
      root_, "demo-mic",
      "Hello from Corvane. This is the demo call to the echo number of the lab operator.", 0));
  const auto microphone = root_ / "demo-mic.wav";
  const auto speaker = root_ / "demo-speaker.wav";

  StartLab();
  auto ann =
      StartDialer("ann", {"--audio", "file:" + microphone.string() + ":" + speaker.string()});
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("sleep 2000");
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  const auto input = ReadPcm16Wav(microphone);
  ASSERT_TRUE(input);
  const auto callMs = static_cast<int>(input->size() / 8) + 1000;
  ann->Send("sleep " + std::to_string(callMs));
  ann->Send("hangup");
  ASSERT_TRUE(ann->ExpectPrefix("finished ", std::chrono::milliseconds(callMs + 5000)))
      << ann->Transcript();
  ASSERT_EQ(ann->Quit(), 0);

  const auto output = ReadPcm16Wav(speaker);
  ASSERT_TRUE(output) << "the speaker recording is not a 16-bit PCM WAV";
  const std::vector<double> spoken = Envelope(*input);
  const std::vector<double> heard = Envelope(*output);
  const Alignment echo = BestAlignment(spoken, heard, 300);
  // The correlation runs over the whole sentence only when the recording reaches past its end.
  ASSERT_GE(heard.size(), spoken.size() + static_cast<size_t>(echo.lagWindows));
  EXPECT_GT(echo.correlation, 0.6);
  // Each half of the sentence on its own came back at that round trip, the first one too.
  const size_t half = spoken.size() / 2;
  const std::vector<double> heardFromLag(heard.begin() + echo.lagWindows, heard.end());
  const std::vector<double> firstHalf(spoken.begin(), spoken.begin() + half);
  const std::vector<double> heardFirstHalf(heardFromLag.begin(), heardFromLag.begin() + half);
  const std::vector<double> secondHalf(spoken.begin() + half, spoken.end());
  const std::vector<double> heardSecondHalf(heardFromLag.begin() + half,
                                            heardFromLag.begin() + spoken.size());
  const double first = BestAlignment(firstHalf, heardFirstHalf, 0).correlation;
  const double second = BestAlignment(secondHalf, heardSecondHalf, 0).correlation;
  std::cout << "the sentence came back " << echo.lagWindows * 10
            << " ms later; envelope correlation of its halves " << first << ", " << second << "\n";
  EXPECT_GT(first, 0.6);
  EXPECT_GT(second, 0.6);
}

TEST_F(EndToEnd, TwoDialersHearEachOther) {
  if (!Have("espeak-ng") || !Have("sox")) GTEST_SKIP() << "espeak-ng and sox make the speech";
  ASSERT_TRUE(MakeSpeech(root_, "ann-mic", "The quick brown fox jumps over the lazy dog.", 5));
  ASSERT_TRUE(
      MakeSpeech(root_, "bob-mic", "Seven silver swans swim silently south, one by one.", 5));
  const auto audio = [&](const std::string& name) {
    return "file:" + (root_ / (name + "-mic.wav")).string() + ":" +
           (root_ / (name + "-speaker.wav")).string();
  };

  StartLab();
  auto ann = StartDialer("ann", {"--audio", audio("ann")});
  auto bob = StartDialer("bob", {"--audio", audio("bob"), "--auto-answer"});
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ASSERT_TRUE(bob->SignIn("bob", "pw2", "5552002")) << bob->Transcript();
  ann->Send("dial bob");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  ann->Send("sleep 9000");
  ann->Send("hangup");
  ASSERT_TRUE(ann->ExpectPrefix("finished ", 15s)) << ann->Transcript();
  ASSERT_TRUE(bob->ExpectPrefix("finished ", 5s)) << bob->Transcript();
  ASSERT_EQ(ann->Quit(), 0);
  ASSERT_EQ(bob->Quit(), 0);

  const auto envelope = [&](const std::string& file) {
    const auto samples = ReadPcm16Wav(root_ / file);
    return samples ? Envelope(*samples) : std::vector<double>{};
  };
  const Alignment annHearsBob =
      BestAlignment(envelope("bob-mic.wav"), envelope("ann-speaker.wav"), 300);
  const Alignment bobHearsAnn =
      BestAlignment(envelope("ann-mic.wav"), envelope("bob-speaker.wav"), 300);
  std::cout << "ann hears bob " << annHearsBob.lagWindows * 10 << " ms later (correlation "
            << annHearsBob.correlation << "), bob hears ann " << bobHearsAnn.lagWindows * 10
            << " ms later (correlation " << bobHearsAnn.correlation << ")\n";
  EXPECT_GT(annHearsBob.correlation, 0.6);
  EXPECT_GT(bobHearsAnn.correlation, 0.6);
}

}  // namespace

namespace {

// The 10 ms windows louder than a whisper, first to last.
std::pair<int, int> LoudSpan(const std::vector<double>& envelope) {
  int first = -1;
  int last = -1;
  for (int i = 0; i < static_cast<int>(envelope.size()); ++i) {
    if (envelope[i] < 500) continue;
    if (first < 0) first = i;
    last = i;
  }
  return {first, last};
}

TEST_F(EndToEnd, AMutedCallsEchoComesBackSilent) {
  if (!Have("sox")) GTEST_SKIP() << "sox makes the tone";
  const auto microphone = root_ / "tone.wav";
  const auto speaker = root_ / "speaker.wav";
  // A steady tone for longer than the sign-in and the call take.
  ASSERT_EQ(std::system(
                ("sox -n -r 8000 -c 1 -b 16 " + microphone.string() + " synth 30 sine 440 vol 0.5")
                    .c_str()),
            0);

  StartLab();
  auto ann =
      StartDialer("ann", {"--audio", "file:" + microphone.string() + ":" + speaker.string()});
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("mute");
  ASSERT_TRUE(ann->Expect("refused mute: no call is up")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  // Two seconds of echoed tone, then three muted.
  ann->Send("sleep 2000");
  ann->Send("mute");
  ASSERT_TRUE(ann->Expect("muted", 10s)) << ann->Transcript();
  ann->Send("sleep 3000");
  ann->Send("hangup");
  ASSERT_TRUE(ann->ExpectPrefix("finished ", 10s)) << ann->Transcript();
  ASSERT_EQ(ann->Quit(), 0);

  const auto output = ReadPcm16Wav(speaker);
  ASSERT_TRUE(output) << "the speaker recording is not a 16-bit PCM WAV";
  const auto [first, last] = LoudSpan(Envelope(*output));
  ASSERT_GE(first, 0) << "the unmuted tone came back";
  const int loudMs = (last - first + 1) * 10;
  std::cout << "echoed tone: " << loudMs << " ms\n";
  // Unmuted, the echo would last the whole five seconds of the call.
  EXPECT_GT(loudMs, 1000);
  EXPECT_LT(loudMs, 3500) << "the echo went on for " << loudMs << " ms after two unmuted seconds";
}

}  // namespace
