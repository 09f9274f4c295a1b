// The microphone's processing on spoken signals through rooms: the dialer's processor beside
// speexdsp's echo canceller and preprocessor at its best tail, on the same signals in one run.
//
// Two signal sets, each through three rooms and at three echo levels (0, -6 and -12 dB against
// the near end's speech), with stationary noise 10 dB below the near end's speech:
//  - "own": espeak-ng's default voice on both sides, white noise, rooms of a direct echo after
//    40 to 120 ms and a random tail dying away over 150 to 300 ms; the far end talks from 0 to
//    12 s, the near end from 8 to 16 s, noise alone from 17 s;
//  - "other": two other espeak-ng voices and other texts, low-passed noise, rooms of a bulk
//    delay of 20 to 70 ms, a direct path, six early reflections and a low-passed tail dying
//    away over 80 to 300 ms, through a loudspeaker without the lows; the far end talks in two
//    turns (0-7 s, 9.5-15 s), the near end in two (4.5-8 s, 12-16.5 s), so that both talk
//    twice with the far end alone between; noise alone from 17.5 s.
// Each 10 ms block is classed by the clean signals: a side talks in a block whose level is
// within 20 dB of that side's speech level (the far end by its echo in the microphone).
// Figures, per room and level:
//  - ERLE: the echo's power over the output's (taken as late as the processing delays the
//    near end's voice), over the blocks after 2 s where the far end talks alone, on a run with
//    the echo alone in the microphone; "in talk": the same blocks
//    on a run with the near end's speech around them (no noise), which holds what is left of
//    the echo in the near end's pauses while both talk;
//  - near-end loss over the blocks where both talk: the output projected on the clean near-end
//    speech (at the lag the processing delays it by), against the same projection of a run
//    with the same near end and noise but a silent far end ("vs alone": what double talk
//    costs), and against the clean speech ("vs clean": with what the processing takes of the
//    near end talking alone);
//  - noise reduction: the microphone's power over the output's (as late) in the stretch of
//    noise alone, with automatic gain off and on;
//  - CPU per 10 ms block with everything on, on this thread.
// speexdsp is run with tails of 100 to 500 ms; its row shows the tail with the best ERLE.
// Targets: ERLE at least 25 dB, near-end loss vs alone at most 3 dB, noise reduced by at least
// 10 dB with gain on and off, under 1 % of one core; ERLE and loss at least as good as
// speexdsp's.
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
#include <optional>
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
constexpr int kBlocks = kSamples / kBlock;
constexpr int kMaxLag = 512;
constexpr double kFarRms = 3000;
constexpr double kNearRms = 2100;

using Signal = std::vector<double>;
using Pcm = std::vector<int16_t>;

int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The RMS of speech over its samples louder than a whisper.
double ActiveRms(const Pcm& speech) {
  double sum = 0;
  int active = 0;
  for (int16_t s : speech) {
    if (std::abs(s) > 300) {
      sum += double(s) * s;
      ++active;
    }
  }
  return active > 0 ? std::sqrt(sum / active) : 0;
}

// Adds speech into out from fromSecond, cut at toSecond, scaled to rmsTarget over its active
// part.
void Place(Signal& out, const Pcm& speech, double fromSecond, double toSecond, double rmsTarget) {
  const double rms = ActiveRms(speech);
  const double gain = rms > 0 ? rmsTarget / rms : 0;
  const size_t from = size_t(fromSecond * kRate), to = size_t(toSecond * kRate);
  for (size_t i = 0; i < speech.size() && from + i < std::min<size_t>(to, kSamples); ++i) {
    out[from + i] += speech[i] * gain;
  }
}

