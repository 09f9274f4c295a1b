// The one file that talks to the WebRTC audio processing module. It runs two modules at 8 kHz
// mono on 10 ms frames, one after the other on the same frame:
//  - the echo module: the high-pass filter and the echo canceller, with its extended filter and
//    its own delay estimate (the devices' latency is not known well enough to be told), at its
//    low suppression, which takes the least of the near end's voice in double talk;
//  - the voice module: noise suppression at the moderate level, then the adaptive digital gain
//    with its limiter.
// The noise suppressor has a module of its own because, inside one module, it estimates speech
// and noise on the microphone's signal before the echo is taken out: in double talk it then
// sees the echo as voice and noise alike and takes about 2 dB more of the near end's
// speech. After the canceller it sees what is actually sent.
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <cstring>
#include <memory>
#include <utility>

#include "audio/voice_processing.h"

namespace {

constexpr int kSampleRate = 8000;
// What the canceller is told before its own estimate takes over.
constexpr int kAssumedEchoDelayMs = 60;

using Module = std::unique_ptr<webrtc::AudioProcessing>;

// A module set up for 8 kHz mono in and out; null when it cannot be.
Module MakeModule(bool withEchoCancellerConfig) {
  webrtc::Config config;
  if (withEchoCancellerConfig) {
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  }
  config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  Module module(webrtc::AudioProcessing::Create(config));
  if (module == nullptr) return nullptr;
  using Layout = webrtc::AudioProcessing::ChannelLayout;
  if (module->Initialize(kSampleRate, kSampleRate, kSampleRate, Layout::kMono, Layout::kMono,
                         Layout::kMono) != webrtc::AudioProcessing::kNoError) {
    return nullptr;
  }
  return module;
}

class WebRtcVoiceProcessor final : public VoiceProcessor {
 public:
  // voice may be null: nothing to do after the canceller.
  WebRtcVoiceProcessor(Module echo, Module voice)
      : echo_(std::move(echo)), voice_(std::move(voice)) {
    for (webrtc::AudioFrame* frame : {&farEnd_, &nearEnd_}) {
      frame->sample_rate_hz_ = kSampleRate;
      frame->num_channels_ = 1;
      frame->samples_per_channel_ = kBlockSamples;
    }
  }

  void FarEndPlayed(const int16_t* samples) override {
    std::memcpy(farEnd_.data_, samples, kBlockSamples * sizeof(int16_t));
    echo_->ProcessReverseStream(&farEnd_);
  }

  void ProcessNearEnd(int16_t* samples) override {
    std::memcpy(nearEnd_.data_, samples, kBlockSamples * sizeof(int16_t));
    nearEnd_.samples_per_channel_ = kBlockSamples;
    echo_->set_stream_delay_ms(kAssumedEchoDelayMs);
    if (echo_->ProcessStream(&nearEnd_) != webrtc::AudioProcessing::kNoError) return;
    if (voice_ != nullptr) {
      nearEnd_.samples_per_channel_ = kBlockSamples;
      if (voice_->ProcessStream(&nearEnd_) != webrtc::AudioProcessing::kNoError) return;
    }
    std::memcpy(samples, nearEnd_.data_, kBlockSamples * sizeof(int16_t));
  }

 private:
  const Module echo_;
  const Module voice_;
  webrtc::AudioFrame farEnd_;
  webrtc::AudioFrame nearEnd_;
};

}  // namespace

std::unique_ptr<VoiceProcessor> MakeWebRtcVoiceProcessor(const VoiceProcessingOptions& options) {
  if (!options.Any()) return nullptr;
  Module echo = MakeModule(true);
  if (echo == nullptr) return nullptr;
  echo->high_pass_filter()->Enable(true);
  webrtc::EchoCancellation* canceller = echo->echo_cancellation();
  canceller->enable_drift_compensation(false);
  canceller->set_suppression_level(webrtc::EchoCancellation::kLowSuppression);
  canceller->Enable(options.echoCancel);

  Module voice;
  if (options.noiseSuppression || options.autoGain) {
    voice = MakeModule(false);
    if (voice == nullptr) return nullptr;
    voice->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
    voice->noise_suppression()->Enable(options.noiseSuppression);
    webrtc::GainControl* gain = voice->gain_control();
    gain->set_mode(webrtc::GainControl::kAdaptiveDigital);
    gain->set_target_level_dbfs(6);
    gain->set_compression_gain_db(9);
    gain->enable_limiter(true);
    gain->Enable(options.autoGain);
  }
  return std::make_unique<WebRtcVoiceProcessor>(std::move(echo), std::move(voice));
}
