// Nanoseconds per 10 ms frame for G.729 Annex A encoding and decoding, through the adapter and
// through bare calls into bcg729, in one run; ends with the adapter's cost relative to the core.
#include <benchmark/benchmark.h>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "audio/g729a.h"

namespace {

// The benchmark loops wrap their frame index at this count, so they stay inside the prepared
// signal however many iterations the library runs.
constexpr int kFrames = 200;

// Two seconds of a voiced, speech-like signal, so both directions take their usual paths.
const std::vector<int16_t>& Speech() {
  static const std::vector<int16_t> speech = [] {
    std::vector<int16_t> samples(kFrames * kPcmFrameSamples);
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const double t = i / 8000.0;
      // The phase is summed step by step because the pitch glides between 100 and 220 Hz;
      // computing it afresh from t and the current pitch would distort the glide.
      phase += 2 * M_PI * (160 + 60 * std::sin(2 * M_PI * 0.7 * t)) / 8000.0;
      double value = 0;
      for (int h = 1; h <= 6; ++h) value += std::sin(h * phase) / h;
      // Six harmonics sum to at most 1 + 1/2 + ... + 1/6 = 2.45, so a sample stays within 6000 *
      // 2.45 = 14700 and fits 16 bits. The envelope falls to zero every 0.2 s, like syllables.
      samples[i] = static_cast<int16_t>(6000 * std::fabs(std::sin(2 * M_PI * 2.5 * t)) * value);
    }
    return samples;
  }();
  return speech;
}

const std::vector<uint8_t>& Coded() {
  static const std::vector<uint8_t> coded = [] {
    std::vector<uint8_t> frames(kFrames * kCodedFrameBytes);
    // One encoder codes all frames in order, since G.729 carries state from frame to frame. Both
    // decoding benchmarks then read this same stream.
    G729aEncoder* encoder = G729aCreateEncoder();
    for (int f = 0; f < kFrames; ++f) {
      G729aEncode(encoder, Speech().data() + f * kPcmFrameSamples,
                  frames.data() + f * kCodedFrameBytes);
    }
    G729aReleaseEncoder(encoder);
    return frames;
  }();
  return coded;
}

void EncodeAdapter(benchmark::State& state) {
  G729aEncoder* encoder = G729aCreateEncoder();
  uint8_t out[kCodedFrameBytes];
  int f = 0;
  for (auto _ : state) {
    G729aEncode(encoder, Speech().data() + f * kPcmFrameSamples, out);
    benchmark::DoNotOptimize(out);
    f = (f + 1) % kFrames;
  }
  G729aReleaseEncoder(encoder);
}

void EncodeBare(benchmark::State& state) {
  // The 0 leaves voice activity detection off, so quiet frames are coded as full speech frames
  // too.
  bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(0);
  uint8_t out[kCodedFrameBytes];
  uint8_t length = 0;
  int f = 0;
  for (auto _ : state) {
    bcg729Encoder(encoder, Speech().data() + f * kPcmFrameSamples, out, &length);
    benchmark::DoNotOptimize(out);
    f = (f + 1) % kFrames;
  }
  closeBcg729EncoderChannel(encoder);
}

void DecodeAdapter(benchmark::State& state) {
  G729aDecoder* decoder = G729aCreateDecoder();
  int16_t out[kPcmFrameSamples];
  int f = 0;
  for (auto _ : state) {
    G729aDecode(decoder, Coded().data() + f * kCodedFrameBytes, out);
    benchmark::DoNotOptimize(out);
    f = (f + 1) % kFrames;
  }
  G729aReleaseDecoder(decoder);
}

void DecodeBare(benchmark::State& state) {
  bcg729DecoderChannelContextStruct* decoder = initBcg729DecoderChannel();
  int16_t out[kPcmFrameSamples];
  int f = 0;
  for (auto _ : state) {
    // The three zeros mark the frame as not erased, not a silence description and not an RFC 3389
    // payload.
    bcg729Decoder(decoder, Coded().data() + f * kCodedFrameBytes, kCodedFrameBytes, 0, 0, 0, out);
    benchmark::DoNotOptimize(out);
    f = (f + 1) % kFrames;
  }
  closeBcg729DecoderChannel(decoder);
}

// The reporter needs the repetitions: without them the library computes no median and PrintRatio
// has nothing to print.
BENCHMARK(EncodeBare)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(EncodeAdapter)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(DecodeBare)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(DecodeAdapter)->Repetitions(5)->ReportAggregatesOnly(true);

// The console report, keeping each benchmark's median time per frame for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median")
        medianNs_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio(const char* what, const std::string& adapter, const std::string& bare) {
    // A benchmark filter can leave out either side; the line is then skipped, before operator[]
    // could insert a zero.
    if (medianNs_.count(adapter) == 0 || medianNs_.count(bare) == 0) return;
    // Medians of 5100 and 5000 ns give a ratio of 1.020, the adapter costing 2 % more.
    std::printf("%s: adapter %.0f ns/frame, bare bcg729 %.0f ns/frame, ratio %.3f\n", what,
                medianNs_[adapter], medianNs_[bare], medianNs_[adapter] / medianNs_[bare]);
  }

 private:
  std::map<std::string, double> medianNs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The medians exist only once the run above has finished.
  reporter.PrintRatio("encode", "EncodeAdapter", "EncodeBare");
  reporter.PrintRatio("decode", "DecodeAdapter", "DecodeBare");
  benchmark::Shutdown();
  return 0;
}
