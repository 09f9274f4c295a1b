// The microphone's processing on realistic signals: the WebRTC processor the dialer uses beside
// speexdsp's echo canceller and preprocessor, on the same signals in the same run.
//
// Far-end speech (espeak-ng) plays into a room: a delay of 40 to 120 ms and a response that
// dies away over 150 to 300 ms. The microphone hears that echo, near-end speech (another voice)
// and stationary noise 10 dB below the near-end speech. The timeline:
//   0-2 s far end alone, the cancellers converge | 2-8 s far end alone: ERLE
//   8-12 s both talk: the near end's loss | 12-16 s near end alone | 16-20 s noise alone
// ERLE is measured on a run with the echo alone (nothing else in the microphone), over the
// far end's active 10 ms blocks; the noise reduction is the power ratio in the noise-only
// stretch. The near end's gain is the output projected on the clean near-end speech from 8 to
// 12 s. Two losses are printed: the whole loss in double talk, and the part of it that double
// talk causes: the double-talk gain against the gain of a run with the same near-end speech and
// noise but no far end, through the same processing. The second is the double-talk figure; the
// first also holds what the high-pass filter and the noise suppressor take from the near end's
// speech when it talks alone.
// Targets: ERLE at least 25 dB and ahead of speexdsp's, a near-end loss of at most 3 dB, the
// noise reduced by at least 10 dB, all under 1 % of one core.
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/voice_processing.h"
#include "tests/e2e/speech_signal.h"

namespace {

constexpr int kRate = 8000;
constexpr int kBlock = 80;
constexpr int kSeconds = 20;
constexpr int kSamples = kRate * kSeconds;
constexpr int kMaxLag = 256;

using Signal = std::vector<double>;

int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// speech placed at fromSecond, cut at toSecond, scaled to rmsTarget over its active part.
Signal Place(const std::vector<int16_t>& speech, int fromSecond, int toSecond, double rmsTarget) {
  Signal out(kSamples, 0.0);
  double sum = 0;
  int active = 0;
  for (int16_t s : speech) {
    if (std::abs(s) > 300) {
      sum += double(s) * s;
      ++active;
    }
  }
  const double gain = active > 0 ? rmsTarget / std::sqrt(sum / active) : 0;
  for (size_t i = 0; i < speech.size(); ++i) {
    const size_t at = size_t(fromSecond) * kRate + i;
    if (at >= size_t(toSecond) * kRate) break;
    out[at] = speech[i] * gain;
  }
  return out;
}

// A room: the direct echo after delayMs, then an exponentially decaying random tail that has
// fallen by 60 dB after decayMs.
Signal Room(int delayMs, int decayMs) {
  std::mt19937 random(5);
  std::normal_distribution<double> tap(0, 1);
  const int delay = delayMs * kRate / 1000;
  const int length = decayMs * kRate / 1000;
  Signal response(delay + length, 0.0);
  response[delay] = 0.5;
  for (int i = 1; i < length; ++i) {
    response[delay + i] = 0.12 * tap(random) * std::exp(-6.9 * i / length);
  }
  return response;
}

Signal Convolve(const Signal& x, const Signal& h) {
  Signal y(x.size(), 0.0);
  for (size_t k = 0; k < h.size(); ++k) {
    if (h[k] == 0) continue;
    for (size_t i = k; i < x.size(); ++i) y[i] += h[k] * x[i - k];
  }
  return y;
}

std::vector<int16_t> ToPcm(const Signal& x) {
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) out[i] = int16_t(std::clamp(x[i], -32767.0, 32767.0));
  return out;
}

