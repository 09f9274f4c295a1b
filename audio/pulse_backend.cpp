// The sound-server back end: the one file that talks to libpulse (PulseAudio, or PipeWire's
// pulse server). Every back end and device list holds one connection to the server on a
// threaded main loop of its own; its streams and the server's answers are handled on that loop's
// thread, and everything else takes the loop's lock to touch them.
//
// Streams carry 8 kHz mono 16-bit samples (the server converts for the device) and say what
// they are in their property list: the phone role and "Corvane call" for a call, the event role
// and "Corvane ring tone" for the ring, and, when the dialer cancels the echo itself, that the
// server should not add a canceller of its own. The microphone's stream asks for 100 ms
// fragments, one record buffer each (with 200 ms ones an echo call played to an 8 kHz headset
// came back in pieces; the server sends smaller pieces when another client runs the source
// faster). The speaker's stream keeps 100 ms in the server all told, the sink's own latency
// included (the playback worker's blocks wait in front of it), and asks for 20 ms at a time: the
// server gives the sink (100 - 2 x 20) / 2 = 30 ms of it and queues the other 70 ms for the
// stream. With larger requests it would leave the sink no latency of its own, and the sink would
// run at its shortest period (a null sink's half millisecond). Both ask for
// the server's timing every half second of their samples rather than with every piece: each
// request and each answer wakes the loop's thread. The speaker's stream exists only between Resume
// and Pause (a new stream each call), the microphone's between Start and Stop, so the server sees a
// phone stream only during a call. When a device goes, the server moves its streams to the default
// device at once; a stream it ends instead counts as lost. A stream opened again (the next call)
// on a named device that has gone since opens on the default.
//
// What the speaker has played is read from the server's clock for the stream (its playing
// position, carried on between timing updates): SamplesTaken counts the voice of written
// blocks up to that position, not what has merely been handed to the server, and PlayingAt tells
// which sample played at a given time. The microphone's stream reads its clock from the server
// the same way, and stamps each buffer with the time its last sample was recorded; both times are
// the loop's clock (pa_rtclock), so a microphone and a speaker on devices of their own can be
// set side by side.
//
// The device list follows the server: it subscribes to sinks, sources and the server's
// defaults and lists them afresh whenever one comes, goes or changes.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_backends.h"
#include "audio/paced_devices.h"

namespace {

constexpr uint32_t kFrameBytes = 160;  // 10 ms
constexpr uint32_t kRecordFragmentBytes = kRecordBufferBytes;
constexpr uint32_t kPlaybackTargetBytes = 10 * kFrameBytes;
constexpr uint32_t kPlaybackRequestBytes = 2 * kFrameBytes;
constexpr double kSamplesPerUs = kVoiceSampleRate / 1e6;
// How long a connection, a stream or a query may take to answer.
constexpr pa_usec_t kAnswerLimitUs = 2 * PA_USEC_PER_SEC;

const pa_sample_spec kVoiceSpec{PA_SAMPLE_S16LE, kVoiceSampleRate, 1};

constexpr char kApplicationName[] = "Corvane";
constexpr char kApplicationId[] = "corvane";

// A sink or source as the server lists it; monitors are the sinks' own sources.
struct ServerDevice {
  AudioDeviceInfo info;
  bool monitor = false;
};

// One reading of the server's sinks, sources and defaults: three questions whose answers come
// on the loop's thread, which says when all have come. Ask, Cancel and Take under the loop's
// lock; a query asked is answered or cancelled before it goes.
class DeviceQuery {
 public:
  // answered runs on the loop's thread once all three answers have come.
  explicit DeviceQuery(std::function<void()> answered) : answered_(std::move(answered)) {}
  DeviceQuery(const DeviceQuery&) = delete;
  DeviceQuery& operator=(const DeviceQuery&) = delete;
  ~DeviceQuery() { Cancel(); }