// The first set's rooms: the direct echo after delayMs, then an exponentially decaying random
// tail that has fallen by 60 dB after decayMs.
Signal PlainRoom(int delayMs, int decayMs) {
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

// The second set's rooms: a bulk delay (the devices' buffers), the direct path, six early
// reflections within 25 ms and a diffuse tail, low-passed, that has fallen by 60 dB after
// tailMs; the loudspeaker takes the lows below about 200 Hz.
Signal ReflectingRoom(int bulkDelayMs, int tailMs, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0, 1);
  std::uniform_int_distribution<int> early(16, 200);
  const int delay = bulkDelayMs * kRate / 1000;
  const int length = tailMs * kRate / 1000;
  Signal room(delay + length, 0.0);
  room[delay] = 1.0;
  for (int r = 0; r < 6; ++r) {
    const int at = early(random);
    room[delay + at] += (r % 2 == 0 ? 0.6 : -0.5) * std::exp(-3.0 * at / length);
  }
  double lowPassed = 0;
  for (int i = 40; i < length; ++i) {
    lowPassed = 0.6 * lowPassed + 0.4 * gauss(random);
    room[delay + i] += 0.35 * lowPassed * std::exp(-6.9 * i / length);
  }
  Signal response(room.size(), 0.0);
  double previousIn = 0, previousOut = 0;
  for (size_t i = 0; i < room.size(); ++i) {
    previousOut = 0.85 * previousOut + room[i] - previousIn;
    previousIn = room[i];
    response[i] = previousOut;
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

Signal Scaled(const Signal& x, double factor) {
  Signal y(x);
  for (double& v : y) v *= factor;
  return y;
}

Signal Sum(std::initializer_list<const Signal*> parts) {
  Signal y(kSamples, 0.0);
  for (const Signal* p : parts) {
    for (int i = 0; i < kSamples; ++i) y[i] += (*p)[i];
  }
  return y;
}

Pcm ToPcm(const Signal& x) {
  Pcm out(x.size());
  for (size_t i = 0; i < x.size(); ++i) out[i] = int16_t(std::clamp(x[i], -32767.0, 32767.0));
  return out;
}

double BlockPower(const Signal& x, int block) {
  double sum = 0;
  for (int i = block * kBlock; i < (block + 1) * kBlock; ++i) sum += x[i] * x[i];
  return sum / kBlock;
}

double BlockPower(const Pcm& x, int block) {
  double sum = 0;
  for (int i = block * kBlock; i < (block + 1) * kBlock; ++i) sum += double(x[i]) * x[i];
  return sum / kBlock;
}

// Which blocks a side talks in: within 20 dB of its speech level.
std::vector<bool> Talking(const Signal& x, double speechRms) {
  std::vector<bool> talking(kBlocks);
  for (int b = 0; b < kBlocks; ++b) talking[b] = BlockPower(x, b) > speechRms * speechRms / 100;
  return talking;
}

struct Gain {
  double gain = 0;
  int lag = 0;  // samples
};

// The gain of clean in processed over the blocks marked, at the lag the processing delays it
// by.
Gain GainOver(const Pcm& processed, const Signal& clean, const std::vector<bool>& blocks) {
  double self = 0;
  for (int b = 0; b < kBlocks; ++b) {
    if (blocks[b]) self += BlockPower(clean, b);
  }
  Gain best;
  if (self == 0) return best;
  for (int lag = 0; lag <= kMaxLag; ++lag) {
    double cross = 0;
    for (int b = 0; b < kBlocks; ++b) {
      if (!blocks[b]) continue;
      for (int i = b * kBlock; i < (b + 1) * kBlock && i + lag < kSamples; ++i) {
        cross += processed[i + lag] * clean[i];
      }
    }
    if (cross / kBlock / self > best.gain) best = {cross / kBlock / self, lag};
  }
  return best;
}

// The power of what the processing made of block, lag samples later.
double OutputPower(const Pcm& processed, int block, int lag) {
  double sum = 0;
  for (int i = block * kBlock + lag; i < (block + 1) * kBlock + lag && i < kSamples; ++i) {
    sum += double(processed[i]) * processed[i];
  }
  return sum / kBlock;
}

double LossDb(double gain) {
  return -20 * std::log10(std::max(gain, 1e-6));
}

class Processing {
 public:
  virtual ~Processing() = default;
  virtual void Block(const int16_t* far, int16_t* mic) = 0;
};

// The dialer's own processor, as the sound card runs it.
class Ours final : public Processing {
 public:
  explicit Ours(bool autoGain) : processor_(MakeVoiceProcessor({true, true, autoGain})) {}
  void Block(const int16_t* far, int16_t* mic) override {
    processor_->FarEndPlayed(far);
    processor_->ProcessNearEnd(mic);
  }

 private:
  std::unique_ptr<VoiceProcessor> processor_;
};

// speexdsp's canceller with the preprocessor after it: noise suppression, the residual echo's
// suppression and, with gain on, its automatic gain.
class Speex final : public Processing {
 public:
  Speex(int tailMs, bool autoGain)
      : echo_(speex_echo_state_init(kBlock, tailMs * kRate / 1000)),
        pre_(speex_preprocess_state_init(kBlock, kRate)) {
    int rate = kRate;
    speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    int on = 1;
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    int gain = autoGain ? 1 : 0;
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_AGC, &gain);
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

using MakeProcessing = std::function<std::unique_ptr<Processing>(bool autoGain)>;

Pcm Run(Processing& p, const Pcm& far, const Pcm& mic, double* microsPerBlock = nullptr) {
  Pcm out = mic;
  const int64_t start = ThreadCpuNs();
  for (int i = 0; i + kBlock <= kSamples; i += kBlock) p.Block(far.data() + i, out.data() + i);
  if (microsPerBlock != nullptr) *microsPerBlock = double(ThreadCpuNs() - start) / 1000.0 / kBlocks;
  return out;
}

// One room at one echo level: what is played, what the microphone hears of each source, and
// which blocks count for what.
struct Scene {
  Signal far, echo, near, noise;
  double echoRms = 0;
  int noiseAloneFrom = 0;  // first block of noise alone
};

struct Figures {
  double erle = 0, erleInTalk = 0, lossVsAloneDb = 0, lossVsCleanDb = 0, noiseOffDb = 0,
         noiseOnDb = 0, microsPerBlock = 0;
};

Figures Measure(const MakeProcessing& make, const Scene& s) {
  Figures f;
  const Pcm far = ToPcm(s.far);
  const std::vector<bool> farTalks = Talking(s.echo, s.echoRms);
  const std::vector<bool> nearTalks = Talking(s.near, kNearRms);
  std::vector<bool> farAlone(kBlocks), bothTalk(kBlocks);
  for (int b = 0; b < kBlocks; ++b) {
    farAlone[b] = b >= 2 * kRate / kBlock && farTalks[b] && !nearTalks[b];
    bothTalk[b] = farTalks[b] && nearTalks[b];
  }

  const Pcm mic = ToPcm(Sum({&s.echo, &s.near, &s.noise}));
  const Pcm mixedOff = Run(*make(false), far, mic);
  const Pcm alone = Run(*make(false), Pcm(kSamples, 0), ToPcm(Sum({&s.near, &s.noise})));
  const Gain both = GainOver(mixedOff, s.near, bothTalk);
  f.lossVsCleanDb = LossDb(both.gain);
  f.lossVsAloneDb = f.lossVsCleanDb - LossDb(GainOver(alone, s.near, bothTalk).gain);
  // How much later the processing's output comes, by the near end talking alone.
  const int lag = GainOver(alone, s.near, nearTalks).lag;

  // ERLE on the echo alone, over the blocks where the far end talks alone in the scene.
  auto erle = [&](const Pcm& processed) {
    double in = 0, out = 0;
    for (int b = 0; b < kBlocks; ++b) {
      if (!farAlone[b]) continue;
      in += BlockPower(s.echo, b);
      out += OutputPower(processed, b, lag);
    }
    return 10 * std::log10(in / std::max(out, 1e-9));
  };
  f.erle = erle(Run(*make(false), far, ToPcm(s.echo)));
  // The same blocks with the near end talking around them (cut to the blocks it talks in, so
  // that its quietest sounds do not count as echo): what is left of the echo in its pauses.
  Signal gatedNear = s.near;
  for (int b = 0; b < kBlocks; ++b) {
    if (!nearTalks[b]) std::fill_n(gatedNear.begin() + b * kBlock, kBlock, 0.0);
  }
  f.erleInTalk = erle(Run(*make(false), far, ToPcm(Sum({&s.echo, &gatedNear}))));

  const Pcm mixedOn = Run(*make(true), far, mic, &f.microsPerBlock);
  double noiseIn = 0, noiseOff = 0, noiseOn = 0;
  for (int b = s.noiseAloneFrom; b < kBlocks; ++b) {
    noiseIn += BlockPower(mic, b);
    noiseOff += OutputPower(mixedOff, b, lag);
    noiseOn += OutputPower(mixedOn, b, lag);
  }
  f.noiseOffDb = 10 * std::log10(noiseIn / std::max(noiseOff, 1e-9));
  f.noiseOnDb = 10 * std::log10(noiseIn / std::max(noiseOn, 1e-9));
  return f;
}

struct Room {
  std::string name;
  Signal response;
};

struct SignalSet {
  std::string name;
  Signal far, near, noise;
  std::vector<Room> rooms;
  double noiseAloneFromSecond = 0;
};

// Noise 10 dB below the near end's speech: white, or coloured by a one-pole low-pass.
Signal Noise(unsigned seed, double lowPass) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0, 1);
  Signal noise(kSamples);
  double state = 0;
  for (double& n : noise) {
    state = lowPass * state + gauss(random);
    n = state;
  }
  double power = 0;
  for (double n : noise) power += n * n;
  return Scaled(noise, kNearRms / std::sqrt(10.0) / std::sqrt(power / kSamples));
}

struct Utterance {
  const char* voice;
  const char* text;
};

std::optional<Pcm> Speak(const std::filesystem::path& scratch, const Utterance& u, int index) {
  const auto wav = scratch / ("speech-" + std::to_string(index) + ".wav");
  if (!MakeSpeechWav(scratch, wav, u.text, 0, u.voice)) return std::nullopt;
  return ReadPcm16Wav(wav);
}

std::optional<std::vector<SignalSet>> MakeSignalSets(const std::filesystem::path& scratch) {
  const Utterance utterances[] = {
      {"",
       "The quick brown fox jumps over the lazy dog. Five boxing wizards jump quickly. How "
       "vexingly quick daft zebras jump. Pack my box with five dozen liquor jugs."},
      {"",
       "Hello, can you hear me well? I am calling about the invoice for March. Please call "
       "me back tomorrow morning at nine."},
      {"en-us+f3",
       "Our office opens at eight thirty, and the parcel should arrive before noon "
       "on Thursday."},
      {"en-us+f3", "If the line is bad, we can try again later this afternoon."},
      {"en-gb-scotland+m3", "Yes, I have the number here, it is four one seven."},
      {"en-gb-scotland+m3", "Could you spell the street name for me, please?"},
  };
  std::vector<Pcm> speech;
  for (const Utterance& u : utterances) {
    std::optional<Pcm> pcm = Speak(scratch, u, int(speech.size()));
    if (!pcm) return std::nullopt;
    speech.push_back(std::move(*pcm));
  }
  std::vector<SignalSet> sets(2);
  SignalSet& own = sets[0];
  own.name = "own";
  own.far = own.near = Signal(kSamples, 0.0);
  Place(own.far, speech[0], 0, 12, kFarRms);
  Place(own.near, speech[1], 8, 16, kNearRms);
  own.noise = Noise(9, 0);
  own.noiseAloneFromSecond = 17;
  for (const auto& [delay, decay] : {std::pair{40, 150}, {80, 220}, {120, 300}}) {
    own.rooms.push_back(
        {std::to_string(delay) + "/" + std::to_string(decay), PlainRoom(delay, decay)});
  }
  SignalSet& other = sets[1];
  other.name = "other";
  other.far = other.near = Signal(kSamples, 0.0);
  Place(other.far, speech[2], 0, 7, kFarRms);
  Place(other.far, speech[3], 9.5, 15, kFarRms);
  Place(other.near, speech[4], 4.5, 8, kNearRms);
  Place(other.near, speech[5], 12, 16.5, kNearRms);
  other.noise = Noise(13, 0.7);
  other.noiseAloneFromSecond = 17.5;
  unsigned seed = 21;
  for (const auto& [delay, tail] : {std::pair{20, 80}, {40, 180}, {70, 300}}) {
    other.rooms.push_back(
        {std::to_string(delay) + "+" + std::to_string(tail), ReflectingRoom(delay, tail, seed++)});
  }
  return sets;
}

// The scene of a room at echoDb against the near end's speech level.
Scene MakeScene(const SignalSet& set, const Room& room, double echoDb) {
  Scene s;
  s.far = set.far;
  s.near = set.near;
  s.noise = set.noise;
  const Signal raw = Convolve(set.far, room.response);
  double power = 0;
  int active = 0;
  const std::vector<bool> talks = Talking(set.far, kFarRms);
  for (int b = 0; b < kBlocks; ++b) {
    if (!talks[b]) continue;
    power += BlockPower(raw, b);
    ++active;
  }
  s.echoRms = kNearRms * std::pow(10, echoDb / 20);
  s.echo = Scaled(raw, s.echoRms / std::sqrt(power / std::max(active, 1)));
  s.noiseAloneFrom = int(set.noiseAloneFromSecond * kRate) / kBlock;
  return s;
}

void PrintRow(const char* set, const std::string& room, int echoDb, const std::string& engine,
              const Figures& f) {
  std::printf("%-6s %-7s %5d  %-13s %6.1f %7.1f %9.1f %9.1f %8.1f %8.1f %8.1f (%.2f %%)\n", set,
              room.c_str(), echoDb, engine.c_str(), f.erle, f.erleInTalk, f.lossVsAloneDb,
              f.lossVsCleanDb, f.noiseOffDb, f.noiseOnDb, f.microsPerBlock,
              f.microsPerBlock / 100.0);
}

// The lowest and highest of each figure over the rooms and levels, and the median CPU (one
// run's CPU time swings with what else the machine runs).
struct Ranges {
  Figures low, high;
  std::vector<double> micros;
  void Add(const Figures& f) {
    if (micros.empty()) low = high = f;
    micros.push_back(f.microsPerBlock);
    auto both = [](double& lo, double& hi, double v) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    };
    both(low.erle, high.erle, f.erle);
    both(low.erleInTalk, high.erleInTalk, f.erleInTalk);
    both(low.lossVsAloneDb, high.lossVsAloneDb, f.lossVsAloneDb);
    both(low.lossVsCleanDb, high.lossVsCleanDb, f.lossVsCleanDb);
    both(low.noiseOffDb, high.noiseOffDb, f.noiseOffDb);
    both(low.noiseOnDb, high.noiseOnDb, f.noiseOnDb);
    both(low.microsPerBlock, high.microsPerBlock, f.microsPerBlock);
  }
  void Print(const char* engine) {
    std::sort(micros.begin(), micros.end());
    std::printf(
        "%s: ERLE %.1f-%.1f dB (in talk %.1f-%.1f), loss vs alone %.1f-%.1f dB, vs clean "
        "%.1f-%.1f dB, noise reduced %.1f-%.1f dB (gain off) and %.1f-%.1f dB (gain on), "
        "%.2f %% of a core (median; %.2f-%.2f)\n",
        engine, low.erle, high.erle, low.erleInTalk, high.erleInTalk, low.lossVsAloneDb,
        high.lossVsAloneDb, low.lossVsCleanDb, high.lossVsCleanDb, low.noiseOffDb, high.noiseOffDb,
        low.noiseOnDb, high.noiseOnDb, micros[micros.size() / 2] / 100.0,
        low.microsPerBlock / 100.0, high.microsPerBlock / 100.0);
  }
};

}  // namespace

