// The sound-card back end: the one file that talks to PortAudio. Each direction opens the
// device its name resolves to, or the host's default device (the first device with the right
// channels when there is no default), at 8 kHz mono 16-bit; the host API converts rates the
// card does not have. A stream that ends without being asked to, that will not start again, or
// whose callback has not run for two seconds while it should, counts as lost.
// It serves where no sound server answers (ALSA or JACK alone); a desktop's server is reached
// natively (pulse_backend.cpp).
//
// ALSA and JACK, below PortAudio, report every card, plug-in and server they look for and do not
// find (tens of lines on a desktop without JACK). Their messages are kept instead of printed, and
// written to stderr only when the PortAudio call that raised them fails.
// clang-format off
#include <cstdarg>  // before alsa/error.h, which uses va_list
#include <alsa/error.h>
// clang-format on
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "audio/audio_backends.h"
#include "audio/paced_devices.h"

namespace {

constexpr unsigned long kFramesPerCallback = 160;
constexpr auto kStallLimit = std::chrono::seconds(2);

// PortAudio's initialise, open, start, stop and close calls are not safe from two threads at
// once, whichever back end or list makes them.
std::mutex& PortAudioLock() {
  static std::mutex lock;
  return lock;
}

// What ALSA and JACK said since the last PortAudio call that succeeded. Their handlers may run on
// any thread, so the text has a lock of its own.
class ProbeMessages {
 public:
  // Takes over ALSA's and JACK's message handlers; once, before PortAudio first starts.
  static void Install() {
    static std::once_flag installed;
    std::call_once(installed, [] {
      snd_lib_error_set_handler(&ProbeMessages::FromAlsa);
      jack_set_error_function(&ProbeMessages::Keep);
      jack_set_info_function(&ProbeMessages::Keep);
    });
  }
  // The call they came with succeeded: they were only the probing.
  static void Forget() {
    std::lock_guard<std::mutex> lock(Lock());
    Text().clear();
  }
  // The call failed: they may say why.
  static void WriteOut() {
    std::string kept;
    {
      std::lock_guard<std::mutex> lock(Lock());
      kept.swap(Text());
    }
    std::fputs(kept.c_str(), stderr);
  }

 private:
  static constexpr size_t kKeptBytes = 16384;

  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::string& Text() {
    static std::string text;
    return text;
  }
  static void Keep(const char* line) {
    std::lock_guard<std::mutex> lock(Lock());
    std::string& text = Text();
    text.append(line).push_back('\n');
    if (text.size() > kKeptBytes) text.erase(0, text.size() - kKeptBytes);
  }
  static void FromAlsa(const char* file, int line, const char* function, int, const char* format,
                       ...) {
    char said[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(said, sizeof said, format, arguments);
    va_end(arguments);
    char where[640];
    std::snprintf(where, sizeof where, "ALSA lib %s:%d:(%s) %s", file, line, function, said);
    Keep(where);
  }
};

// Pa_Initialize and Pa_Terminate for the life of the object; PortAudio counts them.
class PortAudioUse {
 public:
  PortAudioUse() {
    std::lock_guard<std::mutex> lock(PortAudioLock());
    ProbeMessages::Install();
    initialised_ = Pa_Initialize() == paNoError;
    if (initialised_) {
      ProbeMessages::Forget();
    } else {
      ProbeMessages::WriteOut();
    }
  }
  ~PortAudioUse() {
    std::lock_guard<std::mutex> lock(PortAudioLock());
    if (initialised_) Pa_Terminate();
  }
  PortAudioUse(const PortAudioUse&) = delete;
  PortAudioUse& operator=(const PortAudioUse&) = delete;
  bool Initialised() const { return initialised_; }

 private:
  bool initialised_ = false;
};

// Under the PortAudio lock.
std::vector<AudioDeviceInfo> ListDevices() {
  std::vector<AudioDeviceInfo> devices;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr) {
      devices.push_back({});
      continue;
    }
    devices.push_back(
        {info->name, info->maxInputChannels > 0, info->maxOutputChannels > 0, {}, false});
  }
  return devices;
}

