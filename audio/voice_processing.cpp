// The one file that talks to the WebRTC audio processing module and to speexdsp. At 8 kHz mono
// on 10 ms blocks, the microphone passes:
//  1. a high-pass filter (second order at 100 Hz), whenever anything is on;
//  2. with echo cancellation, speexdsp's MDF canceller (300 ms tail), a linear filter that
//     leaves the near end's voice as it is, and speexdsp's preprocessor, which takes out what is
//     left of the echo by the canceller's own estimate of it (none where it finds speech),
//     and, with noise suppression on, noise (down by up to 30 dB). What it sends is gated
//     by a double-talk detector: while the far end talks alone each block is taken down by 30 dB,
//     while the near end talks it passes whole. The detector compares, in eight bands from 250 Hz
//     to 3.6 kHz, the linear canceller's output with its echo estimate (held over a decaying
//     envelope, for the echo's tail): the canceller cannot remove the near end's voice, so wherever
//     its output stands out against the echo by more than it does while the far end talks alone,
//     the near end talks. How far the output stands out while the far end talks alone is learnt per
//     band, as the level one block in five exceeds: it falls a little with each block below it and
//     rises four times as fast with each block above it while the gate is closed. It starts high,
//     so that the gate stays closed on the far end's echo until the canceller has learnt the room.
//     With the far end silent for longer than an echo lasts the gate is open. It opens at once and
//     closes over about 30 ms, crossfading within each block;
//  3. the voice module, on what is sent: WebRTC's adaptive digital gain with its limiter, and,
//     without echo cancellation, its noise suppression (moderate). With echo cancellation the
//     preprocessor, which runs anyway, suppresses the noise: WebRTC's suppressor after it would
//     add a quarter to the processing's cost for about 1 dB more noise taken.
// Measured by bench_voice_quality: the near end loses at most about 0.7 dB more while both talk
// than it does talking alone, far-end speech alone loses 26-61 dB, and noise alone 24-25 dB
// (17-20 dB with gain on).
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "audio/voice_processing.h"

