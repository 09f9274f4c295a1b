// An echo call on the sound card, through a real PulseAudio of its own: a private runtime
// folder and socket, two null sinks and nothing else that plays or records. The microphone is
// the monitor of the "mic" sink, into which a spoken sentence is played; the speaker is the
// "call" sink, whose monitor is recorded. The sentence must come back from the echo number
// into the call sink, on a stream that tells the desktop it is a phone call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/speech_signal.h"

namespace {

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  std::array<char, 4096> chunk{};
  while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) text.append(chunk.data(), n);
  pclose(pipe);
  return text;
}

// A PulseAudio daemon in folder, for as long as the object lives. PULSE_SERVER points this
// process and the ones it starts at it; the previous value comes back at the end.
class PrivateSoundServer {
 public:
  explicit PrivateSoundServer(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_ / "run");
    std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
    const std::string socket = (folder_ / "native").string();
    // Root may run a per-user daemon too when it says so with --system=false.
    const std::string start =
        Environment() + "pulseaudio -n --daemonize=yes --system=false --exit-idle-time=-1" +
        " --use-pid-file=yes --log-target=file:" + (folder_ / "pulse.log").string() +
        " -L 'module-null-sink sink_name=call rate=8000 channels=1'" +
        " -L 'module-null-sink sink_name=mic rate=8000 channels=1'" +
        " -L 'module-native-protocol-unix auth-anonymous=1 socket=" + socket + "'" +
        " >/dev/null 2>&1";
    if (std::system(start.c_str()) != 0) return;
    const char* previous = std::getenv("PULSE_SERVER");
    if (previous != nullptr) previousServer_ = previous;
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    running_ =
        std::system("pactl info >/dev/null 2>&1") == 0 &&
        std::system("pactl set-default-sink call && pactl set-default-source mic.monitor") == 0;
  }
  ~PrivateSoundServer() {
    std::system((Environment() + "pulseaudio -k >/dev/null 2>&1").c_str());
    if (previousServer_.empty()) {
      unsetenv("PULSE_SERVER");
    } else {
      setenv("PULSE_SERVER", previousServer_.c_str(), 1);
    }
  }
  bool Running() const { return running_; }
  std::string Log() const { return Output("cat " + (folder_ / "pulse.log").string()); }

 private:
  std::string Environment() const {
    return "HOME=" + folder_.string() + " XDG_RUNTIME_DIR=" + (folder_ / "run").string() + " ";
  }

  std::filesystem::path folder_;
  std::string previousServer_;
  bool running_ = false;
};

TEST_F(EndToEnd, AnEchoCallOnTheSoundCardPlaysIntoTheSoundServerAsAPhoneCall) {
  if (!Have("pulseaudio") || !Have("pactl") || !Have("paplay") || !Have("parecord")) {
    GTEST_SKIP() << "PulseAudio cannot start here: pulseaudio and pulseaudio-utils are missing";
  }
  if (!Have("espeak-ng") || !Have("sox")) GTEST_SKIP() << "espeak-ng and sox make the speech";
  PrivateSoundServer server(root_ / "pulse");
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
  auto ann = StartDialer("ann", {"--audio", "device"});
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();

  const auto recorded = root_ / "call-sink.wav";
  const std::string record = "parecord -d call.monitor --rate=8000 --channels=1 --format=s16le " +
                             recorded.string() + " & echo $!";
  std::string recorder = Output(record);
  while (!recorder.empty() && (recorder.back() == '\n' || recorder.back() == ' '))
    recorder.pop_back();
  ASSERT_EQ(std::system(("paplay -d mic " + sentence.string()).c_str()), 0);
  const std::string streams = Output("pactl list sink-inputs");
  ann->Send("sleep 2000");
  ann->Send("hangup");
  ASSERT_TRUE(ann->ExpectPrefix("finished ", std::chrono::milliseconds(8000))) << ann->Transcript();
  ASSERT_EQ(ann->Quit(), 0);
  // parecord writes its WAV header when it ends.
  std::system(("kill -INT " + recorder + " && sleep 0.5").c_str());

  EXPECT_NE(streams.find("media.role = \"phone\""), std::string::npos) << streams;
  EXPECT_NE(streams.find("application.name = \"Corvane call\""), std::string::npos) << streams;

  const auto input = ReadPcm16Wav(sentence);
  const auto output = ReadPcm16Wav(recorded);
  ASSERT_TRUE(input && output) << "the call sink's recording is not a 16-bit PCM WAV";
  const Alignment echo = BestAlignment(Envelope(*input), Envelope(*output), 300);
  std::cout << "sentence back in the call sink after " << echo.lagWindows * 10
            << " ms (envelope correlation " << echo.correlation << ")\n";
  EXPECT_GT(echo.correlation, 0.6) << "the echoed voice reaches the call sink";
}

}  // namespace
