// The sound-server back end against a real PulseAudio of the test's own (null sinks, a private
// socket): what its streams tell the server, voice through the server both ways, and the device
// list following sinks as they come and go. Each test skips where PulseAudio cannot start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_backends.h"
#include "tests/e2e/sound_server.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Waits, looking every 20 ms, until done holds; a generous bound, not a measure.
bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class SoundServerBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("pulseaudio") || !Have("pactl")) GTEST_SKIP() << "pulseaudio and pactl are missing";
    char pattern[] = "/tmp/corvane-sound-server-test-XXXXXX";
    root_ = mkdtemp(pattern);
    server_ = std::make_unique<PrivateSoundServer>(root_ / "pulse",
                                                   std::vector<std::string>{"call", "other"});
    if (!server_->Running()) GTEST_SKIP() << "PulseAudio cannot start here:\n" << server_->Log();
  }
  void TearDown() override {
    server_.reset();
    if (!root_.empty()) fs::remove_all(root_);
  }

  fs::path root_;
  std::unique_ptr<PrivateSoundServer> server_;
};

// Keeps the loudest 100 ms it was handed, as a root mean square.
class LoudestBuffer final : public AudioInputSink {
 public:
  void OnRecorded(AudioInput& input, RecordBuffer& buffer, int recordedBytes) override {
    double sum = 0;
    const int count = recordedBytes / 2;
    for (int i = 0; i < count; ++i)
      sum += static_cast<double>(buffer.samples[i]) * buffer.samples[i];
    const int rms = count > 0 ? static_cast<int>(std::sqrt(sum / count)) : 0;
    if (rms > loudest.load()) loudest.store(rms);
    buffers.fetch_add(1);
    input.AddBuffer(buffer);
  }
  std::atomic<int> loudest{0};
  std::atomic<int> buffers{0};
};

// Writes a 400 Hz tone into whichever of its two blocks is free.
class TonePlayer {
 public:
  explicit TonePlayer(AudioOutput& output) : output_(output) {}
  void Feed() {
    for (PlaybackBlock& block : blocks_) {
      if (output_.IsPlaying(block)) continue;
      for (int i = 0; i < kPlaybackBlockSamples; ++i, ++phase_) {
        block.samples[i] =
            static_cast<int16_t>(8000 * std::sin(phase_ * 2 * std::numbers::pi * 400 / 8000));
      }
      block.sampleCount = kPlaybackBlockSamples;
      if (output_.Write(block)) written_ += kPlaybackBlockSamples;
    }
  }
  int64_t Written() const { return written_; }

 private:
  AudioOutput& output_;
  PlaybackBlock blocks_[2];
  int64_t phase_ = 0;
  int64_t written_ = 0;
};

TEST_F(SoundServerBackend, EachStreamSaysWhatItIsForInItsProperties) {
  const struct {
    SoundRole role;
    bool cancelsEcho;
    std::vector<std::string> said;
    std::vector<std::string> unsaid;
  } cases[] = {
      {SoundRole::kCall,
       true,
       {"media.name = \"Corvane call\"", "media.role = \"phone\"",
        "filter.suppress = \"echo-cancel\""},
       {}},
      {SoundRole::kCall, false, {"media.role = \"phone\""}, {"filter.suppress"}},
      {SoundRole::kRingTone,
       false,
       {"media.name = \"Corvane ring tone\"", "media.role = \"event\""},
       {"filter.suppress", "\"phone\""}},
  };
  const std::vector<std::string> everyStream = {"application.name = \"Corvane\"",
                                                "application.id = \"corvane\"",
                                                "application.icon_name = \"corvane\""};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said.front() + (c.cancelsEcho ? ", cancelling the echo" : ""));
    std::unique_ptr<AudioBackend> backend =
        MakePulseBackend(SoundCardDevices{"", "", c.role, c.cancelsEcho});
    ASSERT_NE(backend, nullptr);
    LoudestBuffer sink;
    InputOpenResult input = backend->OpenInput(sink);
    ASSERT_EQ(input.status, InputOpenStatus::kOpened) << input.errorText;
    RecordBuffer buffers[2];
    for (RecordBuffer& buffer : buffers) input.input->AddBuffer(buffer);
    ASSERT_TRUE(input.input->Start()) << input.input->ErrorText();
    std::unique_ptr<AudioOutput> output = backend->OpenOutput();
    ASSERT_NE(output, nullptr);
    for (const char* kind : {"sink-inputs", "source-outputs"}) {
      const std::string listed = CommandOutput(std::string("pactl list ") + kind);
      for (const std::vector<std::string>* lines : {&c.said, &everyStream}) {
        for (const std::string& line : *lines) {
          EXPECT_NE(listed.find(line), std::string::npos) << kind << ": " << line << "\n" << listed;
        }
      }
      for (const std::string& line : c.unsaid) {
        EXPECT_EQ(listed.find(line), std::string::npos) << kind << ": " << line << "\n" << listed;
      }
    }
  }
}

