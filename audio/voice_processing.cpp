// The one file that talks to the WebRTC audio processing module and to speexdsp. At 8 kHz mono
// on 10 ms blocks, the microphone passes:
//  1. a high-pass filter (second order at 100 Hz), whenever anything is on;
//  2. with echo cancellation, speexdsp's MDF canceller (300 ms tail), a linear filter that
//     leaves the near end's voice as it is, and speexdsp's preprocessor, which takes out what is
//     left of the echo by the canceller's own estimate of it, and noise. What it sends is
//     gated by a double-talk detector: while the far end talks alone each block is taken down
//     by 30 dB, while the near end talks it passes whole. The near end counts as talking when
//     two judges agree:
//     - the linear canceller's output stands out against the echo it estimated (it cannot
//       remove the near end's voice, so that output holds the near end's voice and what is
//       left of the echo);
//     - WebRTC's canceller (extended filter, its own delay estimate, low suppression), run on
//       the same microphone beside it, kept the block: its suppressor takes far-end speech
//       alone down by 35-45 dB, by how well the microphone follows the far end, and much less
//       of a block that holds the near end's voice. Only its output's level is used: its
//       suppressor also takes 5-12 dB of the near end's voice while both talk.
//     The gate opens at once and closes over about 30 ms, crossfading within each block;
//  3. the voice module: WebRTC's noise suppression (moderate) and adaptive digital gain with its
//     limiter, on what is sent.
// WebRTC's canceller gives its output 112 samples (14 ms) late at 8 kHz; speexdsp's path is
// delayed by as much, so that both judge the same sound.
// Measured by bench_voice_quality: the near end loses at most about 1.6 dB more while both talk
// than it does talking alone (5-12 dB with WebRTC's suppressor on the voice), and far-end speech
// alone loses 29-42 dB.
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
// How much later WebRTC's canceller gives out a sample at 8 kHz than it was handed in.
constexpr int kWebRtcLatencySamples = 112;
constexpr int kSpeexTailSamples = 300 * kSampleRate / 1000;
// speexdsp's canceller sets the width of its DC notch by the sampling rate it is told: at
// 8 kHz the notch reaches well into the voice's pitch (about 3 dB of it lost); told 16 kHz, it
// stays below about 40 Hz. The rate sets nothing else but two smoothing constants.
constexpr int kSpeexNotchRate = 16000;
// Far-end blocks held for the speexdsp canceller, which takes them one for one with the
// microphone's: a burst of them beyond this drops the oldest.
constexpr int kFarEndQueue = 4;
// The double-talk detector, in dB over one block: the near end talks when the linear
// canceller's output stands from kEchoLow to kEchoHigh above its echo estimate and WebRTC's
// output is from kKeptLow to kKeptHigh below the linear canceller's; in between the gate opens
// in part.
constexpr double kEchoLow = -10, kEchoHigh = -4;
constexpr double kKeptLow = -26, kKeptHigh = -16;
// The gate: closed it passes this much (-30 dB); it closes by this factor a block.
constexpr double kClosedGain = 0.03;
constexpr double kRelease = 0.7;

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

// Delays blocks by kWebRtcLatencySamples.
class Delay {
 public:
  // Puts block in and takes out, in its place, what went in that many samples before.
  void Run(int16_t* block) {
    std::memcpy(line_.data() + kWebRtcLatencySamples, block, kBlock * sizeof(int16_t));
    std::memcpy(block, line_.data(), kBlock * sizeof(int16_t));
    std::memmove(line_.data(), line_.data() + kBlock, kWebRtcLatencySamples * sizeof(int16_t));
  }

 private:
  std::array<int16_t, kWebRtcLatencySamples + kBlock> line_{};
};

// speexdsp's canceller and, after it, its preprocessor for the residual echo (and noise, when
// noise suppression is on), on the microphone and the far end delayed as WebRTC's canceller
// delays its output.
class LinearCanceller {
 public:
  explicit LinearCanceller(bool suppressNoise)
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
  ~LinearCanceller() {
    speex_preprocess_state_destroy(residual_);
    speex_echo_state_destroy(echo_);
  }
  LinearCanceller(const LinearCanceller&) = delete;
  LinearCanceller& operator=(const LinearCanceller&) = delete;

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