double Power(const std::vector<int16_t>& x, int from, int to) {
  double sum = 1e-9;
  for (int i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return sum / (to - from);
}

class Canceller {
 public:
  virtual ~Canceller() = default;
  virtual void Block(const int16_t* far, int16_t* mic) = 0;
};

class WebRtc final : public Canceller {
 public:
  WebRtc() : processor_(MakeWebRtcVoiceProcessor({true, true, false})) {}
  void Block(const int16_t* far, int16_t* mic) override {
    processor_->FarEndPlayed(far);
    processor_->ProcessNearEnd(mic);
  }

 private:
  std::unique_ptr<VoiceProcessor> processor_;
};

class Speex final : public Canceller {
 public:
  Speex()
      : echo_(speex_echo_state_init(kBlock, kRate / 2)),
        pre_(speex_preprocess_state_init(kBlock, kRate)) {
    int rate = kRate;
    speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    int on = 1;
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
  }
  ~Speex() override {
    speex_echo_state_destroy(echo_);
    speex_preprocess_state_destroy(pre_);
  }
  void Block(const int16_t* far, int16_t* mic) override {
    int16_t out[kBlock];
    speex_echo_cancellation(echo_, mic, far, out);
    speex_preprocess_run(pre_, out);
    std::copy(out, out + kBlock, mic);
  }

 private:
  SpeexEchoState* echo_;
  SpeexPreprocessState* pre_;
};

// Runs the canceller over the signals; returns the output and the CPU time per block.
std::vector<int16_t> Run(Canceller& c, const std::vector<int16_t>& far,
                         const std::vector<int16_t>& mic, double& microsPerBlock) {
  std::vector<int16_t> out = mic;
  const int64_t start = ThreadCpuNs();
  for (int i = 0; i + kBlock <= kSamples; i += kBlock) c.Block(far.data() + i, out.data() + i);
  microsPerBlock = double(ThreadCpuNs() - start) / 1000.0 / (kSamples / kBlock);
  return out;
}

// The near-end speech's gain in the output from 8 to 12 s, at the lag the processing delays it
// by (the suppressors' overlapping windows).
double NearEndGain(const std::vector<int16_t>& processed, const Signal& nearEnd) {
  double best = 0;
  for (int lag = 0; lag <= kMaxLag; ++lag) {
    double cross = 0, self = 0;
    for (int i = 8 * kRate; i < 12 * kRate; ++i) {
      cross += processed[i + lag] * nearEnd[i];
      self += nearEnd[i] * nearEnd[i];
    }
    best = std::max(best, cross / self);
  }
  return best;
}

double LossDb(double gain) {
  return -20 * std::log10(std::max(gain, 1e-6));
}

struct Figures {
  double erle = 0, nearLossDb = 0, doubleTalkLossDb = 0, noiseReductionDb = 0, microsPerBlock = 0;
};

Figures Measure(const std::function<std::unique_ptr<Canceller>()>& make, const Signal& farEnd,
                const Signal& echo, const Signal& nearEnd, const Signal& noise) {
  Figures f;
  const std::vector<int16_t> far = ToPcm(farEnd);
  // ERLE: the echo alone, over the far end's active blocks from 2 s to 8 s.
  const std::vector<int16_t> echoOnly = ToPcm(echo);
  double unused = 0;
  const std::vector<int16_t> cancelled = Run(*make(), far, echoOnly, unused);
  double in = 0, out = 0;
  for (int i = 2 * kRate; i < 8 * kRate; i += kBlock) {
    if (Power(echoOnly, i, i + kBlock) < 1e4) continue;
    in += Power(echoOnly, i, i + kBlock);
    out += Power(cancelled, i, i + kBlock);
  }
  f.erle = 10 * std::log10(in / std::max(out, 1e-9));

  Signal mixed(kSamples);
  for (int i = 0; i < kSamples; ++i) mixed[i] = echo[i] + nearEnd[i] + noise[i];
  const std::vector<int16_t> mic = ToPcm(mixed);
  const std::vector<int16_t> processed = Run(*make(), far, mic, f.microsPerBlock);
  const double doubleTalkGain = NearEndGain(processed, nearEnd);
  f.nearLossDb = LossDb(doubleTalkGain);

  Signal alone(kSamples);
  for (int i = 0; i < kSamples; ++i) alone[i] = nearEnd[i] + noise[i];
  const std::vector<int16_t> silentFar(kSamples, 0);
  const std::vector<int16_t> aloneProcessed = Run(*make(), silentFar, ToPcm(alone), unused);
  f.doubleTalkLossDb = f.nearLossDb - LossDb(NearEndGain(aloneProcessed, nearEnd));
  f.noiseReductionDb =
      10 * std::log10(Power(mic, 17 * kRate, kSamples) / Power(processed, 17 * kRate, kSamples));
  return f;
}

}  // namespace

int main() {
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                        ("corvane-voice-quality-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  const auto farWav = scratch / "far.wav";
  const auto nearWav = scratch / "near.wav";
  if (!MakeSpeechWav(scratch, farWav,
                     "The quick brown fox jumps over the lazy dog. Five boxing wizards jump "
                     "quickly. How vexingly quick daft zebras jump. Pack my box with five dozen "
                     "liquor jugs.",
                     0) ||
      !MakeSpeechWav(scratch, nearWav,
                     "Hello, can you hear me well? I am calling about the invoice for March. "
                     "Please call me back tomorrow morning at nine.",
                     0)) {
    std::printf("bench_voice_quality: espeak-ng and sox are needed\n");
    return 0;
  }
  const auto farSpeech = ReadPcm16Wav(farWav);
  const auto nearSpeech = ReadPcm16Wav(nearWav);
  std::filesystem::remove_all(scratch);
  if (!farSpeech || !nearSpeech) return 1;

  const double speechRms = 3000;
  const Signal farEnd = Place(*farSpeech, 0, 12, speechRms);
  const Signal nearEnd = Place(*nearSpeech, 8, 16, speechRms * 0.7);
  std::mt19937 random(9);
  std::normal_distribution<double> gauss(0, speechRms * 0.7 / std::sqrt(10.0));
  Signal noise(kSamples);
  for (double& n : noise) n = gauss(random);

  std::printf(
      "voice processing on 8 kHz, 10 ms blocks (targets: ERLE >= 25 dB and ahead of "
      "speexdsp, near-end loss in double talk <= 3 dB, noise reduction >= 10 dB, CPU < 1 %% of "
      "a core)\n"
      "near loss: all the near end loses in double talk; of it double talk: beyond what it "
      "loses talking alone in the same noise\n");
  std::printf("%-6s %-6s %-8s %9s %14s %19s %17s %15s\n", "delay", "decay", "engine", "ERLE dB",
              "near loss dB", "of it double talk", "noise reduced dB", "CPU us/block");
  struct Room {
    int delayMs, decayMs;
  };
  for (const Room r : {Room{40, 150}, Room{80, 220}, Room{120, 300}}) {
    const Signal echo = Convolve(farEnd, ::Room(r.delayMs, r.decayMs));
    const Figures webrtc =
        Measure([] { return std::make_unique<WebRtc>(); }, farEnd, echo, nearEnd, noise);
    const Figures speex =
        Measure([] { return std::make_unique<Speex>(); }, farEnd, echo, nearEnd, noise);
    for (const auto& [name, f] : {std::pair{"webrtc", webrtc}, std::pair{"speexdsp", speex}}) {
      std::printf("%-6d %-6d %-8s %9.1f %14.1f %19.1f %17.1f %9.1f (%.2f %%)\n", r.delayMs,
                  r.decayMs, name, f.erle, f.nearLossDb, f.doubleTalkLossDb, f.noiseReductionDb,
                  f.microsPerBlock, f.microsPerBlock / 100.0);
    }
  }
  return 0;
}
