// Echo calls on the sound card, through a real PulseAudio of their own: a private runtime
// folder and socket, null sinks and nothing else that plays or records. The microphone is the
// monitor of the "mic" sink, into which a spoken sentence is played; the speaker is the "call"
// sink (or a "headset" sink plugged in for the test), whose monitor is recorded. The sentence
// must come back from the echo number into the speaker's sink, on a stream that tells the
// desktop it is a phone call, and go on coming back once the headset is unplugged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/sound_server.h"
#include "tests/e2e/speech_signal.h"

namespace {

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A sound server with "call" and "mic" sinks, a spoken sentence, the lab and a dialer on the
// sound card that signs in and calls the echo number.
class SoundCardCall : public EndToEnd {
 protected:
  void SetUp() override {
    if (!Have("pulseaudio") || !Have("pactl") || !Have("paplay") || !Have("parecord")) {
      GTEST_SKIP() << "PulseAudio cannot start here: pulseaudio and pulseaudio-utils are missing";
    }
    if (!Have("espeak-ng") || !Have("sox")) GTEST_SKIP() << "espeak-ng and sox make the speech";
    server_ = std::make_unique<PrivateSoundServer>(
        root_ / "pulse", std::vector<std::string>{"call", "mic"}, "mic.monitor");
    if (!server_->Running()) GTEST_SKIP() << "PulseAudio cannot start here:\n" << server_->Log();
    const auto spoken = root_ / "spoken.wav";
    const std::string make = "espeak-ng -w " + spoken.string() +
                             " 'The quick brown fox jumps over the lazy dog. One two three.'"
                             " 2>/dev/null && sox " +
                             spoken.string() + " -r 8000 -c 1 -b 16 " + sentence_.string() +
                             " pad 0 1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    StartLab();
  }

  // settings.ini's [audio] lines, beside the lab's portal.
  void Call(const std::string& audio) {
    ann_ = StartDialer(
        "ann", {"--audio", "device"},
        "[portal]\nHost=127.0.0.1:" + std::to_string(lab_->Port("portal")) + "\n[audio]\n" + audio);
    ASSERT_TRUE(ann_->SignIn("ann", "pw1", "5551001")) << ann_->Transcript();
    ann_->Send("dial 9000");
    ASSERT_TRUE(ann_->Expect("status Connected")) << ann_->Transcript();
  }

  // Says the sentence into the microphone while the sink's monitor is recorded; the envelope
  // correlation of the sentence with what came back.
  double SayAndHearBackOn(const std::string& sink, const std::string& name) {
    const auto recorded = root_ / (name + ".wav");
    std::string recorder =
        CommandOutput("parecord -d " + sink + ".monitor --rate=8000 --channels=1 --format=s16le " +
                      recorded.string() + " & echo $!");
    while (!recorder.empty() && (recorder.back() == '\n' || recorder.back() == ' '))
      recorder.pop_back();
    EXPECT_EQ(std::system(("paplay -d mic " + sentence_.string()).c_str()), 0);
    // The echo of the sentence's end comes back a round trip later.
    std::this_thread::sleep_for(1500ms);
    // parecord writes its WAV header when it ends.
    std::system(("kill -INT " + recorder + " && sleep 0.5").c_str());
    const auto input = ReadPcm16Wav(sentence_);
    const auto output = ReadPcm16Wav(recorded);
    if (!input || !output) {
      ADD_FAILURE() << "the recording of " << sink << " is not a 16-bit PCM WAV";
      return 0;
    }
    const Alignment echo = BestAlignment(Envelope(*input), Envelope(*output), 300);
    std::cout << "sentence back in " << sink << " after " << echo.lagWindows * 10
              << " ms (envelope correlation " << echo.correlation << ")\n";
    return echo.correlation;
  }

  std::unique_ptr<PrivateSoundServer> server_;
  const std::filesystem::path sentence_ = root_ / "sentence.wav";
  std::unique_ptr<Dialer> ann_;
};

TEST_F(SoundCardCall, AnEchoCallPlaysIntoTheSoundServerAsAPhoneCall) {
  Call("");
  const std::string streams = CommandOutput("pactl list sink-inputs");
  EXPECT_GT(SayAndHearBackOn("call", "call-sink"), 0.6) << "the echoed voice reaches the call sink";
  ann_->Send("hangup");
  ASSERT_TRUE(ann_->ExpectPrefix("finished ", 8000ms)) << ann_->Transcript();
  ASSERT_EQ(ann_->Quit(), 0);

  for (const char* property :
       {"media.role = \"phone\"", "media.name = \"Corvane call\"", "application.name = \"Corvane\"",
        "application.id = \"corvane\"", "application.icon_name = \"corvane\""}) {
    EXPECT_NE(streams.find(property), std::string::npos) << property << "\n" << streams;
  }
  EXPECT_NE(streams.find("filter.suppress = \"echo-cancel\""), std::string::npos)
      << "the dialer cancels the echo itself (on by default on the sound card)\n"
      << streams;
}

TEST_F(SoundCardCall, ACallOnAHeadsetThatIsUnpluggedGoesOnOnTheDefaultSink) {
  const std::string headset =
      CommandOutput("pactl load-module module-null-sink sink_name=headset rate=8000 channels=1");
  ASSERT_FALSE(headset.empty());
  Call("Output=headset\n");
  EXPECT_EQ(SinkPlaying("Corvane call"), "headset");
  EXPECT_GT(SayAndHearBackOn("headset", "headset-sink"), 0.6);

  ASSERT_EQ(std::system(("pactl unload-module " + headset).c_str()), 0);
  EXPECT_EQ(SinkPlaying("Corvane call"), "call") << CommandOutput("pactl list sink-inputs");
  EXPECT_GT(SayAndHearBackOn("call", "call-sink"), 0.6) << "the call goes on, on the default sink";
  ann_->Send("hangup");
  ASSERT_TRUE(ann_->ExpectPrefix("finished ", 8000ms)) << ann_->Transcript();
  ASSERT_EQ(ann_->Quit(), 0);
}

}  // namespace