  void Ask(pa_context* context) {
    Release();
    defaultSink_.clear();
    defaultSource_.clear();
    devices_.clear();
    operations_ = {pa_context_get_server_info(context, &DeviceQuery::OnServer, this),
                   pa_context_get_sink_info_list(context, &DeviceQuery::OnSink, this),
                   pa_context_get_source_info_list(context, &DeviceQuery::OnSource, this)};
    waiting_ = 0;
    for (pa_operation* operation : operations_) waiting_ += operation != nullptr ? 1 : 0;
    if (waiting_ == 0) answered_();
  }
  bool Answered() const { return waiting_ == 0; }
  bool Asked() const {
    return std::any_of(operations_.begin(), operations_.end(),
                       [](pa_operation* operation) { return operation != nullptr; });
  }
  // The answers still due are not wanted any more.
  void Cancel() {
    for (pa_operation*& operation : operations_) {
      if (operation == nullptr) continue;
      pa_operation_cancel(operation);
      pa_operation_unref(operation);
      operation = nullptr;
    }
    waiting_ = 0;
  }
  // Once answered: the devices, each default marked.
  std::vector<ServerDevice> Take() {
    Release();
    for (ServerDevice& device : devices_) {
      const std::string& defaultName = device.info.canPlay ? defaultSink_ : defaultSource_;
      device.info.isDefault = !defaultName.empty() && device.info.name == defaultName;
    }
    return std::move(devices_);
  }

 private:
  void Release() {
    for (pa_operation*& operation : operations_) {
      if (operation != nullptr) pa_operation_unref(operation);
      operation = nullptr;
    }
  }
  void Done() {
    if (--waiting_ == 0) answered_();
  }
  static void OnServer(pa_context*, const pa_server_info* info, void* self) {
    auto* query = static_cast<DeviceQuery*>(self);
    if (info != nullptr && info->default_sink_name != nullptr) {
      query->defaultSink_ = info->default_sink_name;
    }
    if (info != nullptr && info->default_source_name != nullptr) {
      query->defaultSource_ = info->default_source_name;
    }
    query->Done();
  }
  static void OnSink(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* query = static_cast<DeviceQuery*>(self);
    if (eol != 0) return query->Done();
    if (info == nullptr) return;
    query->devices_.push_back(
        {{info->name, false, true, Description(info->description, info->name)}, false});
  }
  static void OnSource(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* query = static_cast<DeviceQuery*>(self);
    if (eol != 0) return query->Done();
    if (info == nullptr) return;
    query->devices_.push_back(
        {{info->name, true, false, Description(info->description, info->name)},
         info->monitor_of_sink != PA_INVALID_INDEX});
  }
  static std::string Description(const char* description, const char* name) {
    return description != nullptr && *description != 0 ? description : name;
  }

