// The sound-card back end: the one file that talks to PortAudio. Both directions open the
// host's default device (the first device with the right channels when there is no default)
// at 8 kHz mono 16-bit; the host API converts rates the card does not have.
#include <portaudio.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio_backends.h"
#include "paced_devices.h"

namespace {

constexpr unsigned long kFramesPerCallback = 160;

// PortAudio's open, start, stop and close calls are not safe from two threads at once.
struct PortAudioSession {
  std::mutex lock;
  bool initialised = false;
};

PaDeviceIndex FindDevice(bool input) {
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

class PortAudioInput final : public AudioInput {
 public:
  PortAudioInput(PortAudioSession& session, AudioInputSink& sink)
      : session_(session), sink_(sink) {}
  ~PortAudioInput() override {
    std::lock_guard<std::mutex> lock(session_.lock);
    if (stream_ != nullptr) Pa_CloseStream(stream_);
  }

  // Opens the stream; called once, under the session lock, before the input is handed out.
  PaError Open(PaDeviceIndex device) {
    const PaStreamParameters parameters = VoiceParameters(device, true);
    const PaError error =
        Pa_OpenStream(&stream_, &parameters, nullptr, kVoiceSampleRate, kFramesPerCallback,
                      paClipOff, &PortAudioInput::Callback, this);
    if (error != paNoError) stream_ = nullptr;
    return error;
  }

  bool AddBuffer(RecordBuffer& buffer) override {
    if (buffers_.Push(&buffer)) return true;
    SetError("input: no room for another buffer");
    return false;
  }

  bool Start() override {
    std::lock_guard<std::mutex> lock(session_.lock);
    // A buffer half filled before the last Stop starts over.
    filled_ = 0;
    const PaError error = Pa_StartStream(stream_);
    if (error == paNoError) return true;
    SetError(Pa_GetErrorText(error));
    return false;
  }

  void Stop() override {
    std::lock_guard<std::mutex> lock(session_.lock);
    if (Pa_IsStreamActive(stream_) == 1) Pa_StopStream(stream_);
  }

  const char* ErrorText() const override { return errorText_; }

 private:
  static int Callback(const void* input, void*, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* context) {
    static_cast<PortAudioInput*>(context)->Take(static_cast<const int16_t*>(input),
                                                static_cast<int>(frames));
    return paContinue;
  }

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

  PortAudioSession& session_;
  AudioInputSink& sink_;
  PaStream* stream_ = nullptr;
  PointerRing<RecordBuffer, 4> buffers_;
  int filled_ = 0;
  char errorText_[256] = "";
};

class PortAudioOutput final : public AudioOutput {
 public:
  explicit PortAudioOutput(PortAudioSession& session) : session_(session) {}
  ~PortAudioOutput() override {
    std::lock_guard<std::mutex> lock(session_.lock);
    if (stream_ != nullptr) Pa_CloseStream(stream_);
  }

  // Opens and starts the stream; called once, under the session lock.
  bool Open(PaDeviceIndex device) {
    const PaStreamParameters parameters = VoiceParameters(device, false);
    if (Pa_OpenStream(&stream_, nullptr, &parameters, kVoiceSampleRate, kFramesPerCallback,
                      paClipOff, &PortAudioOutput::Callback, this) != paNoError) {
      stream_ = nullptr;
      return false;
    }
    return Pa_StartStream(stream_) == paNoError;
  }

  bool Write(PlaybackBlock& block) override { return player_.Enqueue(block); }

  void Pause() override {
    std::lock_guard<std::mutex> lock(session_.lock);
    if (Pa_IsStreamActive(stream_) == 1) Pa_AbortStream(stream_);
    // The callback has ended, so the blocks may be let go from this thread.
    player_.Discard();
  }

  void Resume() override {
    std::lock_guard<std::mutex> lock(session_.lock);
    if (Pa_IsStreamStopped(stream_) == 1) Pa_StartStream(stream_);
  }

 private:
  static int Callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* context) {
    auto* samples = static_cast<int16_t*>(output);
    const int count = static_cast<int>(frames);
    const int played = static_cast<PortAudioOutput*>(context)->player_.Pull(samples, count);
    std::fill(samples + played, samples + count, int16_t{0});
    return paContinue;
  }

  PortAudioSession& session_;
  PaStream* stream_ = nullptr;
  BlockPlayer player_;
};

class PortAudioBackend final : public AudioBackend {
 public:
  PortAudioBackend() { session_.initialised = Pa_Initialize() == paNoError; }
  ~PortAudioBackend() override {
    if (session_.initialised) Pa_Terminate();
  }

  InputOpenResult OpenInput(AudioInputSink& sink) override {
    std::unique_lock<std::mutex> lock(session_.lock);
    if (!session_.initialised) return {InputOpenStatus::kNoDevice, nullptr, "no audio system"};
    const PaDeviceIndex device = FindDevice(true);
    if (device == paNoDevice) return {InputOpenStatus::kNoDevice, nullptr, "no input device"};
    auto input = std::make_unique<PortAudioInput>(session_, sink);
    const PaError error = input->Open(device);
    lock.unlock();
    if (error != paNoError) {
      return {InputOpenStatus::kRefused, nullptr, Pa_GetErrorText(error)};
    }
    return {InputOpenStatus::kOpened, std::move(input), {}};
  }

  std::unique_ptr<AudioOutput> OpenOutput() override {
    std::unique_lock<std::mutex> lock(session_.lock);
    if (!session_.initialised) return nullptr;
    const PaDeviceIndex device = FindDevice(false);
    if (device == paNoDevice) return nullptr;
    auto output = std::make_unique<PortAudioOutput>(session_);
    const bool opened = output->Open(device);
    lock.unlock();
    if (!opened) return nullptr;
    return output;
  }

 private:
  PortAudioSession session_;
};

}  // namespace

std::unique_ptr<AudioBackend> MakePortAudioBackend() {
  return std::make_unique<PortAudioBackend>();
}