namespace {

constexpr int kSampleRate = 8000;
constexpr int kBlock = VoiceProcessor::kBlockSamples;
constexpr int kSpeexTailSamples = 300 * kSampleRate / 1000;
// speexdsp's canceller and preprocessor run on frames of two blocks: the canceller costs per
// frame about what it costs per block. The microphone's voice comes out 20 ms later for it: a
// block gathered and the preprocessor's longer overlap.
constexpr int kBlocksPerFrame = 2;
constexpr int kFrame = kBlocksPerFrame * kBlock;
// speexdsp's canceller sets the width of its DC notch by the sampling rate it is told: at
// 8 kHz the notch reaches well into the voice's pitch (about 3 dB of it lost); told 16 kHz, it
// stays below about 40 Hz. The rate sets nothing else but two smoothing constants.
constexpr int kSpeexNotchRate = 16000;
// How far speexdsp's preprocessor takes down what it holds for residual echo where it finds
// speech, in dB: not at all.
constexpr int kSpeechEchoSuppressDb = 0;
// How far speexdsp's preprocessor takes down noise, in dB, with noise suppression on.
constexpr int kNoiseSuppressDb = -30;
// Far-end blocks held for the speexdsp canceller, which takes them one for one with the
// microphone's: a burst of them beyond this drops the oldest.
constexpr int kFarEndQueue = 4;
// The gate: closed it passes this much (-30 dB); it closes by this factor a block.
constexpr double kClosedGain = 0.03;
constexpr double kRelease = 0.7;

using Module = std::unique_ptr<webrtc::AudioProcessing>;

// A module set up for 8 kHz mono in and out; null when it cannot be.
Module MakeModule() {
  webrtc::Config config;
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

// Tells, block by block, how far the near end talks (0 to 1) from the linear canceller's output
// and its echo estimate, both over the last 16 ms, in bands.
class DoubleTalkDetector {
 public:
  DoubleTalkDetector() {
    for (int i = 0; i < kWindow; ++i) {
      window_[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (i + 1) / (kWindow + 1));
    }
    for (int k = 0; k < kWindow / 2; ++k) {
      twiddle_[k] = std::polar(1.0, -2 * M_PI * k / kWindow);
    }
    for (int i = 0; i < kWindow; ++i) {
      int reversed = 0;
      for (int bit = 1, r = kWindow / 2; bit < kWindow; bit <<= 1, r >>= 1) {
        if (i & bit) reversed |= r;
      }
      reversed_[i] = reversed;
    }
    residualDb_.fill(kStartResidualDb);
  }

  // far: the far-end block the canceller was given; output: the linear canceller's output for
  // the block; estimate: its echo estimate.
  double NearTalks(const int16_t* far, const int16_t* output, const int16_t* estimate) {
    // One complex transform carries both: the output as the real part, the estimate as the
    // imaginary part.
    std::memmove(output_.data(), output_.data() + kBlock, (kWindow - kBlock) * sizeof(double));
    std::memmove(estimate_.data(), estimate_.data() + kBlock, (kWindow - kBlock) * sizeof(double));
    for (int i = 0; i < kBlock; ++i) {
      output_[kWindow - kBlock + i] = output[i];
      estimate_[kWindow - kBlock + i] = estimate[i];
    }
    // With the far end silent for longer than an echo lasts there is nothing to judge.
    double farPower = 0;
    for (int i = 0; i < kBlock; ++i) farPower += static_cast<double>(far[i]) * far[i];
    farEnvelope_ = std::max(farPower / kBlock, farEnvelope_ * kFarDecay);
    if (farEnvelope_ < kFarSilentPower) return 1;

    for (int i = 0; i < kWindow; ++i) {
      spectrum_[reversed_[i]] = {window_[i] * output_[i], window_[i] * estimate_[i]};
    }
    Transform();

    // How far the output stands above the echo's envelope, and that beyond how far it does
    // while the far end talks alone, in dB.
    std::array<double, kBands> above, standsOut;
    std::array<bool, kBands> echoPresent;
    for (int b = 0; b < kBands; ++b) {
      double out = 0, echo = 0;
      for (int k = kBandEdges[b]; k < kBandEdges[b + 1]; ++k) {
        const std::complex<double> z = spectrum_[k], w = std::conj(spectrum_[kWindow - k]);
        out += std::norm(z + w) / 4;
        echo += std::norm(z - w) / 4;
      }
      envelope_[b] = std::max(echo, envelope_[b] * kEnvelopeDecay);
      above[b] = Decibels((out + 1) / (envelope_[b] + 1));
      standsOut[b] = above[b] - residualDb_[b];
      echoPresent[b] = envelope_[b] > kEchoPresentPower;
    }
    // Judged by the two bands where the output stands out most: one band alone stands out too
    // often on what is left of the echo.
    std::array<double, kBands> sorted = standsOut;
    std::partial_sort(sorted.begin(), sorted.begin() + 2, sorted.end(), std::greater<>());
    const double nearTalks = Ramp((sorted[0] + sorted[1]) / 2, kTalksLowDb, kTalksHighDb);

    for (int b = 0; b < kBands; ++b) {
      if (!echoPresent[b]) continue;
      if (above[b] < residualDb_[b]) {
        residualDb_[b] -= kResidualFallDb;
      } else if (nearTalks < 0.5) {
        residualDb_[b] += kResidualRiseDb;
      }
    }
    return nearTalks;
  }

 private:
  static constexpr int kWindow = 128;
  static constexpr int kBands = 8;
  // In bins of 62.5 Hz: 250 Hz to 3.6 kHz.
  static constexpr std::array<int, kBands + 1> kBandEdges{4, 8, 12, 16, 22, 28, 36, 46, 58};
  // The echo estimate's envelope falls by this a block (about 3 dB).
  static constexpr double kEnvelopeDecay = 0.5;
  // Below this power in a band (an echo about 65 dB under full scale) there is no echo to judge.
  static constexpr double kEchoPresentPower = 8e5;
  // How far the output stands out against the echo's envelope while the far end talks alone
  // (learnt per band): at the start, and how far it moves a block.
  static constexpr double kStartResidualDb = 30;
  static constexpr double kResidualFallDb = 0.1, kResidualRiseDb = 0.4;
  // The near end talks when the output stands out by this much beyond that.
  static constexpr double kTalksLowDb = 2, kTalksHighDb = 8;
  // The far end's power is held over a decay of 60 dB in about 300 ms; below this (about 70 dB
  // under full scale) it is silent.
  static constexpr double kFarDecay = 0.63;
  static constexpr double kFarSilentPower = 100;

  // An in-place radix-2 transform of spectrum_, whose input is in bit-reversed order.
  void Transform() {
    for (int half = 1; half < kWindow; half <<= 1) {
      const int step = kWindow / (2 * half);
      for (int start = 0; start < kWindow; start += 2 * half) {
        for (int k = 0; k < half; ++k) {
          const std::complex<double> t = twiddle_[k * step] * spectrum_[start + half + k];
          spectrum_[start + half + k] = spectrum_[start + k] - t;
          spectrum_[start + k] += t;
        }
      }
    }
  }

  std::array<double, kWindow> window_;
  std::array<std::complex<double>, kWindow / 2> twiddle_;
  std::array<int, kWindow> reversed_;
  std::array<double, kWindow> output_{}, estimate_{};
  std::array<std::complex<double>, kWindow> spectrum_{};
  std::array<double, kBands> envelope_{};
  std::array<double, kBands> residualDb_;
  double farEnvelope_ = 0;
};

// The DC notch speexdsp's canceller puts on the microphone before it cancels (told
// kSpeexNotchRate), with its gain: the microphone less the canceller's output is its echo estimate
// only once the microphone has passed the same notch.
class SpeexNotch {
 public:
  void Run(const int16_t* in, double* out) {
    for (int i = 0; i < kFrame; ++i) {
      const double v = mem0_ + in[i];
      mem0_ = mem1_ + 2 * (-in[i] + kRadius * v);
      mem1_ = in[i] - kDen2 * v;
      out[i] = kRadius * v;
    }
  }

 private:
  static constexpr double kRadius = 0.982;
  static constexpr double kDen2 = kRadius * kRadius + 0.7 * (1 - kRadius) * (1 - kRadius);
  double mem0_ = 0, mem1_ = 0;
};

// speexdsp's canceller and, after it, its preprocessor for the residual echo (and noise, when
// noise suppression is on), with the double-talk detector on what the canceller gives.
class EchoCanceller {
 public:
  explicit EchoCanceller(bool suppressNoise)
      : echo_(speex_echo_state_init(kFrame, kSpeexTailSamples)),
        residual_(speex_preprocess_state_init(kFrame, kSampleRate)) {
    int rate = kSpeexNotchRate;
    speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    // Its residual echo suppression is part of its noise suppressor, which is therefore
    // always on; with noise suppression off it may take no noise. Where it finds speech it
    // takes none of what it holds for echo: the gate takes the far end's echo while the far end
    // talks alone, and while both talk the near end keeps more of its voice (0.7 dB lost at
    // most where both talk, against 1.1 dB at its default of 15 dB taken).
    int on = 1, off = 0, noiseDb = suppressNoise ? kNoiseSuppressDb : 0;
    int speechEchoDb = kSpeechEchoSuppressDb;
    speex_preprocess_ctl(residual_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(residual_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noiseDb);
    speex_preprocess_ctl(residual_, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(residual_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
    speex_preprocess_ctl(residual_, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE, &speechEchoDb);
  }
  ~EchoCanceller() {
    speex_preprocess_state_destroy(residual_);
    speex_echo_state_destroy(echo_);
  }
  EchoCanceller(const EchoCanceller&) = delete;
  EchoCanceller& operator=(const EchoCanceller&) = delete;

  void FarEndPlayed(const int16_t* samples) {
    if (queued_ == kFarEndQueue) {
      first_ = (first_ + 1) % kFarEndQueue;
      --queued_;
    }
    std::memcpy(farEnd_[(first_ + queued_) % kFarEndQueue].data(), samples,
                kBlock * sizeof(int16_t));
    ++queued_;
  }

  // Cancels the echo of the next far-end block from microphone (in place) and gates what is
  // left by whether the near end talks; what comes out is a block later than what goes in.
  void Cancel(int16_t* microphone) {
    int16_t* far = far_.data() + half_ * kBlock;
    if (queued_ > 0) {
      std::memcpy(far, farEnd_[first_].data(), kBlock * sizeof(int16_t));
      first_ = (first_ + 1) % kFarEndQueue;
      --queued_;
    } else {
      std::fill_n(far, kBlock, 0);
    }
    std::memcpy(microphone_.data() + half_ * kBlock, microphone, kBlock * sizeof(int16_t));
    if (++half_ == kBlocksPerFrame) {
      half_ = 0;
      CancelFrame();
    }
    std::memcpy(microphone, out_.data() + half_ * kBlock, kBlock * sizeof(int16_t));
  }

 private:
  // Cancels the frame of microphone_ and far_ into out_, judged and gated block by block.
  void CancelFrame() {
    speex_echo_cancellation(echo_, microphone_.data(), far_.data(), out_.data());
    std::array<double, kFrame> notched;
    notch_.Run(microphone_.data(), notched.data());
    std::array<int16_t, kFrame> estimate;
    for (int i = 0; i < kFrame; ++i) estimate[i] = Saturated(notched[i] - out_[i]);
    std::array<double, kBlocksPerFrame> nearTalks;
    for (int b = 0; b < kBlocksPerFrame; ++b) {
      const int at = b * kBlock;
      nearTalks[b] = detector_.NearTalks(far_.data() + at, out_.data() + at, estimate.data() + at);
    }
    speex_preprocess_run(residual_, out_.data());
    for (int b = 0; b < kBlocksPerFrame; ++b) {
      const double open = std::max(nearTalks[b], open_ * kRelease);
      for (int i = 0; i < kBlock; ++i) {
        const double o = open_ + (open - open_) * (i + 1) / kBlock;
        int16_t& sample = out_[b * kBlock + i];
        sample = Saturated((o + (1 - o) * kClosedGain) * sample);
      }
      open_ = open;
    }
  }

  SpeexEchoState* const echo_;
  SpeexPreprocessState* const residual_;
  std::array<std::array<int16_t, kBlock>, kFarEndQueue> farEnd_{};
  int first_ = 0, queued_ = 0;
  // The frame being gathered (half_ of its blocks so far), and the last one cancelled.
  std::array<int16_t, kFrame> microphone_{}, far_{}, out_{};
  int half_ = 0;
  SpeexNotch notch_;
  DoubleTalkDetector detector_;
  double open_ = 0;  // how far the gate was open at the end of the last block, 0 to 1
};

class VoiceProcessorImpl final : public VoiceProcessor {
 public:
  // canceller is null without echo cancellation; voice may be null: nothing to do after the
  // canceller.
  VoiceProcessorImpl(std::unique_ptr<EchoCanceller> canceller, Module voice)
      : canceller_(std::move(canceller)), voice_(std::move(voice)) {
    nearEnd_.sample_rate_hz_ = kSampleRate;
    nearEnd_.num_channels_ = 1;
    nearEnd_.samples_per_channel_ = kBlock;
  }

  void FarEndPlayed(const int16_t* samples) override {
    if (canceller_ != nullptr) canceller_->FarEndPlayed(samples);
  }

  void ProcessNearEnd(int16_t* samples) override {
    highPass_.Run(samples);
    if (canceller_ != nullptr) canceller_->Cancel(samples);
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

  const std::unique_ptr<EchoCanceller> canceller_;
  const Module voice_;
  HighPass highPass_;
  webrtc::AudioFrame nearEnd_;
};

}  // namespace

std::unique_ptr<VoiceProcessor> MakeVoiceProcessor(const VoiceProcessingOptions& options) {
  if (!options.Any()) return nullptr;
  std::unique_ptr<EchoCanceller> canceller;
  if (options.echoCancel) canceller = std::make_unique<EchoCanceller>(options.noiseSuppression);
  const bool suppressNoise = options.noiseSuppression && !options.echoCancel;
  Module voice;
  if (suppressNoise || options.autoGain) {
    voice = MakeModule();
    if (voice == nullptr) return nullptr;
    voice->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
    voice->noise_suppression()->Enable(suppressNoise);
    webrtc::GainControl* gain = voice->gain_control();
    gain->set_mode(webrtc::GainControl::kAdaptiveDigital);
    gain->set_target_level_dbfs(6);
    gain->set_compression_gain_db(9);
    gain->enable_limiter(true);
    gain->Enable(options.autoGain);
  }
  return std::make_unique<VoiceProcessorImpl>(std::move(canceller), std::move(voice));
}