  const std::function<void()> answered_;
  std::array<pa_operation*, 3> operations_{};
  int waiting_ = 0;
  std::string defaultSink_;
  std::string defaultSource_;
  std::vector<ServerDevice> devices_;
};

// One connection to the server on a threaded main loop. Threads: Lock from any thread but the
// loop's; WaitUntil under the lock; Alive from any thread.
class PulseConnection {
 public:
  // A connection that answered, or null.
  static std::shared_ptr<PulseConnection> Open() {
    auto connection = std::shared_ptr<PulseConnection>(new PulseConnection());
    return connection->Connect() ? connection : nullptr;
  }
  ~PulseConnection() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  class Lock {
   public:
    explicit Lock(PulseConnection& connection) : loop_(connection.loop_) {
      pa_threaded_mainloop_lock(loop_);
    }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  pa_context* Context() const { return context_; }
  bool Alive() const { return alive_.load(std::memory_order_acquire); }
  // Wakes a WaitUntil; on the loop's thread.
  void Signal() { pa_threaded_mainloop_signal(loop_, 0); }

  // Under the lock: waits until done() holds (looked at after each Signal) or the answer limit
  // has passed; whether done() holds.
  template <typename Done>
  bool WaitUntil(Done done) {
    Timeout timeout{this};
    pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + kAnswerLimitUs,
                                                 &PulseConnection::TimedOut, &timeout);
    while (!done() && !timeout.passed) pa_threaded_mainloop_wait(loop_);
    if (timer != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return done();
  }

  // Under the lock: the server's sinks and sources and which are its defaults; nothing when it
  // does not answer.
  std::vector<ServerDevice> ListDevices() {
    DeviceQuery query([this] { Signal(); });
    query.Ask(context_);
    if (!WaitUntil([&] { return query.Answered(); })) {
      query.Cancel();
      return {};
    }
    return query.Take();
  }

 private:
  struct Timeout {
    PulseConnection* connection;
    bool passed = false;
  };
  PulseConnection() = default;

  bool Connect() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return false;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, kApplicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, kApplicationId);
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), kApplicationName,
                                            properties);
    pa_proplist_free(properties);
    if (context_ == nullptr) return false;
    pa_context_set_state_callback(context_, &PulseConnection::OnState, this);
    // A desktop without a server keeps to PortAudio: none is started for us.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    Lock lock(*this);
    if (pa_threaded_mainloop_start(loop_) < 0) return false;
    return WaitUntil([this] {
             const pa_context_state_t state = pa_context_get_state(context_);
             return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
           }) &&
           pa_context_get_state(context_) == PA_CONTEXT_READY;
  }

  static void OnState(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    connection->alive_.store(pa_context_get_state(context) == PA_CONTEXT_READY,
                             std::memory_order_release);
    connection->Signal();
  }
  static void TimedOut(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* timeout = static_cast<Timeout*>(self);
    timeout->passed = true;
    timeout->connection->Signal();
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::atomic<bool> alive_{false};
};

// What a stream tells the server it is.
struct StreamNames {
  SoundRole role = SoundRole::kCall;
  bool cancelsEcho = false;
};

// Under the connection's lock: a new stream of ours with its properties, or null.
pa_stream* NewStream(PulseConnection& connection, const StreamNames& names) {
  pa_proplist* properties = pa_proplist_new();
  const bool call = names.role == SoundRole::kCall;
  const char* mediaName = call ? "Corvane call" : "Corvane ring tone";
  pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, mediaName);
  pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, call ? "phone" : "event");
  if (names.cancelsEcho) pa_proplist_sets(properties, PA_PROP_FILTER_SUPPRESS, "echo-cancel");
  pa_stream* stream = pa_stream_new_with_proplist(connection.Context(), mediaName, &kVoiceSpec,
                                                  nullptr, properties);
  pa_proplist_free(properties);
  return stream;
}

// Under the connection's lock: waits for the stream to be ready; false when it failed.
bool WaitReady(PulseConnection& connection, pa_stream* stream) {
  return connection.WaitUntil([stream] {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  }) && pa_stream_get_state(stream) == PA_STREAM_READY;
}

// When a stream asks the server for its timing: every half second of its samples, however the
// server cuts them up (a source that another client runs fast delivers many small pieces), and
// for the first samples. On the loop's thread.
class TimingPace {
 public:
  void Restart() { since_ = kEverySamples; }
  // count more samples went through the stream; whether to ask now.
  bool Due(int64_t count) {
    since_ += count;
    if (since_ < kEverySamples) return false;
    since_ = 0;
    return true;
  }

 private:
  static constexpr int64_t kEverySamples = kVoiceSampleRate / 2;
  int64_t since_ = kEverySamples;
};

// Under the connection's lock: asks the server for the stream's timing; the answer comes on the
// loop's thread, and the stream's clock is carried on from it.
void AskTiming(pa_stream* stream) {
  if (pa_operation* asked = pa_stream_update_timing_info(stream, nullptr, nullptr)) {
    pa_operation_unref(asked);
  }
}

