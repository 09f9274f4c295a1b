// A sound system for the audio dialog's tests: a list of devices the test sets, microphones the
// test speaks into on its own thread, and a record of the ring tones played and stopped.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/audio_dialog.h"

// A microphone that records only when the test speaks: Speak hands the sink one buffer whose
// loudest sample is the one given.
class SpokenInput final : public AudioInput {
 public:
  SpokenInput(AudioInputSink& sink, SpokenInput*& current) : sink_(sink), current_(current) {
    current_ = this;
  }
  ~SpokenInput() override {
    if (current_ == this) current_ = nullptr;
  }
  bool AddBuffer(RecordBuffer& buffer) override {
    buffers_.push_back(&buffer);
    return true;
  }
  bool Start() override { return true; }
  void Stop() override {}
  const char* ErrorText() const override { return ""; }

  void Speak(int16_t loudest) {
    RecordBuffer* buffer = buffers_.front();
    buffers_.pop_front();
    buffer->samples.fill(int16_t{0});
    buffer->samples[10] = loudest;
    sink_.OnRecorded(*this, *buffer, kRecordBufferBytes);
  }

 private:
  AudioInputSink& sink_;
  SpokenInput*& current_;
  std::deque<RecordBuffer*> buffers_;
};

class SpokenBackend final : public AudioBackend {
 public:
  explicit SpokenBackend(SpokenInput*& current) : current_(current) {}
  InputOpenResult OpenInput(AudioInputSink& sink) override {
    return {InputOpenStatus::kOpened, std::make_unique<SpokenInput>(sink, current_), {}};
  }
  std::unique_ptr<AudioOutput> OpenOutput() override { return nullptr; }

 private:
  SpokenInput*& current_;
};

class FakeAudioDevices final : public AudioDialogDevices {
 public:
  std::vector<AudioDeviceInfo> Devices() override { return listed; }
  std::unique_ptr<MicrophoneLevel> OpenMicrophone(const std::string& name) override {
    microphones.push_back(name);
    if (name == kNoDeviceName) return nullptr;
    return std::make_unique<MicrophoneLevel>(std::make_unique<SpokenBackend>(microphone));
  }
  bool PlayRingTone(const std::string& name) override {
    tones.push_back("play " + name);
    return playable;
  }
  void StopRingTone() override { tones.push_back("stop"); }
  void WatchDevices(std::function<void()> changed) override { watcher = std::move(changed); }

  std::vector<AudioDeviceInfo> listed = {
      {"Built-in Audio Analog Stereo", true, true, {}, false},
      {"USB Headset", true, true, {}, false},
      {"HDMI Output", false, true, {}, false},
      {"Webcam Mic", true, false, {}, false},
  };
  std::vector<std::string> microphones;  // the names opened for the meter, in order
  SpokenInput* microphone = nullptr;     // the one open now
  std::vector<std::string> tones;
  bool playable = true;           // whether a device takes the ring tone
  std::function<void()> watcher;  // what the dialog asked to be told of changes, while open
};
