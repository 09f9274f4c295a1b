/*
 * Drives the audio thread against fakes on both sides: an engine that records what it gets and
 * serves playback bytes, and a back end whose microphone and speaker obey the test. Voice recorded
 * goes from the fake input through the thread to the engine; voice to play goes from the engine's
 * queue to the fake output. A media gate on a manual clock decides when the devices run, so calls
 * and idle time are scripted. The thread runs at its own pace, so tests wait on the fakes'
 * counters before they judge a result, and the fakes guard those counters with locks.
 */
#include "audio/audio_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio/audio_test_support.h"

namespace {

using audio_test::Messages;
using audio_test::WaitFor;

// The engine side: records what the audio thread hands over and serves a playback queue.
class FakeEngine final : public CAudioRecordInterface {
 public:
  void WriteRecorded(const uint8_t*, int length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.push_back(length);
  }
  void ReportStatus(const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    statuses_.emplace_back(text);
  }
  // Hands out whole 10-byte frames and leaves the rest queued. With 5 bytes waiting it returns 0
  // and takes nothing; with 250 waiting and room for 200 it returns 200 and leaves 50.
  int ReadPlayback(uint8_t* dest, int maxBytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    int n = std::min<int>(maxBytes, static_cast<int>(playback_.size()));
    n -= n % 10;
    for (int i = 0; i < n; ++i) {
      dest[i] = playback_.front();
      playback_.pop_front();
    }
    return n;
  }
  int PlaybackLength() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count serves as a pulse: a test that sees it rise knows the playback worker has made
    // further passes, and can then claim that something did not happen.
    ++lengthQueries_;
    return static_cast<int>(playback_.size());
  }
  int SpeakerVolume() override { return volume.load(); }

  std::atomic<int> volume{100};

  void QueuePlayback(int bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Values count up and wrap at 256, so neighbouring bytes differ and no two zeros stand side by
    // side. A pair of zeros could mark a frame as erased and turn the voice into concealment.
    for (int i = 0; i < bytes; ++i) playback_.push_back(static_cast<uint8_t>(0x55 + i));
  }
  std::vector<int> Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }
  std::vector<std::string> Statuses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
  }
  int Reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  int LengthQueries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lengthQueries_;
  }
  int Queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(playback_.size());
  }

 private:
  // Guards the fields below it. The audio thread calls the overrides while the test reads, which
  // is why the getters return copies and not references.
  std::mutex mutex_;
  std::vector<int> writes_;
  std::vector<std::string> statuses_;
  std::deque<uint8_t> playback_;
  int reads_ = 0;
  int lengthQueries_ = 0;
};

// A microphone driven by the test: Deliver plays the device's callback on the test's thread.
class FakeInput final : public AudioInput {
 public:
  FakeInput(AudioInputSink& sink, int acceptedBuffers) : sink_(sink), accepted_(acceptedBuffers) {}
  bool AddBuffer(RecordBuffer& buffer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The allowance counts calls, not buffers held. With 2 the first two calls succeed and the
    // third is refused, even if a buffer was delivered in between, and later calls are refused as
    // well.
    if (accepted_-- <= 0) return false;
    buffers_.push_back(&buffer);
    return true;
  }
  bool Start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++starts_;
    return true;
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stops_;
  }
  const char* ErrorText() const override { return "fake input refuses the buffer"; }
  bool Lost() override { return lost; }

  int Starts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
  }
  int Stops() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stops_;
  }

  int HeldBuffers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(buffers_.size());
  }
  // The device went away (a headset unplugged).
  std::atomic<bool> lost{false};
  void Deliver(int recordedBytes) {
    RecordBuffer* buffer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The front buffer is taken without a check, so a test has to wait until HeldBuffers shows
      // one before it delivers.
      buffer = buffers_.front();
      buffers_.pop_front();
    }
    // The lock is released before this call because the sink may hand the buffer straight back
    // through AddBuffer, which takes the same mutex. Holding it here would deadlock. The samples
    // are not filled in; just the byte count is reported.
    sink_.OnRecorded(*this, *buffer, recordedBytes);
  }

 private:
  AudioInputSink& sink_;
  std::mutex mutex_;
  std::deque<RecordBuffer*> buffers_;
  int accepted_;
  int starts_ = 0;
  int stops_ = 0;
};