// On the loop's thread: the stream's clock, in microseconds of the stream: the sample playing, or
// being recorded, now. It is read from the server's last timing answer and carried on from the
// answer's time at the nominal rate while the stream plays; false until an answer has come.
// (libpulse's own interpolation can stall for seconds on end.)
bool StreamTimeNow(pa_stream* stream, int64_t& us) {
  pa_usec_t then = 0;
  const pa_timing_info* timing = pa_stream_get_timing_info(stream);
  if (timing == nullptr || pa_stream_get_time(stream, &then) < 0) return false;
  us = static_cast<int64_t>(then) +
       (timing->playing != 0 ? static_cast<int64_t>(pa_timeval_age(&timing->timestamp)) : 0);
  return true;
}

// Under the connection's lock: ends a stream of ours; no callback of it runs afterwards.
void EndStream(pa_stream*& stream) {
  if (stream == nullptr) return;
  pa_stream_set_state_callback(stream, nullptr, nullptr);
  pa_stream_set_read_callback(stream, nullptr, nullptr);
  pa_stream_set_write_callback(stream, nullptr, nullptr);
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
  stream = nullptr;
}

// The stream's state changed: a stream the server ended was lost (ours are ended by EndStream,
// which silences this callback first).
template <typename Device>
void OnStreamState(pa_stream* stream, void* self) {
  auto* device = static_cast<Device*>(self);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
    device->lost_.store(true, std::memory_order_release);
  }
  device->connection_->Signal();
}

class PulseInput final : public AudioInput {
 public:
  PulseInput(std::shared_ptr<PulseConnection> connection, AudioInputSink& sink, std::string device,
             StreamNames names)
      : connection_(std::move(connection)),
        sink_(sink),
        device_(std::move(device)),
        names_(names) {}
  ~PulseInput() override { Stop(); }

  bool AddBuffer(RecordBuffer& buffer) override {
    if (buffers_.Push(&buffer)) return true;
    SetError("input: no room for another buffer");
    return false;
  }

  // On the named device, or the default when that one has gone since the open.
  bool Start() override {
    PulseConnection::Lock lock(*connection_);
    if (stream_ != nullptr) return true;
    filled_ = 0;
    taken_ = 0;
    timing_.Restart();
    if (!device_.empty() && ConnectTo(device_.c_str())) return true;
    return ConnectTo(nullptr) || Failed();
  }

  void Stop() override {
    PulseConnection::Lock lock(*connection_);
    EndStream(stream_);
  }

  const char* ErrorText() const override { return errorText_; }
  bool Lost() override { return lost_.load(std::memory_order_acquire); }

  // Opens the stream once to see that the device takes it; the opener's Start opens it again.
  bool Probe() {
    if (!Start()) return false;
    Stop();
    return true;
  }

 private:
  template <typename Device>
  friend void OnStreamState(pa_stream*, void*);

  // Under the lock.
  bool ConnectTo(const char* device) {
    EndStream(stream_);
    stream_ = NewStream(*connection_, names_);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(stream_, &OnStreamState<PulseInput>, this);
    pa_stream_set_read_callback(stream_, &PulseInput::OnRead, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = 4 * kRecordFragmentBytes;
    attributes.fragsize = kRecordFragmentBytes;
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
    if (pa_stream_connect_record(stream_, device, &attributes, PA_STREAM_ADJUST_LATENCY) < 0 ||
        !WaitReady(*connection_, stream_)) {
      SetError(pa_strerror(pa_context_errno(connection_->Context())));
      EndStream(stream_);
      return false;
    }
    AskTiming(stream_);
    // A failure on the way was not a loss.
    lost_.store(false, std::memory_order_release);
    return true;
  }

  bool Failed() {
    lost_.store(true, std::memory_order_release);
    return false;
  }

  static void OnRead(pa_stream* stream, size_t, void* self) {
    auto* input = static_cast<PulseInput*>(self);
    const int64_t takenBefore = input->taken_;
    // The server's clock for the stream: the newest sample it has recorded, now.
    if (!StreamTimeNow(stream, input->recordedUs_)) input->recordedUs_ = -1;
    input->nowUs_ = static_cast<int64_t>(pa_rtclock_now());
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
      // A hole in the recording (data null) is silence.
      input->Take(static_cast<const int16_t*>(data), static_cast<int>(bytes / sizeof(int16_t)));
      pa_stream_drop(stream);
    }
    if (input->timing_.Due(input->taken_ - takenBefore)) AskTiming(stream);
  }

