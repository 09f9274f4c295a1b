// The sound-server back end against a real PulseAudio of the test's own (null sinks, a private
// socket): what its streams tell the server, voice through the server both ways, the device
// list following sinks as they come and go, and the echo canceller's far end kept in step with a
// microphone on a clock of its own. Each test skips where PulseAudio cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_backends.h"
#include "audio/audio_thread.h"
#include "audio/g729a.h"
#include "foundation/clock.h"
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

// The microseconds after label in the block of pactl's listing that holds marker; -1 when absent.
int64_t ListedMicroseconds(const std::string& listing, const std::string& marker,
                           const std::string& label) {
  const size_t at = listing.find(marker);
  if (at == std::string::npos) return -1;
  const size_t next = listing.find("\n\n", at);
  const size_t block = listing.rfind("\n\n", at);
  const size_t found = listing.find(label, block == std::string::npos ? 0 : block);
  if (found == std::string::npos || (next != std::string::npos && found > next)) return -1;
  return std::atoll(listing.c_str() + found + label.size());
}

TEST_F(SoundServerBackend, APlayingStreamLeavesTheSinkALatencyOfItsOwnWithinWhatItHolds) {
  // Streams that leave the sink none make the server render every half millisecond.
  for (const SoundRole role : {SoundRole::kCall, SoundRole::kRingTone}) {
    const std::string name = role == SoundRole::kCall ? "Corvane call" : "Corvane ring tone";
    SCOPED_TRACE(name);
    std::unique_ptr<AudioBackend> backend =
        MakePulseBackend(SoundCardDevices{kNoDeviceName, "call", role, false});
    ASSERT_NE(backend, nullptr);
    std::unique_ptr<AudioOutput> output = backend->OpenOutput();
    ASSERT_NE(output, nullptr);
    TonePlayer tone(*output);
    ASSERT_TRUE(Eventually([&] {
      tone.Feed();
      // The sink runs once the stream plays.
      return CommandOutput("pactl list short sinks | grep -w call").find("RUNNING") !=
             std::string::npos;
    }));
    const std::string sinks = CommandOutput("pactl list sinks");
    const int64_t sinkUs = ListedMicroseconds(sinks, "Name: call\n", "configured ");
    EXPECT_GE(sinkUs, 10000) << sinks;
    // What the server holds of the stream, its queue and the sink's together, stays 100 ms.
    const std::string inputs = CommandOutput("pactl list sink-inputs");
    const int64_t queueUs =
        ListedMicroseconds(inputs, "media.name = \"" + name + "\"", "Buffer Latency: ");
    ASSERT_GE(queueUs, 0) << inputs;
    EXPECT_LE(queueUs + sinkUs, 101000) << inputs;
  }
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

// A room whose microphone runs on a clock of its own: what the speaker's sink plays (read from
// its monitor) comes back, at half its level, into a pipe source that records ppm faster than
// the sink plays. The microphone's samples are written as the speaker's arrive, resampled, so the
// source's clock is the sink's made faster or slower. That clock is only as even as the pieces
// the monitor hands over, so the monitor is read with the shortest latency: the sink then renders
// in pieces of a millisecond or less, whatever latency the speaker's stream leaves it.
class DriftingRoom {
 public:
  DriftingRoom(const fs::path& fifo, double ppm) : ratio_(1 + ppm * 1e-6) {
    int heard[2];
    if (pipe(heard) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, heard[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, heard[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* args[] = {"parec",          "-d",          "call.monitor", "--raw",
                          "--format=s16le", "--rate=8000", "--channels=1", "--latency-msec=1",
                          nullptr};
    const bool spawned = posix_spawnp(&parec_, "parec", &actions, nullptr,
                                      const_cast<char* const*>(args), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(heard[1]);
    monitor_ = heard[0];
    if (!spawned) parec_ = -1;
    fifo_ = open(fifo.c_str(), O_WRONLY);
    if (parec_ > 0 && fifo_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~DriftingRoom() {
    // Ending parec ends the thread's read.
    if (parec_ > 0) kill(parec_, SIGTERM);
    if (thread_.joinable()) thread_.join();
    if (parec_ > 0) waitpid(parec_, nullptr, 0);
    if (monitor_ >= 0) close(monitor_);
    if (fifo_ >= 0) close(fifo_);
  }
  bool Running() const { return thread_.joinable(); }

 private:
  void Run() {
    int16_t heard[160];
    std::vector<int16_t> out;
    for (;;) {
      const ssize_t bytes = read(monitor_, heard, sizeof heard);
      if (bytes <= 0) return;
      const size_t got = static_cast<size_t>(bytes) / sizeof(int16_t);
      out.clear();
      for (size_t i = 0; i < got; ++i) {
        const double sample = heard[i];
        // Microphone samples fall every 1 / ratio speaker samples.
        while (position_ < 1) {
          out.push_back(static_cast<int16_t>(0.5 * (last_ + (sample - last_) * position_)));
          position_ += 1 / ratio_;
        }
        position_ -= 1;
        last_ = sample;
      }
      if (write(fifo_, out.data(), out.size() * sizeof(int16_t)) < 0) return;
    }
  }

  const double ratio_;
  pid_t parec_ = -1;
  int monitor_ = -1;
  int fifo_ = -1;
  std::thread thread_;
  double position_ = 0;  // where the next microphone sample falls after the last speaker sample
  double last_ = 0;
};

// An engine whose playback queue never runs dry: coded noise, over and over; what is recorded is
// thrown away.
class EndlessFarEnd final : public CAudioRecordInterface {
 public:
  EndlessFarEnd() {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 3000);
    G729aEncoder* encoder = G729aCreateEncoder();
    std::array<int16_t, 80> pcm{};
    for (size_t f = 0; f < coded_.size() / 10; ++f) {
      for (int16_t& sample : pcm)
        sample = static_cast<int16_t>(std::clamp(noise(random), -3e4, 3e4));
      G729aEncode(encoder, pcm.data(), coded_.data() + f * 10);
    }
    G729aReleaseEncoder(encoder);
  }
  void WriteRecorded(const uint8_t*, int) override {}
  void ReportStatus(const char*) override {}
  int ReadPlayback(uint8_t* dest, int maxBytes) override {
    const int n = maxBytes - maxBytes % 10;
    for (int i = 0; i < n; ++i) dest[i] = coded_[(next_ + i) % coded_.size()];
    next_ = (next_ + n) % coded_.size();
    return n;
  }
  int PlaybackLength() override { return 1000; }
  int SpeakerVolume() override { return 100; }

 private:
  std::array<uint8_t, 3000> coded_{};  // 3 s
  size_t next_ = 0;
};

// Keeps the far end and the microphone as the processor is handed them, changing nothing, in
// vectors of the test's (whose room was reserved: the worker does not allocate).
class ProcessorProbe final : public VoiceProcessor {
 public:
  ProcessorProbe(std::vector<int16_t>& far, std::vector<int16_t>& near) : far_(far), near_(near) {}
  void FarEndPlayed(const int16_t* samples) override { Keep(far_, samples); }
  void ProcessNearEnd(int16_t* samples) override { Keep(near_, samples); }

 private:
  static void Keep(std::vector<int16_t>& into, const int16_t* samples) {
    if (into.size() + kBlockSamples <= into.capacity()) {
      into.insert(into.end(), samples, samples + kBlockSamples);
    }
  }
  std::vector<int16_t>& far_;
  std::vector<int16_t>& near_;
};

// The lag, in samples, at which near[n] best matches far[n - lag], looked for in [least, most]
// over the samples [from, from + length).
int EchoLag(const std::vector<int16_t>& far, const std::vector<int16_t>& near, size_t from,
            size_t length, int least, int most) {
  int best = least;
  double bestScore = -1;
  for (int lag = std::max(least, 0); lag <= most; ++lag) {
    double along = 0, farPower = 0;
    for (size_t n = from; n < from + length && n < near.size(); ++n) {
      if (n < static_cast<size_t>(lag) || n - lag >= far.size()) continue;
      along += static_cast<double>(near[n]) * far[n - lag];
      farPower += static_cast<double>(far[n - lag]) * far[n - lag];
    }
    const double score = farPower > 0 ? along / std::sqrt(farPower) : 0;
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

TEST_F(SoundServerBackend, AMicrophoneOnAClockOfItsOwnKeepsTheEchoAtOneDelayForTheCanceller) {
  if (!Have("parec")) GTEST_SKIP() << "parec is missing";
  constexpr int kSeconds = 16;
  for (const double ppm : {1000.0, -1000.0}) {
    SCOPED_TRACE("the microphone runs " + std::to_string(static_cast<int>(ppm)) + " ppm off");
    const fs::path fifo = root_ / ("mic-" + std::to_string(static_cast<int>(ppm)) + ".fifo");
    const std::string module =
        CommandOutput("pactl load-module module-pipe-source source_name=mic file=" + fifo.string() +
                      " format=s16le rate=8000 channels=1");
    ASSERT_FALSE(module.empty());
    std::vector<int16_t> far, near;
    far.reserve((kSeconds + 4) * 8000);
    near.reserve((kSeconds + 4) * 8000);
    {
      DriftingRoom room(fifo, ppm);
      ASSERT_TRUE(room.Running());
      std::unique_ptr<AudioBackend> backend =
          MakePulseBackend(SoundCardDevices{"mic", "call", SoundRole::kCall, true});
      ASSERT_NE(backend, nullptr);
      EndlessFarEnd engine;
      ManualClock clock;  // never moves on: the gate stays open
      MediaGate gate(clock, 1000);
      gate.Touch();
      CAudioThread audio(engine, *backend, gate, {}, std::make_unique<ProcessorProbe>(far, near));
      std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    }
    ASSERT_EQ(std::system(("pactl unload-module " + module).c_str()), 0);

    // After 4 s to settle, the echo's lag in each 2 s: within the canceller's reach (a 20 ms
    // lead and the room's path), and where it was.
    ASSERT_GT(near.size(), static_cast<size_t>(12 * 8000));
    constexpr size_t kWindow = 2 * 8000;
    std::vector<int> lags;
    for (size_t from = 4 * 8000; from + kWindow <= near.size(); from += kWindow) {
      lags.push_back(lags.empty()
                         ? EchoLag(far, near, from, kWindow, 0, 2400)
                         : EchoLag(far, near, from, kWindow, lags.back() - 60, lags.back() + 60));
    }
    ASSERT_GE(lags.size(), 4u);
    std::string shown;
    for (int lag : lags) shown += " " + std::to_string(lag);
    const auto [least, most] = std::minmax_element(lags.begin(), lags.end());
    EXPECT_GE(*least, FarEndAligner::kLeadSamples / 2)
        << "the far end reaches the canceller before its echo; lags:" << shown;
    EXPECT_LE(*most, 1200) << "past 150 ms the canceller's tail runs short; lags:" << shown;
    EXPECT_LE(*most - *least, 8) << "a microphone " << ppm
                                 << " ppm off moves the echo 8 samples a second; lags:" << shown;
  }
}

}  // namespace
