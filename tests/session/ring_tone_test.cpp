// The ring tone: reading the built-in WAV, choosing the tone, and playing it until stopped.
#include "session/ring_tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string rather than an error, so the caller has to
// notice that itself.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a header whose fields the tests can set one by one. The data length is a parameter of its
// own, so a header can promise more bytes than follow it. The four dots stand where the overall
// RIFF size belongs.
std::string WavHeader(int channels, int rate, int bits, uint32_t dataBytes) {
  std::string h = "RIFF....WAVEfmt ";
  const auto put = [&h](uint32_t value, int size) {
    // WAV numbers are little-endian, so the lowest byte goes first whatever the byte order of the
    // machine.
    for (int i = 0; i < size; ++i) h.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(16, 4);
  put(1, 2);
  put(static_cast<uint32_t>(channels), 2);
  put(static_cast<uint32_t>(rate), 4);
  put(static_cast<uint32_t>(rate * channels * bits / 8), 4);
  put(static_cast<uint32_t>(channels * bits / 8), 2);
  put(static_cast<uint32_t>(bits), 2);
  h += "data";
  put(dataBytes, 4);
  return h;
}

TEST(RingTone, TheBuiltInToneIsAnEightKilohertzMonoWav) {
  const auto samples = ParseWavPcm16Mono(ReadFile(CORVANE_RING_TONE));
  // Ends the test if the file was missing or refused, as the lines below dereference the result.
  ASSERT_TRUE(samples);
  EXPECT_EQ(samples->size(), 17600u);  // 2.2 s
  EXPECT_NE(*std::max_element(samples->begin(), samples->end()), 0);
}

TEST(RingTone, OnlyEightKilohertzMonoSixteenBitWavsAreRead) {
  // The explicit length keeps the zero byte, where a plain literal would end after one byte. The
  // four bytes are two little-endian samples: 01 00 is 1 and ff ff is -1.
  const std::string body = std::string("\x01\x00\xff\xff", 4);
  EXPECT_EQ(ParseWavPcm16Mono(WavHeader(1, 8000, 16, 4) + body), (std::vector<int16_t>{1, -1}));
  EXPECT_FALSE(ParseWavPcm16Mono(WavHeader(2, 8000, 16, 4) + body));
  EXPECT_FALSE(ParseWavPcm16Mono(WavHeader(1, 44100, 16, 4) + body));
  EXPECT_FALSE(ParseWavPcm16Mono(WavHeader(1, 8000, 8, 4) + body));
  EXPECT_FALSE(ParseWavPcm16Mono(WavHeader(1, 8000, 16, 400) + body)) << "data past the end";
  EXPECT_FALSE(ParseWavPcm16Mono("RIFF"));
}

TEST(RingTone, AnUnreadableRingToneFileFallsBackToTheBuiltInTone) {
  const std::string builtIn = WavHeader(1, 8000, 16, 2) + std::string("\x05\x00", 2);
  std::string problem;
  // The fallback still returns a playable tone, and the reason is passed back through the last
  // argument with the path in it, so the user can be told which file failed.
  EXPECT_EQ(RingToneSamples("/nonexistent/ring.wav", builtIn, problem), std::vector<int16_t>{5});
  EXPECT_NE(problem.find("/nonexistent/ring.wav"), std::string::npos) << problem;
  problem.clear();
  // An empty path means no file was chosen. That gives the built-in tone too, but it is no problem
  // to report, so the text must stay empty.
  EXPECT_EQ(RingToneSamples("", builtIn, problem), std::vector<int16_t>{5});
  EXPECT_EQ(problem, "");
}

// A speaker that plays every block within a millisecond and keeps what it was given.
class RecordingSpeaker final : public AudioOutput {
 public:
  // Keeps references to the backend's members, so the backend has to outlive every speaker it
  // opens.
  explicit RecordingSpeaker(std::vector<int16_t>& played, std::mutex& lock,
                            std::condition_variable& changed)
      : played_(played), lock_(lock), changed_(changed) {}
  bool Write(PlaybackBlock& block) override {
    // Sleeps before taking the lock, so the waiting test can get at the samples between two
    // blocks.
    std::this_thread::sleep_for(1ms);
    std::lock_guard guard(lock_);
    // Takes only the first sampleCount samples, since the block's storage may hold more than was
    // filled.
    played_.insert(played_.end(), block.samples.begin(), block.samples.begin() + block.sampleCount);
    changed_.notify_all();
    return true;
  }
  void Pause() override {}
  void Resume() override {}

 private:
  std::vector<int16_t>& played_;
  std::mutex& lock_;
  std::condition_variable& changed_;
};

class RecordingBackend final : public AudioBackend {
 public:
  // The ring tone only plays, so the input side returns a default result.
  InputOpenResult OpenInput(AudioInputSink&) override { return {}; }
  std::unique_ptr<AudioOutput> OpenOutput() override {
    return std::make_unique<RecordingSpeaker>(played, lock, changed);
  }
  std::vector<int16_t> played;
  std::mutex lock;
  std::condition_variable changed;
};

TEST(RingTone, PlaysTheToneOverAndOverUntilStopped) {
  auto backend = std::make_unique<RecordingBackend>();
  // The backend is moved into the ring tone below, so this reference is the test's only way to the
  // recorded samples. It stays valid as long as the ring tone keeps the backend.
  RecordingBackend& speaker = *backend;
  std::vector<int16_t> tone(1000);
  // Each sample equals its index, so a skipped, repeated or interleaved piece shows up as a wrong
  // value at a known place.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i);
  DeviceRingTone ring(std::move(backend), tone);
  ring.Play();
  ring.Play();  // a second Play while ringing changes nothing
  {
    // Playing goes on in the background, so the test waits until four rounds of the 1000 samples
    // have come in, or fails after 10 s. The braces release the lock before Stop, as a Write still
    // under way needs it to finish.
    std::unique_lock guard(speaker.lock);
    ASSERT_TRUE(
        speaker.changed.wait_for(guard, 10s, [&] { return speaker.played.size() >= 4000; }));
  }
  ring.Stop();
  // Declared after the ring tone and therefore released before it is destroyed, along with the
  // backend that owns this mutex.
  std::lock_guard guard(speaker.lock);
  const size_t afterStop = speaker.played.size();
  // The modulo expects each round to follow the last without a gap, also where the tone's end
  // falls inside a block.
  for (size_t i = 0; i < afterStop; ++i) ASSERT_EQ(speaker.played[i], tone[i % tone.size()]) << i;
  // Stopping takes effect between blocks: what was played is a whole number of them, never part of
  // one.
  EXPECT_EQ(afterStop % kPlaybackBlockSamples, 0u);
}

}  // namespace