  // Fills the front buffer and hands it to the sink once it holds 100 ms.
  void Take(const int16_t* samples, int count) {
    while (count > 0) {
      RecordBuffer* buffer = buffers_.Front();
      if (buffer == nullptr) return;
      const int n = std::min(count, kRecordBufferSamples - filled_);
      int16_t* into = buffer->samples.data() + filled_;
      if (samples != nullptr) {
        std::memcpy(into, samples, n * sizeof(int16_t));
        samples += n;
      } else {
        std::fill(into, into + n, int16_t{0});
      }
      filled_ += n;
      taken_ += n;
      count -= n;
      if (filled_ == kRecordBufferSamples) {
        filled_ = 0;
        buffers_.Pop();
        // The buffer's last sample is taken_ - 1 of the stream's, recorded that long before
        // the server's newest.
        buffer->recordedAtUs =
            recordedUs_ < 0
                ? -1
                : nowUs_ - recordedUs_ + static_cast<int64_t>((taken_ - 1) / kSamplesPerUs);
        sink_.OnRecorded(*this, *buffer, kRecordBufferBytes);
      }
    }
  }

  void SetError(const char* text) {
    std::strncpy(errorText_, text, sizeof errorText_ - 1);
    errorText_[sizeof errorText_ - 1] = 0;
  }

  const std::shared_ptr<PulseConnection> connection_;
  AudioInputSink& sink_;
  const std::string device_;
  const StreamNames names_;
  pa_stream* stream_ = nullptr;
  PointerRing<RecordBuffer, 4> buffers_;
  int filled_ = 0;
  // The loop's thread's: samples taken from the stream, when to ask for its timing, and the
  // stream's clock at the read being handled (-1 while unknown).
  int64_t taken_ = 0;
  TimingPace timing_;
  int64_t recordedUs_ = -1;
  int64_t nowUs_ = 0;
  std::atomic<bool> lost_{false};
  char errorText_[256] = "";
};

// What the speaker's stream was given, as runs of voice followed by silence, so that the voice
// up to the server's playing position can be told. On the loop's thread only.
class WrittenVoice {
 public:
  void Clear() { count_ = 0, end_ = 0, voice_ = 0; }
  // count samples written at the stream's end, the first voice of them voice, the rest silence.
  void Add(int count, int voice) {
    runs_[count_ % kRuns] = {end_, voice_, voice};
    ++count_;
    end_ += count;
    voice_ += voice;
  }
  // The voice written and not yet played by position (samples from the stream's start).
  int64_t HeldAfter(int64_t position) const {
    const uint32_t kept = std::min(count_, kRuns);
    for (uint32_t i = 0; i < kept; ++i) {
      const Run& run = runs_[(count_ - 1 - i) % kRuns];
      if (run.start <= position) {
        const int64_t played = run.voiceBefore + std::min<int64_t>(position - run.start, run.voice);
        return voice_ - played;
      }
    }
    // Older than the runs kept: everything since the oldest run is still held at most.
    return kept == 0 ? 0 : voice_ - runs_[(count_ - kept) % kRuns].voiceBefore;
  }

 private:
  struct Run {
    int64_t start = 0;        // the run's first sample in the stream
    int64_t voiceBefore = 0;  // voice written before it
    int voice = 0;            // its voice samples, at its start
  };
  static constexpr uint32_t kRuns = 64;
  std::array<Run, kRuns> runs_{};
  uint32_t count_ = 0;
  int64_t end_ = 0;
  int64_t voice_ = 0;
};