  // Cancels the echo of the next far-end block from microphone (in place); tells what the
  // linear canceller gave before the residual echo's suppression.
  Linear Cancel(int16_t* microphone) {
    std::array<int16_t, kBlock> far{};
    if (queued_ > 0) {
      far = farEnd_[first_];
      first_ = (first_ + 1) % kFarEndQueue;
      --queued_;
    }
    farDelay_.Run(far.data());
    microphoneDelay_.Run(microphone);
    std::array<int16_t, kBlock> out;
    speex_echo_cancellation(echo_, microphone, far.data(), out.data());
    std::array<int16_t, kBlock> estimate;
    for (int i = 0; i < kBlock; ++i) estimate[i] = Saturated(microphone[i] - out[i]);
    const Linear linear{Decibels(Power(out.data()) / Power(estimate.data())), Power(out.data())};
    speex_preprocess_run(residual_, out.data());
    std::memcpy(microphone, out.data(), kBlock * sizeof(int16_t));
    return linear;
  }

 private:
  SpeexEchoState* const echo_;
  SpeexPreprocessState* const residual_;
  std::array<std::array<int16_t, kBlock>, kFarEndQueue> farEnd_{};
  int first_ = 0, queued_ = 0;
  Delay farDelay_, microphoneDelay_;
};

class VoiceProcessorImpl final : public VoiceProcessor {
 public:
  // judge and linear are both null without echo cancellation; voice may be null: nothing to do
  // after the canceller.
  VoiceProcessorImpl(Module judge, std::unique_ptr<LinearCanceller> linear, Module voice)
      : judge_(std::move(judge)), linear_(std::move(linear)), voice_(std::move(voice)) {
    for (webrtc::AudioFrame* frame : {&farEnd_, &nearEnd_}) {
      frame->sample_rate_hz_ = kSampleRate;
      frame->num_channels_ = 1;
      frame->samples_per_channel_ = kBlock;
    }
  }

  void FarEndPlayed(const int16_t* samples) override {
    if (judge_ == nullptr) return;
    std::memcpy(farEnd_.data_, samples, kBlock * sizeof(int16_t));
    judge_->ProcessReverseStream(&farEnd_);
    linear_->FarEndPlayed(samples);
  }

  void ProcessNearEnd(int16_t* samples) override {
    highPass_.Run(samples);
    if (judge_ != nullptr) CancelEcho(samples);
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
    std::array<int16_t, kBlock> judged;
    std::memcpy(judged.data(), samples, kBlock * sizeof(int16_t));
    judge_->set_stream_delay_ms(kAssumedEchoDelayMs);
    Run(*judge_, judged.data());
    const LinearCanceller::Linear linear = linear_->Cancel(samples);
    const double keptDb = Decibels(Power(judged.data()) / linear.power);
    const double nearTalks =
        std::min(Ramp(linear.aboveEchoDb, kEchoLow, kEchoHigh), Ramp(keptDb, kKeptLow, kKeptHigh));
    const double open = std::max(nearTalks, open_ * kRelease);
    for (int i = 0; i < kBlock; ++i) {
      const double o = open_ + (open - open_) * (i + 1) / kBlock;
      samples[i] = Saturated((o + (1 - o) * kClosedGain) * samples[i]);
    }
    open_ = open;
  }

  const Module judge_;
  const std::unique_ptr<LinearCanceller> linear_;
  const Module voice_;
  HighPass highPass_;
  double open_ = 0;  // how far the gate was open at the end of the last block, 0 to 1
  webrtc::AudioFrame farEnd_;
  webrtc::AudioFrame nearEnd_;
};

}  // namespace

std::unique_ptr<VoiceProcessor> MakeVoiceProcessor(const VoiceProcessingOptions& options) {
  if (!options.Any()) return nullptr;
  Module judge;
  std::unique_ptr<LinearCanceller> linear;
  if (options.echoCancel) {
    judge = MakeModule(true);
    if (judge == nullptr) return nullptr;
    webrtc::EchoCancellation* canceller = judge->echo_cancellation();
    canceller->enable_drift_compensation(false);
    canceller->set_suppression_level(webrtc::EchoCancellation::kLowSuppression);
    canceller->Enable(true);
    linear = std::make_unique<LinearCanceller>(options.noiseSuppression);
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
  return std::make_unique<VoiceProcessorImpl>(std::move(judge), std::move(linear),
                                              std::move(voice));
}
