/*
 * Checks the audio devices from setting text to samples: choosing a back end, resolving a device
 * name, converting input to 8 kHz mono, queueing playback blocks, and running paced, file-backed
 * and silent devices in real time. The device tests share one shape: a collecting sink or speaker
 * gathers samples and thread ids under a mutex, because a device may deliver on its own thread,
 * while the test polls copies of them until enough has arrived. Record buffers are queued before
 * the input starts and handed back from inside the delivery. Collectors and temporary folders are
 * declared before the devices that use them, so they are destroyed after them.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sndfile.h>
#include <algorithm>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_backends.h"
#include "audio/microphone_level.h"
#include "audio/paced_devices.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/wav_files.h"

namespace {

namespace fs = std::filesystem;
using audio_test::WaitFor;

TEST(DeviceChoice, SettingTextNamesTheBackEnd) {
  using Kind = DeviceChoice::Kind;
  struct Case {
    const char* text;
    std::optional<DeviceChoice> choice;
  };
  // The row with /tmp/c:d.wav settles where the two paths part: at the first colon after "file:",
  // so the output path may hold a colon. An empty path on either side is refused, and the words
  // must match exactly, in case and without a trailing space.
  const Case cases[] = {
      {"device", DeviceChoice{Kind::kSoundCard, {}, {}}},
      {"none", DeviceChoice{Kind::kNone, {}, {}}},
      {"file:IN.wav:OUT.wav", DeviceChoice{Kind::kFiles, "IN.wav", "OUT.wav"}},
      {"file:/tmp/a b/in.wav:/tmp/c:d.wav",
       DeviceChoice{Kind::kFiles, "/tmp/a b/in.wav", "/tmp/c:d.wav"}},
      {"file:IN.wav", std::nullopt},
      {"file::OUT.wav", std::nullopt},
      {"file:IN.wav:", std::nullopt},
      {"Device", std::nullopt},
      {"", std::nullopt},
      {"none ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDeviceChoice(c.text), c.choice) << c.text;
}

TEST(DeviceChoice, ADeviceNameResolvesAmongTheListedDevicesOrFallsBackToTheDefault) {
  using Kind = DeviceResolution::Kind;
  // The first flag says whether a device records and the second whether it plays. The HDMI entry
  // only plays, so it serves as a device that is listed but unusable for recording.
  const std::vector<AudioDeviceInfo> listed = {
      {"HDA Intel PCH: ALC892 Analog (hw:0,0)", true, true, {}, false},
      {"USB Headset: Audio (hw:1,0)", true, true, {}, false},
      {"HDMI 0 (hw:0,3)", false, true, {}, false},
      {"pulse", true, true, {}, false},
  };
  const std::string notFound = "Audio device \"Webcam Mic\" not found; using the default device";
  struct Case {
    const char* name;
    bool forRecording;
    DeviceResolution resolution;
  };
  // The resolved index counts the whole list, not just the devices usable in that direction:
  // "pulse" is 3 for recording although the HDMI entry before it cannot record. An empty name
  // means the default without a message, while a name that is absent, differs in case or cannot
  // serve the direction gives the default with a message.
  const Case cases[] = {
      {"", true, {Kind::kDefault, -1, {}}},
      {"", false, {Kind::kDefault, -1, {}}},
      {"none", true, {Kind::kNone, -1, {}}},
      {"none", false, {Kind::kNone, -1, {}}},
      {"USB Headset: Audio (hw:1,0)", true, {Kind::kNamed, 1, {}}},
      {"USB Headset: Audio (hw:1,0)", false, {Kind::kNamed, 1, {}}},
      {"pulse", true, {Kind::kNamed, 3, {}}},
      {"HDMI 0 (hw:0,3)", false, {Kind::kNamed, 2, {}}},
      {"Webcam Mic", true, {Kind::kDefault, -1, notFound}},
      {"HDMI 0 (hw:0,3)",
       true,
       {Kind::kDefault, -1,
        "Audio device \"HDMI 0 (hw:0,3)\" not found; using the default device"}},
      {"usb headset: audio (hw:1,0)",
       true,
       {Kind::kDefault, -1,
        "Audio device \"usb headset: audio (hw:1,0)\" not found; using the default device"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveDevice(listed, c.name, c.forRecording), c.resolution)
        << c.name << (c.forRecording ? " recording" : " playing");
  }
  EXPECT_EQ(ResolveDevice({}, "Webcam Mic", true), (DeviceResolution{Kind::kDefault, -1, notFound}))
      << "no devices listed at all";
}

TEST(DeviceFormat, InputIsTurnedIntoEightKilohertzMono) {
  const std::vector<int16_t> mono{100, -200, 300};
  EXPECT_EQ(ToVoiceFormat(mono.data(), 3, 1, 8000), mono);

  // The count passed is of frames, not values: three frames of two channels are six values. Each
  // frame becomes the mean of its channels, so 100 and 300 give 200, and 1000 and 0 give 500.
  const std::vector<int16_t> stereo{100, 300, -100, -300, 1000, 0};
  EXPECT_EQ(ToVoiceFormat(stereo.data(), 3, 2, 8000), (std::vector<int16_t>{200, -200, 500}));

  // Going from 16 kHz to 8 kHz steps two input samples per output sample, so positions 0, 2, 4 and
  // 6 are taken and eight samples become four.
  const std::vector<int16_t> at16k{0, 50, 100, 150, 200, 250, 300, 350};
  EXPECT_EQ(ToVoiceFormat(at16k.data(), 8, 1, 16000), (std::vector<int16_t>{0, 100, 200, 300}));

  // Going from 4 kHz to 8 kHz steps half a sample: position 0.5 lies between 0 and 400 and gives
  // 200. Position 2.5 has no right-hand neighbour, so the last sample, 800, is held.
  const std::vector<int16_t> at4k{0, 400, 800};
  EXPECT_EQ(ToVoiceFormat(at4k.data(), 3, 1, 4000),
            (std::vector<int16_t>{0, 200, 400, 600, 800, 800}));
  // Zero channels yields an empty result rather than a division by the channel count.
  EXPECT_TRUE(ToVoiceFormat(at4k.data(), 3, 0, 4000).empty());
}

TEST(DeviceBlocks, BlocksPlayInOrderAndStopPlayingWhenAllTaken) {
  BlockPlayer player;
  PlaybackBlock first, second;
  first.sampleCount = 3;
  first.samples[0] = 1, first.samples[1] = 2, first.samples[2] = 3;
  second.sampleCount = 2;
  second.samples[0] = 4, second.samples[1] = 5;
  ASSERT_TRUE(player.Enqueue(first));
  ASSERT_TRUE(player.Enqueue(second));
  EXPECT_TRUE(first.playing && second.playing);

  int16_t out[8] = {};
  // Two of the first block's three samples are taken, so the block must still count as playing;
  // its owner may not refill it yet.
  EXPECT_EQ(player.Pull(out, 2), 2);
  EXPECT_TRUE(first.playing);
  // One pull crosses the block boundary: it takes the 3 left in the first block, then 4 and 5 from
  // the second. Six were asked for, and the return value tells that only three were there.
  EXPECT_EQ(player.Pull(out + 2, 6), 3);
  EXPECT_FALSE(first.playing);
  EXPECT_FALSE(second.playing);
  EXPECT_EQ(std::vector<int16_t>(out, out + 5), (std::vector<int16_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(player.Pull(out, 4), 0);

  // The queue is empty again here, so exactly eight blocks fit and the ninth is turned away.
  std::vector<PlaybackBlock> many(9);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(player.Enqueue(many[i]));
  EXPECT_FALSE(player.Enqueue(many[8]));
  EXPECT_FALSE(many[8].playing) << "a block the output cannot take is free again";
}

// Collects what an input delivers, and on which thread, and hands each buffer straight back.
class CollectingSink final : public AudioInputSink {
 public:
  // The length comes in bytes and a sample is two bytes, hence the halving. The buffer goes back
  // while mutex_ is held, so this sink suits only inputs whose AddBuffer does not call OnRecorded
  // from within itself: the mutex is not recursive.
  void OnRecorded(AudioInput& input, RecordBuffer& buffer, int recordedBytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.insert(samples_.end(), buffer.samples.begin(),
                    buffer.samples.begin() + recordedBytes / 2);
    threads_.push_back(std::this_thread::get_id());
    input.AddBuffer(buffer);
  }
  // Returns a copy, so a test can examine it while deliveries go on. Two calls in a row may differ
  // in size, which is why tests keep one copy for related checks.
  std::vector<int16_t> Samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
  }
  // The thread of each delivery, in order.
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::vector<int16_t> samples_;
  std::vector<std::thread::id> threads_;
};

// Collects what a speaker plays, and on which thread: as its writer and through its tap.
class CollectingSpeaker final : public PlaybackTap {
 public:
  // The returned function holds a pointer to this speaker, so the speaker must outlive the output
  // that writes through it. What it writes is kept apart from what the tap hears, so that the two
  // can be compared.
  PacedOutput::SampleWriter Writer() {
    return [this](const int16_t* samples, int count) {
      std::lock_guard<std::mutex> lock(mutex_);
      written_.insert(written_.end(), samples, samples + count);
      threads_.push_back(std::this_thread::get_id());
    };
  }
  void Played(const int16_t* samples, int count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tapped_.insert(tapped_.end(), samples, samples + count);
  }
  std::vector<int16_t> Written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
  }
  std::vector<int16_t> Tapped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tapped_;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::vector<int16_t> written_;
  std::vector<int16_t> tapped_;
  std::vector<std::thread::id> threads_;
};

// Calls look every 20 ms until done() holds or five seconds have passed; returns done().
bool LookUntil(const std::function<void()>& look, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Looking comes before each test of done(), so the condition is judged on fresh state, and a
  // condition met just at the deadline still counts as success.
  for (look(); !done(); look()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(PacedDevices, AnInputCaughtUpByItsOwnerDeliversOnTheOwnersThreadThenKeepsThePaceAlone) {
  std::vector<int16_t> ramp(4000);
  // The ramp starts at 1, so no sample of it can be mistaken for the silence that follows, and any
  // lost or repeated sample shows as a wrong value at its index.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i + 1);
  CollectingSink sink;
  PacedInput input(sink, [&] { return ramp; });
  RecordBuffer buffers[2];
  ASSERT_TRUE(input.AddBuffer(buffers[0]));
  ASSERT_TRUE(input.AddBuffer(buffers[1]));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(input.Start());
  // The owner looks every 20 ms: each buffer is handed over on its thread once its 100 ms ended,
  // never before.
  ASSERT_TRUE(LookUntil([&] { input.CatchUp(); },
                        [&] { return sink.Samples().size() >= 3 * kRecordBufferSamples; }));
  const auto caughtUpFor = std::chrono::steady_clock::now() - start;
  const size_t caughtUp = sink.Samples().size();
  // Both sides round down to whole buffers and whole 100 ms periods: three buffers delivered need
  // at least 300 ms elapsed. More would mean a buffer was handed over early.
  EXPECT_LE(caughtUp / kRecordBufferSamples,
            static_cast<size_t>(caughtUpFor / std::chrono::milliseconds(100)));
  const std::vector<std::thread::id> pulled = sink.Threads();
  EXPECT_EQ(std::count(pulled.begin(), pulled.end(), std::this_thread::get_id()),
            static_cast<std::ptrdiff_t>(pulled.size()));

  // The owner stops looking: the input goes on by itself after a grace, without a gap.
  ASSERT_TRUE(
      WaitFor([&] { return sink.Samples().size() >= caughtUp + 2 * kRecordBufferSamples; }));
  input.Stop();
  const std::vector<std::thread::id> threads = sink.Threads();
  // Just the last delivery is compared, because the earlier ones were made on this thread while it
  // was still looking.
  EXPECT_NE(threads.back(), std::this_thread::get_id());
  const std::vector<int16_t> samples = sink.Samples();
  // Sample i must be i + 1 right across the change of threads, then zero once the 4000 samples of
  // the ramp have run out.
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i], i < ramp.size() ? ramp[i] : 0) << i;
  }
}

TEST(PacedDevices, AnOutputCaughtUpByItsOwnerPlaysOnTheOwnersThreadThenFinishesBlocksAlone) {
  CollectingSpeaker speaker;
  PacedOutput output(speaker.Writer());
  output.SetTap(&speaker);
  PlaybackBlock blocks[2];
  blocks[0].sampleCount = 800;
  blocks[0].samples.fill(7);
  blocks[1].sampleCount = 400;
  blocks[1].samples.fill(9);

  ASSERT_TRUE(output.Write(blocks[0]));
  ASSERT_TRUE(LookUntil([&] { output.CatchUp(); }, [&] { return !output.IsPlaying(blocks[0]); }));
  // The count covers samples from blocks and not the silence played around them: 800 after the
  // first block, then 800 + 400 = 1200 after the second.
  EXPECT_EQ(output.SamplesTaken(), 800);
  const std::vector<std::thread::id> pulled = speaker.Threads();
  EXPECT_EQ(std::count(pulled.begin(), pulled.end(), std::this_thread::get_id()),
            static_cast<std::ptrdiff_t>(pulled.size()));

  // The owner stops looking: the next block is played to its end on the output's own thread.
  ASSERT_TRUE(output.Write(blocks[1]));
  ASSERT_TRUE(WaitFor([&] { return !output.IsPlaying(blocks[1]); }));
  EXPECT_EQ(output.SamplesTaken(), 1200);
  EXPECT_NE(speaker.Threads().back(), std::this_thread::get_id());

  // Both blocks whole and in order, silence around them, and the tap saw what was written.
  const std::vector<int16_t> written = speaker.Written();
  const auto first = std::find(written.begin(), written.end(), int16_t{7});
  ASSERT_NE(first, written.end());
  EXPECT_TRUE(std::all_of(written.begin(), first, [](int16_t s) { return s == 0; }));
  // Finding 800 sevens within the 800 samples from the first one shows that no silence was slipped
  // into the block.
  EXPECT_EQ(std::count(first, first + 800, int16_t{7}), 800);
  const auto second = std::find(first + 800, written.end(), int16_t{9});
  ASSERT_NE(second, written.end());
  EXPECT_TRUE(std::all_of(first + 800, second, [](int16_t s) { return s == 0; }));
  EXPECT_EQ(std::count(second, written.end(), int16_t{9}), 400);
  EXPECT_EQ(speaker.Tapped(), written);
}

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the final name over the X characters in place, so this has to be a writable
    // array and not a pointer to a literal.
    char folderTemplate[] = "/tmp/corvane-devices-XXXXXX";
    if (mkdtemp(folderTemplate) != nullptr) path_ = folderTemplate;
  }
  ~TempFolder() { fs::remove_all(path_); }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

TEST(WavFileBackend, MicrophoneDeliversTheFileConvertedThenSilence) {
  TempFolder folder;
  std::vector<int16_t> stereo16k;
  // Both channels carry 2 * i, so mixing leaves the value unchanged, and halving the rate keeps
  // every second frame. Output sample i is therefore frame 2 * i, with the value 4 * i: sample 499
  // is frame 998, 1996. The 1000 frames shrink to 500 samples.
  for (int i = 0; i < 1000; ++i) {
    stereo16k.push_back(static_cast<int16_t>(2 * i));
    stereo16k.push_back(static_cast<int16_t>(2 * i));
  }
  WriteWav(folder / "in.wav", stereo16k, 16000, 2);

  auto backend = MakeWavFileBackend((folder / "in.wav").string(), (folder / "out.wav").string());
  CollectingSink sink;
  InputOpenResult opened = backend->OpenInput(sink);
  ASSERT_EQ(opened.status, InputOpenStatus::kOpened) << opened.errorText;
  RecordBuffer buffers[2];
  ASSERT_TRUE(opened.input->AddBuffer(buffers[0]));
  ASSERT_TRUE(opened.input->AddBuffer(buffers[1]));
  ASSERT_TRUE(opened.input->Start());
  ASSERT_TRUE(WaitFor([&] { return sink.Samples().size() >= 1600; }));
  // The input is closed before the samples are read and before the sink it delivers to goes away.
  opened.input.reset();

  const std::vector<int16_t> samples = sink.Samples();
  for (int i = 0; i < 500; ++i) ASSERT_EQ(samples[i], 4 * i) << i;
  for (size_t i = 500; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
}

TEST(WavFileBackend, MissingFilesAreRefusedClearly) {
  TempFolder folder;
  auto backend =
      MakeWavFileBackend((folder / "missing.wav").string(), (folder / "no/such/out.wav").string());
  CollectingSink sink;
  const InputOpenResult opened = backend->OpenInput(sink);
  EXPECT_EQ(opened.status, InputOpenStatus::kRefused);
  EXPECT_NE(opened.errorText.find("missing.wav"), std::string::npos) << opened.errorText;
  // A microphone that cannot be opened gives a status and a text, but a speaker gives just a null
  // pointer, so callers must test it before use.
  EXPECT_EQ(backend->OpenOutput(), nullptr);
}

TEST(WavFileBackend, TheSpeakersFileIsPrivateNewOrWrittenOver) {
  TempFolder folder;
  const fs::path output = folder / "out.wav";
  // The first round creates the file; the second finds one that others may read, so the mode has
  // to be tightened and not merely set at creation.
  for (const bool existed : {false, true}) {
    if (existed) {
      WriteWav(output, std::vector<int16_t>(80), 8000, 1);
      fs::permissions(output, fs::perms(0644));
    }
    // Whatever the umask lets through, the file is the user's alone.
    const mode_t previous = umask(0);
    auto backend = MakeWavFileBackend((folder / "in.wav").string(), output.string());
    EXPECT_NE(backend->OpenOutput(), nullptr);
    // The umask belongs to the whole process, so it is put back as soon as the file is open. The
    // output returned above is a temporary and is already closed by now.
    umask(previous);
    EXPECT_EQ(fs::status(output).permissions() & fs::perms::all, fs::perms(0600)) << existed;
  }
}

TEST(WavFileBackend, SpeakerWritesWhatItPlaysAndFinishesBlocksInRealTime) {
  TempFolder folder;
  auto backend = MakeWavFileBackend((folder / "in.wav").string(), (folder / "out.wav").string());
  PlaybackBlock blocks[2];
  for (int b = 0; b < 2; ++b) {
    blocks[b].sampleCount = 800;
    // The blocks hold 1 to 800 and 801 to 1600, so each sample is nonzero and tells its own place
    // in the file.
    for (int i = 0; i < 800; ++i) blocks[b].samples[i] = static_cast<int16_t>(b * 800 + i + 1);
  }
  CollectingSpeaker tap;
  {
    // The inner scope closes the output before the file is read back below.
    std::unique_ptr<AudioOutput> output = backend->OpenOutput();
    ASSERT_NE(output, nullptr);
    output->SetTap(&tap);
    ASSERT_TRUE(output->Write(blocks[0]));
    ASSERT_TRUE(output->Write(blocks[1]));
    ASSERT_TRUE(WaitFor([&] { return !output->IsPlaying(blocks[1]); }));
    EXPECT_EQ(output->SamplesTaken(), 1600) << "the speaker counts what it played";
  }
  SF_INFO info{};
  SNDFILE* file = sf_open((folder / "out.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.samplerate, 8000);
  EXPECT_EQ(info.channels, 1);
  std::vector<int16_t> written(static_cast<size_t>(info.frames));
  sf_readf_short(file, written.data(), info.frames);
  sf_close(file);
  // The blocks, in order, with nothing but the speaker's silence around them.
  const size_t first =
      std::find_if(written.begin(), written.end(), [](int16_t s) { return s != 0; }) -
      written.begin();
  ASSERT_GE(written.size(), first + 1600);
  for (size_t i = 0; i < written.size(); ++i) {
    const bool inBlocks = i >= first && i < first + 1600;
    // The value expected follows from the distance to the first nonzero sample: at first + 800 it
    // is 801, the start of the second block.
    ASSERT_EQ(written[i], inBlocks ? static_cast<int16_t>(i - first + 1) : 0) << i;
  }
  // The tap (the echo canceller's far end) hears what the file holds.
  const std::vector<int16_t> tapped = tap.Tapped();
  ASSERT_GE(tapped.size(), first + 1600);
  // The comparison ends with the last block sample, so any silence after it is not held to match.
  EXPECT_TRUE(std::equal(tapped.begin(), tapped.begin() + static_cast<std::ptrdiff_t>(first + 1600),
                         written.begin()));
}

// Returns nothing if the file cannot be opened, so a caller that polls simply tries again. The
// length comes from the header, so samples the header does not yet count are not seen. One value
// per frame is reserved, which suits mono files only.
std::vector<int16_t> ReadSpeakerFile(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

TEST(WavFileBackend, TheMicrophoneStartsOverAndAPausedSpeakerLetsGoOfItsBlocks) {
  TempFolder folder;
  std::vector<int16_t> ramp;
  for (int i = 0; i < 400; ++i) ramp.push_back(static_cast<int16_t>(i + 1));
  WriteWav(folder / "in.wav", ramp, 8000, 1);
  auto backend = MakeWavFileBackend((folder / "in.wav").string(), (folder / "out.wav").string());

  CollectingSink sink;
  InputOpenResult opened = backend->OpenInput(sink);
  ASSERT_EQ(opened.status, InputOpenStatus::kOpened) << opened.errorText;
  RecordBuffer buffers[2];
  ASSERT_TRUE(opened.input->AddBuffer(buffers[0]));
  ASSERT_TRUE(opened.input->AddBuffer(buffers[1]));
  // The buffers were queued once, before the loop, so the second round runs on those the sink
  // handed back. Each round waits for 800 samples: the 400 of the file and 400 of silence.
  for (int call = 0; call < 2; ++call) {
    const size_t before = sink.Samples().size();
    ASSERT_TRUE(opened.input->Start());
    ASSERT_TRUE(WaitFor([&] { return sink.Samples().size() >= before + 800; }));
    opened.input->Stop();
    const std::vector<int16_t> samples = sink.Samples();
    EXPECT_EQ(samples[before], 1) << "call " << call << " hears the file from its start";
    EXPECT_EQ(samples[before + 399], 400) << call;
  }

  const auto countOf = [](const std::vector<int16_t>& samples, int16_t value) {
    return std::count(samples.begin(), samples.end(), value);
  };
  std::unique_ptr<AudioOutput> output = backend->OpenOutput();
  ASSERT_NE(output, nullptr);
  PlaybackBlock blocks[4];
  for (PlaybackBlock& block : blocks) {
    block.sampleCount = kPlaybackBlockSamples;
    block.samples.fill(100);
    ASSERT_TRUE(output->Write(block));
  }
  output->Pause();
  // A block may be refilled only once IsPlaying turns false, so the test waits for all four before
  // it reuses the first with a new value.
  ASSERT_TRUE(WaitFor([&] {
    return std::none_of(std::begin(blocks), std::end(blocks),
                        [&](const PlaybackBlock& b) { return output->IsPlaying(b); });
  }));
  output->Resume();
  blocks[0].samples.fill(200);
  ASSERT_TRUE(output->Write(blocks[0]));
  ASSERT_TRUE(WaitFor([&] { return !output->IsPlaying(blocks[0]); }));
  output->Pause();
  // The pause brings the header up to date: the file reads whole while it is still open.
  EXPECT_TRUE(WaitFor(
      [&] { return countOf(ReadSpeakerFile(folder / "out.wav"), 200) == kPlaybackBlockSamples; }));
  output.reset();
  const std::vector<int16_t> written = ReadSpeakerFile(folder / "out.wav");
  // Four full blocks of 100 were queued, yet less than one block's worth may reach the file: the
  // pause drops what is waiting instead of playing it out.
  EXPECT_LT(countOf(written, 100), kPlaybackBlockSamples) << "the paused blocks were let go";
  EXPECT_EQ(countOf(written, 200), kPlaybackBlockSamples);
}

TEST(WavFileBackend, ABlockWrittenToAnIdleSpeakerPlaysFromThenNotBackInTheSilence) {
  TempFolder folder;
  auto backend = MakeWavFileBackend((folder / "in.wav").string(), (folder / "out.wav").string());
  PlaybackBlock blocks[2];
  for (int b = 0; b < 2; ++b) {
    blocks[b].sampleCount = 400;
    blocks[b].samples.fill(static_cast<int16_t>(100 * (b + 1)));
  }
  {
    std::unique_ptr<AudioOutput> output = backend->OpenOutput();
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->Write(blocks[0]));
    ASSERT_TRUE(WaitFor([&] { return !output->IsPlaying(blocks[0]); }));
    // At least 50 ms pass with nothing to play: the speaker plays that much silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(output->Write(blocks[1]));
    ASSERT_TRUE(WaitFor([&] { return !output->IsPlaying(blocks[1]); }));
  }
  const std::vector<int16_t> written = ReadSpeakerFile(folder / "out.wav");
  const auto first = std::find(written.begin(), written.end(), int16_t{100});
  const auto second = std::find(written.begin(), written.end(), int16_t{200});
  ASSERT_NE(second, written.end());
  EXPECT_EQ(std::count(first, first + 400, int16_t{100}), 400);
  EXPECT_EQ(std::count(second, second + 400, int16_t{200}), 400);
  // 50 ms at 8 samples per millisecond is 400 samples. It is a lower bound, since a sleep may last
  // longer than asked.
  EXPECT_GE(second - (first + 400), 50 * 8) << "the silence in between is kept";
  EXPECT_EQ(std::count(first + 400, second, int16_t{0}), second - (first + 400));
}

TEST(MicrophoneLevel, ReportsTheLoudestSampleSinceItWasLastRead) {
  TempFolder folder;
  std::vector<int16_t> speech(800, 1000);
  speech[300] = -3000;
  speech[500] = 2000;
  WriteWav(folder / "in.wav", speech, 8000, 1);
  MicrophoneLevel level(
      MakeWavFileBackend((folder / "in.wav").string(), (folder / "out.wav").string()));
  ASSERT_TRUE(level.Recording());
  int peak = 0;
  // Reading the peak also clears it, so the largest value is kept across polls. The wait ends at
  // the first nonzero reading, which must already include the -3000 at sample 300.
  ASSERT_TRUE(WaitFor([&] {
    peak = std::max(peak, level.TakePeak());
    return peak != 0;
  }));
  EXPECT_EQ(peak, 3000) << "a negative sample counts by its size";

  // With no microphone the level stays usable: it reports that it is not recording and a peak of
  // zero.
  MicrophoneLevel none(MakeSilentBackend());
  EXPECT_FALSE(none.Recording());
  EXPECT_EQ(none.TakePeak(), 0);
}

TEST(SilentBackend, HasNoMicrophoneButASpeakerThatConsumesBlocks) {
  auto backend = MakeAudioBackend(DeviceChoice{DeviceChoice::Kind::kNone, {}, {}});
  CollectingSink sink;
  // Having no device is a status of its own, distinct from the refusal given for a file that
  // cannot be opened.
  EXPECT_EQ(backend->OpenInput(sink).status, InputOpenStatus::kNoDevice);
  std::unique_ptr<AudioOutput> output = backend->OpenOutput();
  ASSERT_NE(output, nullptr);
  PlaybackBlock block;
  block.sampleCount = 160;
  ASSERT_TRUE(output->Write(block));
  // Blocks are released even though nothing is heard, so code that waits for a block to finish
  // does not hang without a speaker.
  EXPECT_TRUE(WaitFor([&] { return !output->IsPlaying(block); }));
}

}  // namespace
