// The one file that talks to the WebRTC audio processing module and to speexdsp. At 8 kHz mono
// on 10 ms blocks, the microphone passes:
//  1. a high-pass filter (second order at 100 Hz), whenever anything is on;
//  2. with echo cancellation, two cancellers side by side on the same block:
//     - the suppressing path: WebRTC's canceller (extended filter, its own delay estimate, low
//       suppression). Its suppressor takes the echo down by 35-45 dB, but it cannot tell the
//       near end's voice from echo well: while both talk it takes 5-12 dB of the near end;
//     - the transparent path: speexdsp's MDF canceller (300 ms tail), a linear filter that
//       leaves the near end's voice as it is, then speexdsp's preprocessor, which takes out
//       what is left of the echo by the canceller's own estimate of it (25-35 dB in all), and
//       noise;
//     and a double-talk detector picks between them for each block, crossfading over the
//     block: the near end counts as talking when the transparent path's output stands out
//     against the echo it estimated (the linear canceller cannot remove the near end's voice),
//     and the suppressing path's output is not far below it (its suppressor kept the block).
//     Both have to agree, so that far-end speech alone stays on the suppressing path; the
//     choice falls back towards it over about 50 ms;
//  3. the voice module: WebRTC's noise suppression (moderate) and adaptive digital gain with its
//     limiter, on what is sent.
// Measured by bench_voice_quality: the near end loses at most about 2 dB more while both talk
// than it does talking alone, against 5-12 dB on the suppressing path alone.
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "audio/voice_processing.h"

namespace {

constexpr int kSampleRate = 8000;
constexpr int kBlock = VoiceProcessor::kBlockSamples;
// What the WebRTC canceller is told before its own estimate takes over.
constexpr int kAssumedEchoDelayMs = 60;
constexpr int kSpeexTailSamples = 300 * kSampleRate / 1000;
// speexdsp's canceller sets the width of its DC notch by the sampling rate it is told: at
// 8 kHz the notch reaches well into the voice's pitch (about 4 dB of it lost); told 16 kHz, it
// stays below about 40 Hz. The rate sets nothing else but two smoothing constants.
constexpr int kSpeexNotchRate = 16000;
// Far-end blocks held for the speexdsp canceller, which takes them one for one with the
// microphone's: a burst of them beyond this drops the oldest.
constexpr int kFarEndQueue = 4;
// The double-talk detector, in dB over one block: the near end talks when the transparent
// path's output stands from kEchoLow to kEchoHigh above the echo it estimated and the
// suppressing path's output is from kKeptLow to kKeptHigh below the transparent path's;
// in between the choice is partial.
constexpr double kEchoLow = -8, kEchoHigh = -2;
constexpr double kKeptLow = -26, kKeptHigh = -16;
// How fast the choice falls back to the suppressing path: this factor a block.
constexpr double kRelease = 0.8;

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

int16_t Saturated(double x) {
  return static_cast<int16_t>(std::clamp(x, -32768.0, 32767.0));
}

double Power(const int16_t* block) {
  double sum = 1;
  for (int i = 0; i < kBlock; ++i) sum += static_cast<double>(block[i]) * block[i];
  return sum / kBlock;
}

double Decibels(double ratio) {
  return 10 * std::log10(ratio);
}

double Ramp(double x, double low, double high) {
  return std::clamp((x - low) / (high - low), 0.0, 1.0);
}

// A second-order Butterworth high-pass at 100 Hz.
class HighPass {
 public:
  HighPass() {
    const double w = 2 * M_PI * 100 / kSampleRate;
    const double alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
    const double a0 = 1 + alpha;
    b0_ = (1 + c) / 2 / a0;
    b1_ = -(1 + c) / a0;
    a1_ = -2 * c / a0;
    a2_ = (1 - alpha) / a0;
  }
  void Run(int16_t* block) {
    for (int i = 0; i < kBlock; ++i) {
      const double x = block[i];
      const double y = b0_ * (x + x2_) + b1_ * x1_ - a1_ * y1_ - a2_ * y2_;
      x2_ = x1_;
      x1_ = x;
      y2_ = y1_;
      y1_ = y;
      block[i] = Saturated(y);
    }
  }