TEST_F(SoundServerBackend, VoiceGoesThroughTheServerBothWaysAndTheSpeakerCountsWhatItPlayed) {
  // The microphone is the monitor of the speaker's sink: what is played comes back.
  std::unique_ptr<AudioBackend> backend =
      MakePulseBackend(SoundCardDevices{"call.monitor", "call", SoundRole::kCall, true});
  ASSERT_NE(backend, nullptr);
  LoudestBuffer heard;
  InputOpenResult input = backend->OpenInput(heard);
  ASSERT_EQ(input.status, InputOpenStatus::kOpened) << input.errorText;
  RecordBuffer buffers[2];
  for (RecordBuffer& buffer : buffers) input.input->AddBuffer(buffer);
  ASSERT_TRUE(input.input->Start());
  ASSERT_TRUE(Eventually([&] { return heard.buffers.load() >= 2; }));
  EXPECT_LT(heard.loudest.load(), 100) << "the sink is silent before anything plays";

  std::unique_ptr<AudioOutput> output = backend->OpenOutput();
  ASSERT_NE(output, nullptr);
  TonePlayer tone(*output);
  EXPECT_TRUE(Eventually([&] {
    tone.Feed();
    return heard.loudest.load() > 2000;
  })) << "the tone (5657 RMS) comes back through the server; loudest heard "
      << heard.loudest.load();
  // Once nothing more is written, the server plays out what it holds and the count reaches it.
  EXPECT_TRUE(Eventually([&] { return output->SamplesTaken() == tone.Written(); }))
      << output->SamplesTaken() << " of " << tone.Written();
  EXPECT_FALSE(output->Lost());
  EXPECT_FALSE(input.input->Lost());
}

TEST_F(SoundServerBackend, TheDeviceListFollowsSinksThatComeAndGoAndTheDefault) {
  std::unique_ptr<AudioDeviceList> list = MakePulseDeviceList();
  ASSERT_NE(list, nullptr);
  std::atomic<int> changes{0};
  list->OnChange([&changes] { changes.fetch_add(1); });
  const auto find = [&list](const std::string& name) -> std::optional<AudioDeviceInfo> {
    for (const AudioDeviceInfo& device : list->Devices()) {
      if (device.name == name) return device;
    }
    return std::nullopt;
  };
  const std::optional<AudioDeviceInfo> call = find("call");
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->canPlay && !call->canRecord && call->isDefault);
  EXPECT_FALSE(find("call.monitor")) << "monitors are not microphones to choose";

  const std::string module = CommandOutput(
      "pactl load-module module-null-sink sink_name=headset rate=8000 channels=1 "
      "sink_properties=device.description=Headset");
  ASSERT_FALSE(module.empty());
  EXPECT_TRUE(Eventually([&] { return find("headset").has_value(); }));
  EXPECT_EQ(find("headset").value_or(AudioDeviceInfo{}).description, "Headset");
  EXPECT_GT(changes.load(), 0);

  ASSERT_EQ(std::system("pactl set-default-sink headset"), 0);
  EXPECT_TRUE(Eventually([&] {
    return find("headset").value_or(AudioDeviceInfo{}).isDefault &&
           !find("call").value_or(AudioDeviceInfo{}).isDefault;
  }));

  ASSERT_EQ(std::system(("pactl unload-module " + module).c_str()), 0);
  EXPECT_TRUE(Eventually([&] { return !find("headset").has_value(); }));
  list->OnChange({});
}

TEST_F(SoundServerBackend, AStreamWhoseSinkGoesPlaysOnTheDefaultAndStaysThereForTheNextCall) {
  const std::string module =
      CommandOutput("pactl load-module module-null-sink sink_name=headset rate=8000 channels=1");
  ASSERT_FALSE(module.empty());
  std::unique_ptr<AudioBackend> backend =
      MakePulseBackend(SoundCardDevices{kNoDeviceName, "headset", SoundRole::kCall, false});
  ASSERT_NE(backend, nullptr);
  std::unique_ptr<AudioOutput> output = backend->OpenOutput();
  ASSERT_NE(output, nullptr);
  TonePlayer tone(*output);
  tone.Feed();
  EXPECT_EQ(SinkPlaying("Corvane call"), "headset");

  // The server moves the stream of a sink that goes to its default sink at once.
  ASSERT_EQ(std::system(("pactl unload-module " + module).c_str()), 0);
  EXPECT_TRUE(Eventually([] { return SinkPlaying("Corvane call") == "call"; }))
      << CommandOutput("pactl list sink-inputs");
  EXPECT_FALSE(output->Lost());
  // The next call's stream opens there too, rather than on the sink that is gone.
  output->Pause();
  output->Resume();
  EXPECT_EQ(SinkPlaying("Corvane call"), "call");
  EXPECT_FALSE(output->Lost());
}

}  // namespace