// Which sample was playing when, as last read from the server's clock: written on the loop's
// thread, read from any without waiting (a reader that meets a write in progress reads again).
class PlayingPosition {
 public:
  // Sequentially consistent throughout: a reader that sees a field of a write in progress sees
  // the sequence it began with too.
  void Set(int64_t atUs, double position) {
    const uint32_t sequence = sequence_.load();
    sequence_.store(sequence + 1);
    atUs_.store(atUs);
    position_.store(position);
    sequence_.store(sequence + 2);
  }
  void Forget() { Set(-1, -1); }
  // The sample playing at atUs, reckoned from the last reading at the nominal rate; -1 when
  // there is none.
  double At(int64_t atUs) const {
    for (;;) {
      const uint32_t before = sequence_.load();
      const int64_t readAt = atUs_.load();
      const double position = position_.load();
      if ((before & 1) != 0 || sequence_.load() != before) continue;
      if (readAt < 0) return -1;
      return position + static_cast<double>(atUs - readAt) * kSamplesPerUs;
    }
  }

 private:
  std::atomic<uint32_t> sequence_{0};
  std::atomic<int64_t> atUs_{-1};
  std::atomic<double> position_{-1};
};

class PulseOutput final : public AudioOutput {
 public:
  PulseOutput(std::shared_ptr<PulseConnection> connection, std::string device, StreamNames names)
      : connection_(std::move(connection)), device_(std::move(device)), names_(names) {}
  ~PulseOutput() override {
    PulseConnection::Lock lock(*connection_);
    EndStream(stream_);
  }

  // Opens and starts the stream; false when the server refused it.
  bool Open() {
    PulseConnection::Lock lock(*connection_);
    return Connect();
  }

  bool Write(PlaybackBlock& block) override { return player_.Enqueue(block); }

  void Pause() override {
    PulseConnection::Lock lock(*connection_);
    EndStream(stream_);
    // No callback runs now, so the blocks may be let go from this thread.
    player_.Discard();
    held_.store(0, std::memory_order_release);
    playing_.Forget();
  }

  void Resume() override {
    PulseConnection::Lock lock(*connection_);
    if (stream_ == nullptr) Connect();
  }

  bool Lost() override { return lost_.load(std::memory_order_acquire); }
  int64_t SamplesTaken() const override {
    return player_.Taken() - held_.load(std::memory_order_acquire);
  }
  double PlayingAt(int64_t atUs) const override { return playing_.At(atUs); }

 private:
  template <typename Device>
  friend void OnStreamState(pa_stream*, void*);

  // Under the lock: the named device, or the default when that one has gone since the open
  // (the server moved the last stream off it).
  bool Connect() {
    if (!device_.empty() && ConnectTo(device_.c_str())) return true;
    return ConnectTo(nullptr) || Failed();
  }

