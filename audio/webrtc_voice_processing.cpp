// The one file that talks to the WebRTC audio processing module. It runs the module at 8 kHz
// mono on 10 ms frames: the echo canceller with its extended filter and its own delay
// estimate (the devices' latency is not known well enough to be told), at its low suppression,
// which takes the least of the near end's voice in double talk; noise suppression at the
// moderate level, for the same reason; and the adaptive digital gain with its limiter.
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cstring>

#include "audio/voice_processing.h"

namespace {

constexpr int kSampleRate = 8000;
// What the canceller is told before its own estimate takes over.
constexpr int kAssumedEchoDelayMs = 60;

class WebRtcVoiceProcessor final : public VoiceProcessor {
 public:
  explicit WebRtcVoiceProcessor(webrtc::AudioProcessing* module) : module_(module) {
    for (webrtc::AudioFrame* frame : {&farEnd_, &nearEnd_}) {
      frame->sample_rate_hz_ = kSampleRate;
      frame->num_channels_ = 1;
      frame->samples_per_channel_ = kBlockSamples;
    }
  }
  ~WebRtcVoiceProcessor() override { delete module_; }
  WebRtcVoiceProcessor(const WebRtcVoiceProcessor&) = delete;
  WebRtcVoiceProcessor& operator=(const WebRtcVoiceProcessor&) = delete;

  void FarEndPlayed(const int16_t* samples) override {
    std::memcpy(farEnd_.data_, samples, kBlockSamples * sizeof(int16_t));
    module_->ProcessReverseStream(&farEnd_);
  }

  void ProcessNearEnd(int16_t* samples) override {
    std::memcpy(nearEnd_.data_, samples, kBlockSamples * sizeof(int16_t));
    nearEnd_.samples_per_channel_ = kBlockSamples;
    module_->set_stream_delay_ms(kAssumedEchoDelayMs);
    if (module_->ProcessStream(&nearEnd_) != webrtc::AudioProcessing::kNoError) return;
    std::memcpy(samples, nearEnd_.data_, kBlockSamples * sizeof(int16_t));
  }

 private:
  webrtc::AudioProcessing* const module_;
  webrtc::AudioFrame farEnd_;
  webrtc::AudioFrame nearEnd_;
};

}  // namespace

std::unique_ptr<VoiceProcessor> MakeWebRtcVoiceProcessor(const VoiceProcessingOptions& options) {
  if (!options.Any()) return nullptr;
  webrtc::Config config;
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  webrtc::AudioProcessing* module = webrtc::AudioProcessing::Create(config);
  if (module == nullptr) return nullptr;
  using Layout = webrtc::AudioProcessing::ChannelLayout;
  if (module->Initialize(kSampleRate, kSampleRate, kSampleRate, Layout::kMono, Layout::kMono,
                         Layout::kMono) != webrtc::AudioProcessing::kNoError) {
    delete module;
    return nullptr;
  }
  module->high_pass_filter()->Enable(true);
  webrtc::EchoCancellation* echo = module->echo_cancellation();
  echo->enable_drift_compensation(false);
  echo->set_suppression_level(webrtc::EchoCancellation::kLowSuppression);
  echo->Enable(options.echoCancel);
  module->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
  module->noise_suppression()->Enable(options.noiseSuppression);
  webrtc::GainControl* gain = module->gain_control();
  gain->set_mode(webrtc::GainControl::kAdaptiveDigital);
  gain->set_target_level_dbfs(6);
  gain->set_compression_gain_db(9);
  gain->enable_limiter(true);
  gain->Enable(options.autoGain);
  return std::make_unique<WebRtcVoiceProcessor>(module);
}
