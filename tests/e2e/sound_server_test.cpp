// An echo call on the sound card, through a real PulseAudio of its own: a private runtime
// folder and socket, two null sinks and nothing else that plays or records. The microphone is
// the monitor of the "mic" sink, into which a spoken sentence is played; the speaker is the
// "call" sink, whose monitor is recorded. The sentence must come back from the echo number
// into the call sink, on a stream that tells the desktop it is a phone call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/sound_server.h"
#include "tests/e2e/speech_signal.h"

namespace {

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Adds an option to a sanitizer's variable for the processes started while it lives.
class AddedOption {
 public:
  AddedOption(const char* variable, const std::string& option) : variable_(variable) {
    const char* set = std::getenv(variable);
    had_ = set != nullptr;
    if (had_) previous_ = set;
    setenv(variable, (had_ ? previous_ + ":" + option : option).c_str(), 1);
  }
  ~AddedOption() {
    if (had_) {
      setenv(variable_, previous_.c_str(), 1);
    } else {
      unsetenv(variable_);
    }
  }

 private:
  const char* variable_;
  bool had_ = false;
  std::string previous_;
};

TEST_F(EndToEnd, AnEchoCallOnTheSoundCardPlaysIntoTheSoundServerAsAPhoneCall) {
  if (!Have("pulseaudio") || !Have("pactl") || !Have("paplay") || !Have("parecord")) {
    GTEST_SKIP() << "PulseAudio cannot start here: pulseaudio and pulseaudio-utils are missing";
  }
  if (!Have("espeak-ng") || !Have("sox")) GTEST_SKIP() << "espeak-ng and sox make the speech";
  PrivateSoundServer server(root_ / "pulse", {"call", "mic"}, "mic.monitor");
  if (!server.Running()) GTEST_SKIP() << "PulseAudio cannot start here:\n" << server.Log();

  const auto spoken = root_ / "spoken.wav";
  const auto sentence = root_ / "sentence.wav";
  const std::string make = "espeak-ng -w " + spoken.string() +
                           " 'The quick brown fox jumps over the lazy dog. One two three.'"
                           " 2>/dev/null && sox " +
                           spoken.string() + " -r 8000 -c 1 -b 16 " + sentence.string() +
                           " pad 0 1";
  ASSERT_EQ(std::system(make.c_str()), 0);

  StartLab();
  // Under AddressSanitizer, ALSA's plug-ins leak in their own initialisers (lsan.supp); the
  // options mean nothing to a build without it.
  std::unique_ptr<Dialer> ann;
  {
    const AddedOption leaks("LSAN_OPTIONS", "suppressions=" CORVANE_LSAN_SUPPRESSIONS);
    const AddedOption unwind("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
    ann = StartDialer("ann", {"--audio", "device"});
  }
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();

  const auto recorded = root_ / "call-sink.wav";
  const std::string record = "parecord -d call.monitor --rate=8000 --channels=1 --format=s16le " +
                             recorded.string() + " & echo $!";
  std::string recorder = CommandOutput(record);
  while (!recorder.empty() && (recorder.back() == '\n' || recorder.back() == ' '))
    recorder.pop_back();
  ASSERT_EQ(std::system(("paplay -d mic " + sentence.string()).c_str()), 0);
  const std::string streams = CommandOutput("pactl list sink-inputs");
  ann->Send("sleep 2000");
  ann->Send("hangup");
  ASSERT_TRUE(ann->ExpectPrefix("finished ", std::chrono::milliseconds(8000))) << ann->Transcript();
  ASSERT_EQ(ann->Quit(), 0);
  // parecord writes its WAV header when it ends.
  std::system(("kill -INT " + recorder + " && sleep 0.5").c_str());

  for (const char* property :
       {"media.role = \"phone\"", "media.name = \"Corvane call\"", "application.name = \"Corvane\"",
        "application.id = \"corvane\"", "application.icon_name = \"corvane\""}) {
    EXPECT_NE(streams.find(property), std::string::npos) << property << "\n" << streams;
  }
  EXPECT_NE(streams.find("filter.suppress = \"echo-cancel\""), std::string::npos)
      << "the dialer cancels the echo itself (on by default on the sound card)\n"
      << streams;

  const auto input = ReadPcm16Wav(sentence);
  const auto output = ReadPcm16Wav(recorded);
  ASSERT_TRUE(input && output) << "the call sink's recording is not a 16-bit PCM WAV";
  const Alignment echo = BestAlignment(Envelope(*input), Envelope(*output), 300);
  std::cout << "sentence back in the call sink after " << echo.lagWindows * 10
            << " ms (envelope correlation " << echo.correlation << ")\n";
  EXPECT_GT(echo.correlation, 0.6) << "the echoed voice reaches the call sink";
}

}  // namespace