  bool ConnectTo(const char* device) {
    written_.Clear();
    timing_.Restart();
    playing_.Forget();
    streamStart_ = tapped_;
    EndStream(stream_);
    stream_ = NewStream(*connection_, names_);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(stream_, &OnStreamState<PulseOutput>, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::OnWrite, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = 4 * kPlaybackTargetBytes;
    attributes.tlength = kPlaybackTargetBytes;
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = kPlaybackRequestBytes;
    attributes.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(stream_, device, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0 ||
        !WaitReady(*connection_, stream_)) {
      EndStream(stream_);
      return false;
    }
    // A failure on the way was not a loss.
    lost_.store(false, std::memory_order_release);
    return true;
  }

  bool Failed() {
    EndStream(stream_);
    lost_.store(true, std::memory_order_release);
    return false;
  }

  // The server wants bytes more: the blocks' samples, then silence, all of it seen by the tap.
  static void OnWrite(pa_stream* stream, size_t bytes, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    const size_t asked = bytes;
    while (bytes >= sizeof(int16_t)) {
      void* data = nullptr;
      size_t room = bytes;
      if (pa_stream_begin_write(stream, &data, &room) < 0 || data == nullptr) return;
      room = std::min(room, bytes) / sizeof(int16_t) * sizeof(int16_t);
      if (room == 0) {
        pa_stream_cancel_write(stream);
        return;
      }
      auto* samples = static_cast<int16_t*>(data);
      const int count = static_cast<int>(room / sizeof(int16_t));
      const int voice = output->player_.Pull(samples, count);
      std::fill(samples + voice, samples + count, int16_t{0});
      // The stream's samples the tap saw are counted from the tap's first.
      if (output->TapPlayed(samples, count)) {
        output->tapped_ += count;
      } else {
        output->streamStart_ -= count;
      }
      if (pa_stream_write(stream, data, room, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      output->written_.Add(count, voice);
      bytes -= room;
    }
    output->ReadPlayingPosition(stream, static_cast<int64_t>((asked - bytes) / sizeof(int16_t)));
  }

  void ReadPlayingPosition(pa_stream* stream, int64_t written) {
    // The server's timing, asked for now and then; the position is carried on in between.
    if (timing_.Due(written)) AskTiming(stream);
    int64_t played = 0;
    if (!StreamTimeNow(stream, played)) return;
    const int64_t position = played * kVoiceSampleRate / static_cast<int64_t>(PA_USEC_PER_SEC);
    held_.store(written_.HeldAfter(position), std::memory_order_release);
    playing_.Set(static_cast<int64_t>(pa_rtclock_now()),
                 static_cast<double>(streamStart_) + static_cast<double>(played) * kSamplesPerUs);
  }

  const std::shared_ptr<PulseConnection> connection_;
  const std::string device_;
  const StreamNames names_;
  pa_stream* stream_ = nullptr;
  BlockPlayer player_;
  WrittenVoice written_;
  TimingPace timing_;
  // The loop's thread's (and the opener's under the lock): the samples the tap has seen, and
  // which of them the stream's first sample is.
  int64_t tapped_ = 0;
  int64_t streamStart_ = 0;
  PlayingPosition playing_;
  // Voice handed to the server and not yet played.
  std::atomic<int64_t> held_{0};
  std::atomic<bool> lost_{false};
};

class PulseBackend final : public AudioBackend {
 public:
  PulseBackend(std::shared_ptr<PulseConnection> connection, SoundCardDevices devices,
               AudioNoticeSink tell)
      : connection_(std::move(connection)), devices_(std::move(devices)), tell_(std::move(tell)) {}

  InputOpenResult OpenInput(AudioInputSink& sink) override {
    if (devices_.input == kNoDeviceName) {
      return {InputOpenStatus::kNoDevice, nullptr, "no input device"};
    }
    std::shared_ptr<PulseConnection> connection = Connection();
    if (connection == nullptr) return {InputOpenStatus::kNoDevice, nullptr, "no sound server"};
    auto input = std::make_unique<PulseInput>(connection, sink, Choose(*connection, true), Names());
    if (!input->Probe()) return {InputOpenStatus::kRefused, nullptr, input->ErrorText()};
    return {InputOpenStatus::kOpened, std::move(input), {}};
  }

  std::unique_ptr<AudioOutput> OpenOutput() override {
    if (devices_.output == kNoDeviceName) return std::make_unique<PacedOutput>(nullptr);
    std::shared_ptr<PulseConnection> connection = Connection();
    if (connection == nullptr) return nullptr;
    auto output = std::make_unique<PulseOutput>(connection, Choose(*connection, false), Names());
    if (!output->Open()) return nullptr;
    return output;
  }

  void FallBackToDefault() override { useDefault_.store(true); }

 private:
  StreamNames Names() const { return {devices_.role, devices_.cancelsEcho}; }

  // The connection, made again when the server has gone away since; null when none answers.
  std::shared_ptr<PulseConnection> Connection() {
    std::lock_guard<std::mutex> lock(connectionLock_);
    if (connection_ == nullptr || !connection_->Alive()) connection_ = PulseConnection::Open();
    return connection_;
  }

  // The server's name of the device the setting resolves to; empty for the default.
  std::string Choose(PulseConnection& connection, bool input) {
    const std::string& name = input ? devices_.input : devices_.output;
    if (useDefault_.load() || name.empty()) return {};
    std::vector<ServerDevice> listed;
    {
      PulseConnection::Lock lock(connection);
      listed = connection.ListDevices();
    }
    std::vector<AudioDeviceInfo> devices;
    for (const ServerDevice& device : listed) devices.push_back(device.info);
    const DeviceResolution resolved = ResolveDevice(devices, name, input);
    if (!resolved.notice.empty() && tell_) tell_(resolved.notice);
    return resolved.kind == DeviceResolution::Kind::kNamed ? devices[resolved.index].name
                                                           : std::string();
  }

  std::mutex connectionLock_;
  std::shared_ptr<PulseConnection> connection_;
  const SoundCardDevices devices_;
  const AudioNoticeSink tell_;
  std::atomic<bool> useDefault_{false};
};

// The server's sinks and sources, monitors left out, kept up to date on the loop's thread.
class PulseDeviceList final : public AudioDeviceList {
 public:
  explicit PulseDeviceList(std::shared_ptr<PulseConnection> connection)
      : connection_(std::move(connection)), query_([this] { Answered(); }) {
    PulseConnection::Lock lock(*connection_);
    pa_context* context = connection_->Context();
    pa_context_set_subscribe_callback(context, &PulseDeviceList::OnEvent, this);
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    if (pa_operation* subscribed = pa_context_subscribe(context, mask, nullptr, nullptr)) {
      pa_operation_unref(subscribed);
    }
    Relist();
    connection_->WaitUntil([this] { return !query_.Asked(); });
  }
  ~PulseDeviceList() override {
    PulseConnection::Lock lock(*connection_);
    pa_context_set_subscribe_callback(connection_->Context(), nullptr, nullptr);
    query_.Cancel();
  }

  std::vector<AudioDeviceInfo> Devices() override {
    std::lock_guard<std::mutex> lock(listedLock_);
    return listed_;
  }

  void OnChange(std::function<void()> changed) override {
    std::lock_guard<std::mutex> lock(changedLock_);
    changed_ = std::move(changed);
  }

 private:
  // On the loop's thread: something came, went or changed; the lists are read again, and once
  // more after that when more changed while they were being read.
  static void OnEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
    auto* list = static_cast<PulseDeviceList*>(self);
    if (list->query_.Asked()) {
      list->again_ = true;
      return;
    }
    list->Relist();
  }
  void Relist() {
    again_ = false;
    query_.Ask(connection_->Context());
  }
  // On the loop's thread, or in the constructor.
  void Answered() {
    Publish(query_.Take());
    if (again_) Relist();
    connection_->Signal();
  }

  void Publish(std::vector<ServerDevice> devices) {
    std::vector<AudioDeviceInfo> shown;
    for (ServerDevice& device : devices) {
      if (!device.monitor) shown.push_back(std::move(device.info));
    }
    {
      std::lock_guard<std::mutex> lock(listedLock_);
      if (shown == listed_) return;
      listed_ = std::move(shown);
    }
    std::lock_guard<std::mutex> lock(changedLock_);
    if (changed_) changed_();
  }

  const std::shared_ptr<PulseConnection> connection_;
  // The loop's thread's (and the constructor's and destructor's, under the loop's lock).
  DeviceQuery query_;
  bool again_ = false;
  std::mutex listedLock_;
  std::vector<AudioDeviceInfo> listed_;
  std::mutex changedLock_;
  std::function<void()> changed_;
};

}  // namespace

std::unique_ptr<AudioBackend> MakePulseBackend(const SoundCardDevices& devices,
                                               AudioNoticeSink tell) {
  std::shared_ptr<PulseConnection> connection = PulseConnection::Open();
  if (connection == nullptr) return nullptr;
  return std::make_unique<PulseBackend>(std::move(connection), devices, std::move(tell));
}

std::unique_ptr<AudioDeviceList> MakePulseDeviceList() {
  std::shared_ptr<PulseConnection> connection = PulseConnection::Open();
  if (connection == nullptr) return nullptr;
  return std::make_unique<PulseDeviceList>(std::move(connection));
}
