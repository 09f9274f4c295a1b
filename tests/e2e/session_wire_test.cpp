// What the dialer puts on the wire holds up where the operator's settings are thin: a relay
// reached over TCP alone, replies joined into one read, and no bundle size in the settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/speech_signal.h"

namespace {

// The lab's log lines of the images it sent in state `state` and of the registration images
// it received.
int SentImagesInState(const std::filesystem::path& log, int state) {
  std::ifstream in(log);
  const std::regex image("-> .*\\[IMAGE:\\d+:\\d+:\\d+:\\d+:" + std::to_string(state) + ":");
  int count = 0;
  for (std::string line; std::getline(in, line);) count += std::regex_search(line, image);
  return count;
}

int ReceivedRegistrations(const std::filesystem::path& log) {
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    count += line.find("<- ") != std::string::npos && line.find("[REGIMAGE:") != std::string::npos;
  }
  return count;
}

TEST_F(EndToEnd, OverTcpAloneEveryJoinedReplyIsHandled) {
  // No UDP channels; the echo number rings long enough for an unanswered image to be repeated.
  StartLab("[portal]\nUDPPORT = (absent)\n[lab]\nring_ms = 4500\n");
  lab_->Command("fault tcp join");
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Ringing")) << ann->Transcript();
  ASSERT_TRUE(ann->Expect("status Connected", 10s)) << ann->Transcript();
  ann->Send("hangup");
  ASSERT_TRUE(ann->ExpectPrefix("finished ")) << ann->Transcript();
  EXPECT_EQ(ann->Quit(), 0);

  // Each image was acknowledged at its first sending: the registration was sent once and
  // neither the lab's Registered nor its Ringing image needed a repeat.
  EXPECT_EQ(ReceivedRegistrations(lab_->LogPath()), 1);
  EXPECT_EQ(SentImagesInState(lab_->LogPath(), 5), 1);
  EXPECT_GE(SentImagesInState(lab_->LogPath(), 2), 1);
}

TEST_F(EndToEnd, WithoutABundleSizeVoiceStillFlowsBothWays) {
  if (std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null") != 0) {
    GTEST_SKIP() << "espeak-ng and sox make the speech";
  }
  const auto microphone = root_ / "microphone.wav";
  const auto speaker = root_ / "speaker.wav";
  ASSERT_TRUE(MakeSpeechWav(root_, microphone, "One two three four five six seven.", 5));

  StartLab("[portal]\nRTPBUNDLE = (absent)\n");
  auto ann =
      StartDialer("ann", {"--audio", "file:" + microphone.string() + ":" + speaker.string()});
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  const auto input = ReadPcm16Wav(microphone);
  ASSERT_TRUE(input);
  const auto callMs = static_cast<int>(input->size() / 8);
  ann->Send("sleep " + std::to_string(callMs - 3000));
  ann->Send("hangup");
  ASSERT_TRUE(ann->ExpectPrefix("finished ", std::chrono::milliseconds(callMs + 5000)))
      << ann->Transcript();
  ASSERT_EQ(ann->Quit(), 0);

  const auto output = ReadPcm16Wav(speaker);
  ASSERT_TRUE(output);
  const Alignment echo = BestAlignment(Envelope(*input), Envelope(*output), 300);
  EXPECT_GT(echo.correlation, 0.6);
}

}  // namespace