// Under the PortAudio lock.
PaDeviceIndex DefaultDevice(bool input) {
  const PaDeviceIndex preferred = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
  if (preferred != paNoDevice) return preferred;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr) continue;
    if ((input ? info->maxInputChannels : info->maxOutputChannels) > 0) return i;
  }
  return paNoDevice;
}

PaStreamParameters VoiceParameters(PaDeviceIndex device, bool input) {
  PaStreamParameters parameters{};
  parameters.device = device;
  parameters.channelCount = 1;
  parameters.sampleFormat = paInt16;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  parameters.suggestedLatency =
      info == nullptr ? 0.05
                      : (input ? info->defaultLowInputLatency : info->defaultLowOutputLatency);
  return parameters;
}

// Whether a stream was lost: it finished on its own, would not start again, or its callback
// stalled while it ran. Ran is called by the callback; Started, StartFailed, Stopping and
// Finished under the PortAudio lock; Lost by the one thread that asks.
class StreamWatch {
 public:
  void Ran() { callbacks_.fetch_add(1, std::memory_order_relaxed); }
  void Started() {
    finished_.store(false, std::memory_order_release);
    running_.store(true, std::memory_order_release);
  }
  // A device unplugged while the stream rested shows when it is started again.
  void StartFailed() { finished_.store(true, std::memory_order_release); }
  void Stopping() { running_.store(false, std::memory_order_release); }
  // PortAudio's stream-finished callback: after a stop of ours, or when the device went away.
  void Finished() {
    if (running_.load(std::memory_order_acquire)) finished_.store(true, std::memory_order_release);
  }

  bool Lost() {
    if (finished_.load(std::memory_order_acquire)) return true;
    if (!running_.load(std::memory_order_acquire)) {
      watching_ = false;
      return false;
    }
    const uint64_t count = callbacks_.load(std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if (!watching_ || count != seenCount_) {
      watching_ = true;
      seenCount_ = count;
      seenAt_ = now;
      return false;
    }
    return now - seenAt_ >= kStallLimit;
  }

 private:
  std::atomic<uint64_t> callbacks_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> finished_{false};
  bool watching_ = false;
  uint64_t seenCount_ = 0;
  std::chrono::steady_clock::time_point seenAt_{};
};

class PortAudioInput final : public AudioInput {
 public:
  explicit PortAudioInput(AudioInputSink& sink) : sink_(sink) {}
  ~PortAudioInput() override {
    std::lock_guard<std::mutex> lock(PortAudioLock());
    watch_.Stopping();
    if (stream_ != nullptr) Pa_CloseStream(stream_);
  }

  // Opens the stream; called once, under the PortAudio lock, before the input is handed out.
  PaError Open(PaDeviceIndex device) {
    const PaStreamParameters parameters = VoiceParameters(device, true);
    const PaError error =
        Pa_OpenStream(&stream_, &parameters, nullptr, kVoiceSampleRate, kFramesPerCallback,
                      paClipOff, &PortAudioInput::Callback, this);
    if (error != paNoError) {
      stream_ = nullptr;
      return error;
    }
    Pa_SetStreamFinishedCallback(stream_, &PortAudioInput::Finished);
    return paNoError;
  }

  bool AddBuffer(RecordBuffer& buffer) override {
    if (buffers_.Push(&buffer)) return true;
    SetError("input: no room for another buffer");
    return false;
  }

  bool Start() override {
    std::lock_guard<std::mutex> lock(PortAudioLock());
    // A buffer half filled before the last Stop starts over.
    filled_ = 0;
    const PaError error = Pa_StartStream(stream_);
    if (error == paNoError) {
      watch_.Started();
      return true;
    }
    watch_.StartFailed();
    SetError(Pa_GetErrorText(error));
    return false;
  }