// A speaker whose blocks play until the test lets them finish.
class FakeOutput final : public AudioOutput {
 public:
  bool Write(PlaybackBlock& block) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag marks the block as in use until FinishAll clears it, so blocks stay busy for as
    // long as a test likes.
    block.playing.store(true);
    written_.push_back(&block);
    sampleCounts_.push_back(block.sampleCount);
    // The samples are copied at once, since the block belongs to the player and can be filled
    // again after it is free.
    samples_.emplace_back(block.samples.begin(), block.samples.begin() + block.sampleCount);
    return true;
  }
  void Pause() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++pauses_;
  }
  void Resume() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++resumes_;
  }
  bool Lost() override { return lost; }
  std::atomic<bool> lost{false};
  // The device plays these samples now, as its callback would.
  void Play(const std::vector<int16_t>& samples) {
    TapPlayed(samples.data(), static_cast<int>(samples.size()));
  }

  int Pauses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pauses_;
  }
  int Resumes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return resumes_;
  }
  void FinishAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Goes over each block written so far, including those freed earlier. The blocks must
    // therefore still exist, which means the audio thread that owns them must still be alive.
    for (PlaybackBlock* block : written_) block->playing.store(false);
  }
  std::vector<int> SampleCounts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sampleCounts_;
  }
  // What each block held when it was written.
  std::vector<std::vector<int16_t>> Samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
  }

 private:
  std::mutex mutex_;
  std::vector<PlaybackBlock*> written_;
  std::vector<int> sampleCounts_;
  std::vector<std::vector<int16_t>> samples_;
  int pauses_ = 0;
  int resumes_ = 0;
};

// Opens the fakes and keeps a plain pointer to the latest of each kind, while ownership goes to
// the caller. A pointer fetched earlier dangles once the audio thread has replaced that device, so
// tests ask again after a replacement.
class FakeBackend final : public AudioBackend {
 public:
  // These settings are plain fields without a lock, so a test sets them before it creates the
  // audio thread.
  InputOpenStatus inputStatus = InputOpenStatus::kOpened;
  int acceptedBuffers = 1000;
  bool hasOutput = true;
  // The default device is gone as well: what opens after FallBackToDefault is lost at once.
  bool defaultLostToo = false;

  InputOpenResult OpenInput(AudioInputSink& sink) override {
    if (inputStatus != InputOpenStatus::kOpened) return {inputStatus, nullptr, "fake"};
    auto in = std::make_unique<FakeInput>(sink, acceptedBuffers);
    std::lock_guard<std::mutex> lock(mutex_);
    input_ = in.get();
    inputsOnDefault_ += fellBack_ ? 1 : 0;
    // The flag is set before the device is handed over, so the audio thread finds it lost from its
    // very first look.
    in->lost = fellBack_ && defaultLostToo;
    return {InputOpenStatus::kOpened, std::move(in), {}};
  }
  std::unique_ptr<AudioOutput> OpenOutput() override {
    if (!hasOutput) return nullptr;
    auto out = std::make_unique<FakeOutput>();
    std::lock_guard<std::mutex> lock(mutex_);
    output_ = out.get();
    outputsOnDefault_ += fellBack_ ? 1 : 0;
    out->lost = fellBack_ && defaultLostToo;
    return out;
  }
  void FallBackToDefault() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once set, this stays set: each later opening counts as one on the default device.
    fellBack_ = true;
  }
  // How many inputs and outputs were opened after FallBackToDefault.
  int InputsOnDefault() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputsOnDefault_;
  }
  int OutputsOnDefault() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputsOnDefault_;
  }
  FakeInput* Input() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Null until the audio thread has opened a microphone, so waits test the pointer before they
    // use it.
    return input_;
  }
  FakeOutput* Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  std::mutex mutex_;
  FakeInput* input_ = nullptr;
  FakeOutput* output_ = nullptr;
  bool fellBack_ = false;
  int inputsOnDefault_ = 0;
  int outputsOnDefault_ = 0;
};