int main() {
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                        ("corvane-voice-quality-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  const std::optional<std::vector<SignalSet>> sets = MakeSignalSets(scratch);
  std::filesystem::remove_all(scratch);
  if (!sets) {
    std::printf("bench_voice_quality: espeak-ng and sox are needed\n");
    return 0;
  }

  std::printf(
      "voice processing at 8 kHz on 10 ms blocks; targets: ERLE >= 25 dB after 2 s, near-end "
      "loss vs alone <= 3 dB over the blocks where both talk, noise reduced >= 10 dB with gain "
      "off and on, CPU < 1 %% of a core; ERLE and loss at least as good as speexdsp's\n");
  std::printf("%-6s %-7s %5s  %-13s %6s %7s %9s %9s %8s %8s %8s\n", "set", "room", "echo", "engine",
              "ERLE", "ERLE", "loss vs", "loss vs", "noise", "noise", "CPU");
  std::printf("%-6s %-7s %5s  %-13s %6s %7s %9s %9s %8s %8s %8s\n", "", "ms", "dB", "", "dB",
              "talk dB", "alone dB", "clean dB", "off dB", "on dB", "us/block");
  Ranges ours, speex;
  int erleBehind = 0, lossBehind = 0;
  for (const SignalSet& set : *sets) {
    for (const Room& room : set.rooms) {
      for (const int echoDb : {0, -6, -12}) {
        const Scene scene = MakeScene(set, room, echoDb);
        const Figures mine = Measure([](bool gain) { return std::make_unique<Ours>(gain); }, scene);
        Figures best;
        int bestTail = 0;
        for (int tail = 100; tail <= 500; tail += 100) {
          const Figures f =
              Measure([tail](bool gain) { return std::make_unique<Speex>(tail, gain); }, scene);
          if (bestTail == 0 || f.erle > best.erle) {
            best = f;
            bestTail = tail;
          }
        }
        PrintRow(set.name.c_str(), room.name, echoDb, "ours", mine);
        PrintRow(set.name.c_str(), room.name, echoDb, "speex " + std::to_string(bestTail) + " ms",
                 best);
        ours.Add(mine);
        speex.Add(best);
        erleBehind += mine.erle < best.erle;
        lossBehind += mine.lossVsAloneDb > best.lossVsAloneDb;
      }
    }
  }
  ours.Print("ours");
  speex.Print("speexdsp");
  std::printf("ours behind speexdsp at its best tail: ERLE in %d, loss vs alone in %d of 18\n",
              erleBehind, lossBehind);
  return 0;
}