 private:
  double b0_, b1_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// The transparent path: speexdsp's canceller and, after it, its preprocessor for the residual
// echo (and noise, when noise suppression is on).
class TransparentCanceller {
 public:
  explicit TransparentCanceller(bool suppressNoise)
      : echo_(speex_echo_state_init(kBlock, kSpeexTailSamples)),
        residual_(speex_preprocess_state_init(kBlock, kSampleRate)) {
    int rate = kSpeexNotchRate;
    speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    // Its residual echo suppression is part of its noise suppressor, which is therefore
    // always on; with noise suppression off it may take no noise.
    int on = 1, off = 0, noiseDb = suppressNoise ? -15 : 0;
    speex_preprocess_ctl(residual_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(residual_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noiseDb);
    speex_preprocess_ctl(residual_, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(residual_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
  }
  ~TransparentCanceller() {
    speex_preprocess_state_destroy(residual_);
    speex_echo_state_destroy(echo_);
  }
  TransparentCanceller(const TransparentCanceller&) = delete;
  TransparentCanceller& operator=(const TransparentCanceller&) = delete;

  void FarEndPlayed(const int16_t* samples) {
    if (queued_ == kFarEndQueue) {
      first_ = (first_ + 1) % kFarEndQueue;
      --queued_;
    }
    std::memcpy(farEnd_[(first_ + queued_) % kFarEndQueue].data(), samples,
                kBlock * sizeof(int16_t));
    ++queued_;
  }

  struct Linear {
    double aboveEchoDb;  // how far the linear canceller's output stands above its echo estimate
    double power;        // the linear canceller's output's power
  };

  // Cancels mic into out; tells what the linear canceller gave before the residual echo's
  // suppression.
  Linear Cancel(const int16_t* mic, int16_t* out) {
    static constexpr std::array<int16_t, kBlock> kSilence{};
    const int16_t* far = queued_ > 0 ? farEnd_[first_].data() : kSilence.data();
    speex_echo_cancellation(echo_, mic, far, out);
    if (queued_ > 0) {
      first_ = (first_ + 1) % kFarEndQueue;
      --queued_;
    }
    std::array<int16_t, kBlock> estimate;
    for (int i = 0; i < kBlock; ++i) estimate[i] = Saturated(mic[i] - out[i]);
    const Linear linear{Decibels(Power(out) / Power(estimate.data())), Power(out)};
    speex_preprocess_run(residual_, out);
    return linear;
  }

 private:
  SpeexEchoState* const echo_;
  SpeexPreprocessState* const residual_;
  std::array<std::array<int16_t, kBlock>, kFarEndQueue> farEnd_{};
  int first_ = 0, queued_ = 0;
};

class VoiceProcessorImpl final : public VoiceProcessor {
 public:
  // echo and transparent are both null without echo cancellation; voice may be null: nothing
  // to do after the cancellers.
  VoiceProcessorImpl(Module echo, std::unique_ptr<TransparentCanceller> transparent, Module voice)
      : echo_(std::move(echo)), transparent_(std::move(transparent)), voice_(std::move(voice)) {
    for (webrtc::AudioFrame* frame : {&farEnd_, &nearEnd_}) {
      frame->sample_rate_hz_ = kSampleRate;
      frame->num_channels_ = 1;
      frame->samples_per_channel_ = kBlock;
    }
  }

  void FarEndPlayed(const int16_t* samples) override {
    if (echo_ == nullptr) return;
    std::memcpy(farEnd_.data_, samples, kBlock * sizeof(int16_t));
    echo_->ProcessReverseStream(&farEnd_);
    transparent_->FarEndPlayed(samples);
  }

  void ProcessNearEnd(int16_t* samples) override {
    highPass_.Run(samples);
    if (echo_ != nullptr) CancelEcho(samples);
    if (voice_ != nullptr) Run(*voice_, samples);
  }

 private:
  // Runs module over block in place; block stays as it was when the module fails.
  void Run(webrtc::AudioProcessing& module, int16_t* block) {
    std::memcpy(nearEnd_.data_, block, kBlock * sizeof(int16_t));
    nearEnd_.samples_per_channel_ = kBlock;
    if (module.ProcessStream(&nearEnd_) != webrtc::AudioProcessing::kNoError) return;
    std::memcpy(block, nearEnd_.data_, kBlock * sizeof(int16_t));
  }

  void CancelEcho(int16_t* samples) {
    std::array<int16_t, kBlock> suppressed, transparent;
    std::memcpy(suppressed.data(), samples, kBlock * sizeof(int16_t));
    echo_->set_stream_delay_ms(kAssumedEchoDelayMs);
    Run(*echo_, suppressed.data());
    const TransparentCanceller::Linear linear = transparent_->Cancel(samples, transparent.data());
    const double keptDb = Decibels(Power(suppressed.data()) / linear.power);
    const double nearTalks =
        std::min(Ramp(linear.aboveEchoDb, kEchoLow, kEchoHigh), Ramp(keptDb, kKeptLow, kKeptHigh));
    const double weight = std::max(nearTalks, weight_ * kRelease);
    for (int i = 0; i < kBlock; ++i) {
      const double w = weight_ + (weight - weight_) * (i + 1) / kBlock;
      samples[i] = Saturated(w * transparent[i] + (1 - w) * suppressed[i]);
    }
    weight_ = weight;
  }

  const Module echo_;
  const std::unique_ptr<TransparentCanceller> transparent_;
  const Module voice_;
  HighPass highPass_;
  double weight_ = 0;  // how much of the transparent path was sent at the end of the last block
  webrtc::AudioFrame farEnd_;
  webrtc::AudioFrame nearEnd_;
};

}  // namespace

std::unique_ptr<VoiceProcessor> MakeVoiceProcessor(const VoiceProcessingOptions& options) {
  if (!options.Any()) return nullptr;
  Module echo;
  std::unique_ptr<TransparentCanceller> transparent;
  if (options.echoCancel) {
    echo = MakeModule(true);
    if (echo == nullptr) return nullptr;
    webrtc::EchoCancellation* canceller = echo->echo_cancellation();
    canceller->enable_drift_compensation(false);
    canceller->set_suppression_level(webrtc::EchoCancellation::kLowSuppression);
    canceller->Enable(true);
    transparent = std::make_unique<TransparentCanceller>(options.noiseSuppression);
  }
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
  return std::make_unique<VoiceProcessorImpl>(std::move(echo), std::move(transparent),
                                              std::move(voice));
}