// A processor that logs what it is handed: "F<first sample>" for the far end, "N<first sample>"
// for each microphone slice, which it then marks by adding 1000 to every sample.
class LoggingProcessor final : public VoiceProcessor {
 public:
  explicit LoggingProcessor(std::vector<std::string>& log, std::mutex& mutex)
      : log_(log), mutex_(mutex) {}
  void FarEndPlayed(const int16_t* samples) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back("F" + std::to_string(samples[0]));
  }
  void ProcessNearEnd(int16_t* samples) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back("N" + std::to_string(samples[0]));
    // The change is made in place, in the caller's samples.
    for (int i = 0; i < kBlockSamples; ++i) samples[i] = static_cast<int16_t>(samples[i] + 1000);
  }

 private:
  std::vector<std::string>& log_;
  std::mutex& mutex_;
};

// A media gate that a call has opened and that stays open: its clock never moves on.
struct OpenGate {
  OpenGate() { gate.Touch(); }
  ManualClock clock;
  // The clock is declared before the gate because members are built in that order and the gate is
  // handed the clock. Tests declare the whole struct before the audio thread, so the thread is
  // destroyed first and does not outlive the gate it uses.
  MediaGate gate{clock, 1000};
};

TEST(CAudioThreadRecorder, RecordedBuffersBecomeWholeFramesAndGoBackToTheDevice) {
  FakeEngine engine;
  FakeBackend backend;
  Messages messages;
  OpenGate call;
  CAudioThread audio(engine, backend, call.gate, messages.Sink());
  ASSERT_TRUE(WaitFor([&] { return backend.Input() && backend.Input()->HeldBuffers() == 2; }));
  ASSERT_TRUE(WaitFor([&] { return audio.IsActive(); }));

  FakeInput& input = *backend.Input();
  // A frame is 80 samples, or 160 bytes, and codes to 10 bytes. So 1600 bytes give 10 frames and
  // 100 coded bytes, 1000 give 6 frames with 40 bytes over, and 100 give none. Without a processor
  // the work is done inside Deliver on the test's thread, so the results can be read without
  // waiting.
  input.Deliver(1600);
  input.Deliver(1000);
  input.Deliver(100);
  EXPECT_EQ(engine.Writes(), (std::vector<int>{100, 60})) << "10 frames, 6 frames, none";
  // Even the buffer too short for a frame went back to the device; otherwise the microphone would
  // slowly run out of buffers.
  EXPECT_EQ(input.HeldBuffers(), 2);
  EXPECT_FALSE(audio.RecorderFailed());
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(CAudioThreadRecorder, ABufferTheDeviceRefusesAgainStopsRecordingForGood) {
  FakeEngine engine;
  FakeBackend backend;
  // Just enough for the two buffers handed over at the start, so the first attempt to give one
  // back is the one refused.
  backend.acceptedBuffers = 2;
  Messages messages;
  OpenGate call;
  CAudioThread audio(engine, backend, call.gate, messages.Sink());
  ASSERT_TRUE(WaitFor([&] { return backend.Input() && backend.Input()->HeldBuffers() == 2; }));
  ASSERT_TRUE(WaitFor([&] { return audio.IsActive(); }));

  backend.Input()->Deliver(1600);
  EXPECT_TRUE(audio.RecorderFailed());
  EXPECT_EQ(engine.Statuses(), std::vector<std::string>{"fake input refuses the buffer"});
  // The second of the two starting buffers is still held by the fake, so there is one left to
  // deliver after the failure.
  backend.Input()->Deliver(1600);
  EXPECT_EQ(engine.Writes(), std::vector<int>{100}) << "buffers after the failure are ignored";
  EXPECT_TRUE(messages.Texts().empty()) << "the user is not told";
}

TEST(CAudioThreadRecorder, AMicrophoneThatCannotStartLeavesPlaybackWorking) {
  struct Case {
    InputOpenStatus status;
    int acceptedBuffers;
    const char* reported;
  };
  // The user sees the same text in each case, while the engine is told the particular reason. In
  // the last case the device opens but takes just one of the two buffers, so its own error text is
  // reported.
  const Case cases[] = {
      {InputOpenStatus::kNoDevice, 2, "Error at starting record"},
      {InputOpenStatus::kRefused, 2, "Error1 at starting record"},
      {InputOpenStatus::kOpened, 1, "fake input refuses the buffer"},
  };
  for (const Case& c : cases) {
    FakeEngine engine;
    FakeBackend backend;
    backend.inputStatus = c.status;
    backend.acceptedBuffers = c.acceptedBuffers;
    Messages messages;
    OpenGate call;
    CAudioThread audio(engine, backend, call.gate, messages.Sink());
    ASSERT_TRUE(WaitFor([&] { return !messages.Texts().empty(); })) << c.reported;
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error: Cannot init audio recorder !!!"});
    EXPECT_EQ(engine.Statuses(), std::vector<std::string>{c.reported});
    EXPECT_TRUE(audio.RecorderFailed());

    engine.QueuePlayback(40);
    ASSERT_TRUE(WaitFor([&] {
      return backend.Output() && !backend.Output()->SampleCounts().empty();
    })) << c.reported;
    // 40 coded bytes are 4 frames of 80 samples.
    EXPECT_EQ(backend.Output()->SampleCounts(), std::vector<int>{320});
  }
}

TEST(CAudioThreadRecorder, WithAProcessorTheWorkerPassesEachSliceThroughItAfterTheFarEndPlayed) {
  FakeEngine engine;
  FakeBackend backend;
  Messages messages;
  OpenGate call;
  std::vector<std::string> log;
  std::mutex logMutex;
  CAudioThread audio(engine, backend, call.gate, messages.Sink(),
                     std::make_unique<LoggingProcessor>(log, logMutex));
  ASSERT_TRUE(WaitFor([&] { return backend.Input() && backend.Input()->HeldBuffers() == 2; }));
  ASSERT_TRUE(WaitFor([&] { return backend.Output() && audio.IsActive(); }));
  const auto logged = [&] {
    // The worker appends to the log while the test reads it, so a copy is taken under the shared
    // mutex.
    std::lock_guard<std::mutex> lock(logMutex);
    return log;
  };

  // 20 ms of far end, blocks marked 1 and 2, played while the microphone filled its buffer.
  std::vector<int16_t> far(160, 1);
  std::fill(far.begin() + 80, far.end(), int16_t{2});
  backend.Output()->Play(far);
  backend.Input()->Deliver(1600);
  // With a processor the coding happens on the worker, not inside Deliver, so the write has to be
  // awaited.
  ASSERT_TRUE(WaitFor([&] { return engine.Writes().size() == 1; }));
  EXPECT_EQ(engine.Writes(), std::vector<int>{100});
  // The buffer holds 10 slices and the speaker played 2 blocks. They are matched to the end of the
  // recording: 8 slices pass alone, then block 1 precedes slice 9 and block 2 precedes slice 10.
  const std::vector<std::string> expected = {"N0", "N0", "N0", "N0", "N0", "N0",
                                             "N0", "N0", "F1", "N0", "F2", "N0"};
  EXPECT_EQ(logged(), expected) << "each far-end block goes in before the slice recorded with it";
  EXPECT_TRUE(WaitFor([&] { return backend.Input()->HeldBuffers() == 2; }))
      << "the worker hands the buffer back to the microphone";

  // A short buffer: whole slices only, and the far end played since goes in first.
  backend.Output()->Play(std::vector<int16_t>(80, 3));
  // 500 bytes are 250 samples: 3 slices and 10 samples that are left out, hence 30 coded bytes.
  // This delivery uses the other buffer, because the first one went to the back of the fake's
  // queue.
  backend.Input()->Deliver(500);
  ASSERT_TRUE(WaitFor([&] { return engine.Writes().size() == 2; }));
  EXPECT_EQ(engine.Writes()[1], 30);
  const std::vector<std::string> after = logged();
  // The first 12 entries belong to the earlier buffer. The single far-end block again comes just
  // before the last slice.
  EXPECT_EQ(std::vector<std::string>(after.begin() + 12, after.end()),
            (std::vector<std::string>{"N0", "N0", "F3", "N0"}));
  EXPECT_FALSE(audio.RecorderFailed());
}

TEST(CAudioThreadPlayer, MovesAtMostTwentyFramesPerBlockIntoAtMostFourBlocks) {
  FakeEngine engine;
  FakeBackend backend;
  Messages messages;
  OpenGate call;
  CAudioThread audio(engine, backend, call.gate, messages.Sink());
  ASSERT_TRUE(WaitFor([&] { return backend.Output() != nullptr && audio.IsActive(); }));
  FakeOutput& output = *backend.Output();

  engine.QueuePlayback(5);
  const int queriesBefore = engine.LengthQueries();
  // More than five further passes give the worker ample chance to read the 5 bytes if it were
  // going to.
  ASSERT_TRUE(WaitFor([&] { return engine.LengthQueries() > queriesBefore + 5; }));
  EXPECT_EQ(engine.Reads(), 0) << "no whole frame waiting, nothing read";

  // Makes 600 bytes in all, three blocks of 200 bytes or 20 frames each. They are added under one
  // lock, so the worker cannot see a part of them and write a shorter block.
  engine.QueuePlayback(595);
  ASSERT_TRUE(WaitFor([&] { return output.SampleCounts().size() == 3; }));
  engine.QueuePlayback(450);
  ASSERT_TRUE(WaitFor([&] { return output.SampleCounts().size() == 4; }));
  EXPECT_EQ(output.SampleCounts(), (std::vector<int>{1600, 1600, 1600, 1600}));
  // The fourth block took 200 of the 450 bytes; the rest must wait for a free block.
  EXPECT_EQ(engine.Queued(), 250);

  const int readsWhileFull = engine.Reads();
  const int queriesWhileFull = engine.LengthQueries();
  ASSERT_TRUE(WaitFor([&] { return engine.LengthQueries() > queriesWhileFull + 5; }));
  EXPECT_EQ(engine.Reads(), readsWhileFull) << "all four blocks playing: nothing read";

  // Frees the four blocks. The 250 bytes waiting then go out as 20 frames and 5 frames, which are
  // 1600 and 400 samples.
  output.FinishAll();
  ASSERT_TRUE(WaitFor([&] { return output.SampleCounts().size() == 6; }));
  EXPECT_EQ(output.SampleCounts()[4], 1600);
  EXPECT_EQ(output.SampleCounts()[5], 400);
  EXPECT_EQ(engine.Queued(), 0);
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(CAudioThreadPlayer, TheBlockWrittenIsTheDecodedVoiceScaledByTheSpeakerVolume) {
  // The same frames through a fresh decoder decode alike, so each volume's block is compared
  // with the one played at full volume.
  const auto playedAt = [](int volume) {
    FakeEngine engine;
    // Set before the audio thread exists, so the first block is already scaled by it.
    engine.volume = volume;
    FakeBackend backend;
    Messages messages;
    OpenGate call;
    CAudioThread audio(engine, backend, call.gate, messages.Sink());
    engine.QueuePlayback(200);
    // An EXPECT, since an ASSERT returns without a value and so cannot stand in a lambda that
    // returns one. The next line gives an empty block if there is no speaker, and the size check
    // in the caller then fails.
    EXPECT_TRUE(WaitFor([&] { return backend.Output() && !backend.Output()->Samples().empty(); }));
    return backend.Output() ? backend.Output()->Samples().front() : std::vector<int16_t>{};
  };
  const std::vector<int16_t> full = playedAt(100);
  ASSERT_EQ(full.size(), 1600u);
  ASSERT_GT(*std::max_element(full.begin(), full.end()), 1000) << "voice, not silence";

  for (const int volume : {50, 0}) {
    const std::vector<int16_t> scaled = playedAt(volume);
    ASSERT_EQ(scaled.size(), full.size()) << volume;
    for (size_t i = 0; i < full.size(); ++i) {
      // Halves round away from zero: at 50 percent a sample of 101 becomes 51 and -101 becomes
      // -51. At 0 percent the whole block is zero.
      ASSERT_EQ(scaled[i], std::lround(full[i] * volume / 100.0)) << volume << " % at " << i;
    }
  }
}

TEST(CAudioThreadPlayer, ASpeakerThatCannotOpenIsReportedAndRecordingGoesOn) {
  FakeEngine engine;
  FakeBackend backend;
  backend.hasOutput = false;
  Messages messages;
  OpenGate call;
  CAudioThread audio(engine, backend, call.gate, messages.Sink());
  ASSERT_TRUE(WaitFor([&] { return !messages.Texts().empty(); }));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error: Cannot init audio player !!!"});
  ASSERT_TRUE(WaitFor([&] { return backend.Input() && backend.Input()->HeldBuffers() == 2; }));
  ASSERT_TRUE(WaitFor([&] { return audio.IsActive(); }));
  EXPECT_TRUE(WaitFor([&] { return backend.Input()->Starts() == 1; }))
      << "the microphone still starts with the call";
  backend.Input()->Deliver(1600);
  EXPECT_EQ(engine.Writes(), std::vector<int>{100});
}

TEST(CAudioThreadBetweenCalls, DevicesRestUntilACallsVoiceOpensTheGateAndAgainOnceItIsIdle) {
  FakeEngine engine;
  FakeBackend backend;
  Messages messages;
  ManualClock clock;
  MediaGate gate(clock, 1000);
  CAudioThread audio(engine, backend, gate, messages.Sink());
  // The speaker is paused once before any call, so the pause count runs one ahead of the number of
  // calls ended.
  ASSERT_TRUE(WaitFor([&] { return backend.Output() && backend.Output()->Pauses() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return backend.Input() && audio.IsActive(); }));
  FakeOutput& output = *backend.Output();
  FakeInput& input = *backend.Input();
  EXPECT_EQ(input.Starts(), 0) << "no call yet: the microphone stays stopped";
  EXPECT_EQ(engine.LengthQueries(), 0) << "and the playback worker sleeps";

  for (int call = 1; call <= 2; ++call) {
    gate.Touch();
    ASSERT_TRUE(WaitFor([&] { return output.Resumes() == call && input.Starts() == call; }));
    engine.QueuePlayback(20);
    // The fake does not finish its blocks, so the two calls together keep two of the four in use.
    ASSERT_TRUE(WaitFor([&] { return output.SampleCounts().size() == static_cast<size_t>(call); }));

    // The gate's idle time is 1000 ms since the last touch. At 999 the devices still run; the
    // single millisecond added further down reaches the limit and lets them rest.
    clock.Advance(999);
    const int queries = engine.LengthQueries();
    ASSERT_TRUE(WaitFor([&] { return engine.LengthQueries() > queries + 3; }))
        << "still within the idle time: the passes go on";
    EXPECT_EQ(output.Pauses(), call);
    clock.Advance(1);
    ASSERT_TRUE(WaitFor([&] { return output.Pauses() == call + 1 && input.Stops() == call; }));
  }
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(CAudioThreadLostDevice, ALostDeviceIsReopenedOnTheDefaultAndTheCallGoesOn) {
  for (const bool speakerLost : {true, false}) {
    SCOPED_TRACE(speakerLost ? "speaker lost" : "microphone lost");
    FakeEngine engine;
    FakeBackend backend;
    Messages messages;
    OpenGate call;
    CAudioThread audio(engine, backend, call.gate, messages.Sink());
    ASSERT_TRUE(WaitFor([&] { return backend.Output() && backend.Input() && audio.IsActive(); }));
    ASSERT_TRUE(WaitFor([&] { return backend.Input()->Starts() == 1; }));
    // Leaves one block playing on the speaker that is about to be lost, to show later that it does
    // not stay taken.
    engine.QueuePlayback(20);
    ASSERT_TRUE(WaitFor([&] { return backend.Output()->SampleCounts().size() == 1; }));
    FakeOutput* speaker = backend.Output();
    FakeInput* microphone = backend.Input();

    // The old device is closed when replaced: only the flag is touched here, never the object.
    (speakerLost ? speaker->lost : microphone->lost) = true;
    ASSERT_TRUE(WaitFor([&] { return !messages.Texts().empty(); }));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Audio device lost; using the default device"});
    if (speakerLost) {
      ASSERT_TRUE(WaitFor([&] { return backend.OutputsOnDefault() == 1; }));
      EXPECT_EQ(backend.Input(), microphone) << "the microphone was not lost: it stays";
      engine.QueuePlayback(40);
      ASSERT_TRUE(WaitFor([&] { return !backend.Output()->SampleCounts().empty(); }));
      // The new speaker's record starts empty, so it shows just the 4 frames queued after the
      // change.
      EXPECT_EQ(backend.Output()->SampleCounts(), std::vector<int>{320})
          << "the blocks the lost speaker held are free again";
    } else {
      ASSERT_TRUE(WaitFor([&] { return backend.InputsOnDefault() == 1; }));
      ASSERT_TRUE(WaitFor([&] {
        return backend.Input()->HeldBuffers() == 2 && backend.Input()->Starts() == 1;
      })) << "the new microphone has both buffers and runs, since the call is up";
      backend.Input()->Deliver(1600);
      EXPECT_EQ(engine.Writes(), std::vector<int>{100});
      EXPECT_EQ(backend.Output(), speaker) << "the speaker was not lost: it stays";
    }
    // Losing a device is not a recorder failure, so recording can go on with the replacement.
    EXPECT_FALSE(audio.RecorderFailed());
    EXPECT_EQ(messages.Texts().size(), 1u) << "told once";
  }
}

TEST(CAudioThreadLostDevice, ADefaultDeviceLostTooIsReplacedOnceACall) {
  FakeEngine engine;
  FakeBackend backend;
  // Each default opened is lost from the start, so a thread that replaced any lost device on sight
  // would open new ones without end.
  backend.defaultLostToo = true;
  Messages messages;
  ManualClock clock;
  MediaGate gate(clock, 1000);
  CAudioThread audio(engine, backend, gate, messages.Sink());
  ASSERT_TRUE(WaitFor([&] { return backend.Output() && backend.Input() && audio.IsActive(); }));

  // Both unplugged between calls; the defaults that replace them are gone as well.
  backend.Output()->lost = true;
  backend.Input()->lost = true;
  for (int call = 1; call <= 2; ++call) {
    gate.Touch();
    ASSERT_TRUE(WaitFor(
        [&] { return backend.OutputsOnDefault() == call && backend.InputsOnDefault() == call; }));
    // Waits for further passes with the lost defaults in place, so that a repeated opening would
    // show in the counts.
    const int queries = engine.LengthQueries();
    ASSERT_TRUE(WaitFor([&] { return engine.LengthQueries() > queries + 5; }));
    EXPECT_EQ(backend.OutputsOnDefault(), call) << "the lost default is not opened again";
    EXPECT_EQ(backend.InputsOnDefault(), call);
    // Speaker and microphone are both lost, yet they share a single text in each call.
    EXPECT_EQ(messages.Texts().size(), static_cast<size_t>(call)) << "told once a call";

    clock.Advance(1000);
    // Each call opened a new fake speaker whose count begins at 0, so 1 is right in both rounds.
    ASSERT_TRUE(WaitFor([&] { return backend.Output()->Pauses() == 1; })) << "the call ended";
  }
}

TEST(MediaGate, OpensOnVoiceWakesItsWaiterAndClosesOnlyAfterTheIdleTime) {
  ManualClock clock(5000);
  MediaGate gate(clock, 1000);
  EXPECT_FALSE(gate.IsOpen());
  EXPECT_TRUE(gate.CloseIfIdle()) << "never touched counts as idle";

  std::atomic<bool> stop{false};
  // Starts at a value neither outcome gives, so a waiter that did not store its result would be
  // noticed.
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = gate.WaitUntilOpen([&] { return stop.load(); }) ? 1 : 0; });
  // The waiter may not be waiting yet. That makes no difference: the gate stays open, so it
  // returns true whether it arrives before or after the touch.
  gate.Touch();
  waiter.join();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(gate.IsOpen());

  clock.Advance(600);
  // The idle time starts again here, at 5600. At 6599 the first touch is 1599 ms old but the
  // latest just 999, so the gate stays open; at 6600 it closes.
  gate.Touch();
  clock.Advance(999);
  EXPECT_FALSE(gate.CloseIfIdle());
  EXPECT_TRUE(gate.IsOpen());
  clock.Advance(1);
  EXPECT_TRUE(gate.CloseIfIdle());
  EXPECT_FALSE(gate.IsOpen());

  std::thread stopped([&] { result = gate.WaitUntilOpen([&] { return stop.load(); }) ? 1 : 0; });
  // The flag is set before the interrupt so that a waiter woken by it finds the stop. In the other
  // order it could wake, see no reason to end and sleep on.
  stop = true;
  gate.Interrupt();
  stopped.join();
  EXPECT_EQ(result, 0) << "a stop ends the wait with the gate still closed";
}

}  // namespace