  void Stop() override {
    std::lock_guard<std::mutex> lock(PortAudioLock());
    watch_.Stopping();
    if (Pa_IsStreamActive(stream_) == 1) Pa_StopStream(stream_);
  }

  const char* ErrorText() const override { return errorText_; }
  bool Lost() override { return watch_.Lost(); }

 private:
  static int Callback(const void* input, void*, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* context) {
    auto* self = static_cast<PortAudioInput*>(context);
    self->watch_.Ran();
    self->Take(static_cast<const int16_t*>(input), static_cast<int>(frames));
    return paContinue;
  }
  static void Finished(void* context) { static_cast<PortAudioInput*>(context)->watch_.Finished(); }

  // Fills the front buffer and hands it to the sink once it holds 100 ms.
  void Take(const int16_t* samples, int count) {
    while (samples != nullptr && count > 0) {
      RecordBuffer* buffer = buffers_.Front();
      if (buffer == nullptr) return;
      const int n = std::min(count, kRecordBufferSamples - filled_);
      std::memcpy(buffer->samples.data() + filled_, samples, n * sizeof(int16_t));
      filled_ += n;
      samples += n;
      count -= n;
      if (filled_ == kRecordBufferSamples) {
        filled_ = 0;
        buffers_.Pop();
        sink_.OnRecorded(*this, *buffer, kRecordBufferBytes);
      }
    }
  }

  void SetError(const char* text) {
    std::strncpy(errorText_, text, sizeof errorText_ - 1);
    errorText_[sizeof errorText_ - 1] = 0;
  }

  // The watch comes first: the stream-finished callback may reach it until the stream closes.
  StreamWatch watch_;
  AudioInputSink& sink_;
  PaStream* stream_ = nullptr;
  PointerRing<RecordBuffer, 4> buffers_;
  int filled_ = 0;
  char errorText_[256] = "";
};

class PortAudioOutput final : public AudioOutput {
 public:
  PortAudioOutput() = default;
  ~PortAudioOutput() override {
    std::lock_guard<std::mutex> lock(PortAudioLock());
    watch_.Stopping();
    if (stream_ != nullptr) Pa_CloseStream(stream_);
  }

  // Opens and starts the stream; called once, under the PortAudio lock.
  bool Open(PaDeviceIndex device) {
    const PaStreamParameters parameters = VoiceParameters(device, false);
    if (Pa_OpenStream(&stream_, nullptr, &parameters, kVoiceSampleRate, kFramesPerCallback,
                      paClipOff, &PortAudioOutput::Callback, this) != paNoError) {
      stream_ = nullptr;
      return false;
    }
    Pa_SetStreamFinishedCallback(stream_, &PortAudioOutput::Finished);
    if (Pa_StartStream(stream_) != paNoError) return false;
    watch_.Started();
    return true;
  }

  bool Write(PlaybackBlock& block) override { return player_.Enqueue(block); }

  void Pause() override {
    std::lock_guard<std::mutex> lock(PortAudioLock());
    watch_.Stopping();
    if (Pa_IsStreamActive(stream_) == 1) Pa_AbortStream(stream_);
    // The callback has ended, so the blocks may be let go from this thread.
    player_.Discard();
  }

  void Resume() override {
    std::lock_guard<std::mutex> lock(PortAudioLock());
    if (Pa_IsStreamStopped(stream_) != 1) return;
    if (Pa_StartStream(stream_) == paNoError) {
      watch_.Started();
    } else {
      watch_.StartFailed();
    }
  }

  bool Lost() override { return watch_.Lost(); }
  int64_t SamplesTaken() const override { return player_.Taken(); }

 private:
  static int Callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* context) {
    auto* self = static_cast<PortAudioOutput*>(context);
    self->watch_.Ran();
    auto* samples = static_cast<int16_t*>(output);
    const int count = static_cast<int>(frames);
    const int played = self->player_.Pull(samples, count);
    std::fill(samples + played, samples + count, int16_t{0});
    self->TapPlayed(samples, count);
    return paContinue;
  }
  static void Finished(void* context) { static_cast<PortAudioOutput*>(context)->watch_.Finished(); }

  StreamWatch watch_;
  PaStream* stream_ = nullptr;
  BlockPlayer player_;
};

class PortAudioBackend final : public AudioBackend {
 public:
  PortAudioBackend(SoundCardDevices devices, AudioNoticeSink tell)
      : devices_(std::move(devices)), tell_(std::move(tell)) {}

  InputOpenResult OpenInput(AudioInputSink& sink) override {
    if (devices_.input == kNoDeviceName) {
      return {InputOpenStatus::kNoDevice, nullptr, "no input device"};
    }
    std::unique_lock<std::mutex> lock(PortAudioLock());
    if (!portAudio_.Initialised()) {
      return {InputOpenStatus::kNoDevice, nullptr, "no audio system"};
    }
    const PaDeviceIndex device = Choose(devices_.input, true);
    if (device == paNoDevice) return {InputOpenStatus::kNoDevice, nullptr, "no input device"};
    auto input = std::make_unique<PortAudioInput>(sink);
    const PaError error = input->Open(device);
    lock.unlock();
    if (error != paNoError) {
      ProbeMessages::WriteOut();
      return {InputOpenStatus::kRefused, nullptr, Pa_GetErrorText(error)};
    }
    ProbeMessages::Forget();
    return {InputOpenStatus::kOpened, std::move(input), {}};
  }

  std::unique_ptr<AudioOutput> OpenOutput() override {
    if (devices_.output == kNoDeviceName) return std::make_unique<PacedOutput>(nullptr);
    std::unique_lock<std::mutex> lock(PortAudioLock());
    if (!portAudio_.Initialised()) return nullptr;
    const PaDeviceIndex device = Choose(devices_.output, false);
    if (device == paNoDevice) return nullptr;
    auto output = std::make_unique<PortAudioOutput>();
    const bool opened = output->Open(device);
    lock.unlock();
    if (!opened) {
      ProbeMessages::WriteOut();
      return nullptr;
    }
    ProbeMessages::Forget();
    return output;
  }

  void FallBackToDefault() override { useDefault_.store(true); }

 private:
  // Under the PortAudio lock: the device the name resolves to, or none.
  PaDeviceIndex Choose(const std::string& name, bool input) {
    if (useDefault_.load()) return DefaultDevice(input);
    const DeviceResolution resolved = ResolveDevice(ListDevices(), name, input);
    if (!resolved.notice.empty() && tell_) tell_(resolved.notice);
    switch (resolved.kind) {
      case DeviceResolution::Kind::kNamed:
        return resolved.index;
      case DeviceResolution::Kind::kNone:
        return paNoDevice;
      case DeviceResolution::Kind::kDefault:
        break;
    }
    return DefaultDevice(input);
  }

  PortAudioUse portAudio_;
  const SoundCardDevices devices_;
  const AudioNoticeSink tell_;
  std::atomic<bool> useDefault_{false};
};

class PortAudioDeviceList final : public AudioDeviceList {
 public:
  std::vector<AudioDeviceInfo> Devices() override {
    std::lock_guard<std::mutex> lock(PortAudioLock());
    if (!portAudio_.Initialised()) return {};
    return ListDevices();
  }

 private:
  PortAudioUse portAudio_;
};

}  // namespace

std::unique_ptr<AudioBackend> MakePortAudioBackend(const SoundCardDevices& devices,
                                                   AudioNoticeSink tell) {
  return std::make_unique<PortAudioBackend>(devices, std::move(tell));
}

std::unique_ptr<AudioDeviceList> MakePortAudioDeviceList() {
  return std::make_unique<PortAudioDeviceList>();
}
