// A 30-minute echo call against a lab whose relay runs 300 ppm fast, and one 300 ppm slow, on
// a virtual clock: the minutes pass as fast as the machine can count them.
//
// The pieces are the dialer's and the lab's own: the voice is coded with the G.729 Annex A
// encoder, echoed through the lab's skew (SkewServerMediaFrame) with a per-chunk jitter of up
// to 40 ms, merged into the engine's playback queue (VoiceQueues), taken by a playback pass that
// keeps the worker's rules (at most 20 frames into one of four 200 ms blocks, one frame fewer
// read while a repeat is due, PlayoutClock and CorrectBlock), decoded and played by a speaker
// that takes 8 samples every millisecond. The real-time threads are not in it: their clocks are
// the wall's, so a run of theirs would take its full 30 minutes.
// It prints the backlog (playback queue and speaker) over time, the frames dropped and
// repeated, and the drift the clock measured. Target: the backlog at the end within 20 ms of
// the call's start.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <random>
#include <vector>

#include "audio/g729a.h"
#include "audio/playout_clock.h"
#include "audio/voice_queues.h"
#include "foundation/fixed_buffer.h"
#include "lab/lab_media.h"

namespace {

constexpr int kMinutes = 30;
constexpr int kBundleMs = 200;
constexpr int kFramesPerBundle = 20;
constexpr int kNetworkMs = 20;
constexpr int kJitterMs = 40;
constexpr int kBlocks = 4;
constexpr int kBlockSamples = 1600;

// Speech-like voice with pauses, coded: what the dialer's microphone sends, over and over.
std::vector<uint8_t> CodedVoice() {
  std::vector<int16_t> pcm(8000 * 6);
  double phase = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    const double t = double(i) / 8000;
    phase += 2 * M_PI * (150 + 50 * std::sin(2 * M_PI * 0.5 * t)) / 8000;
    const double envelope = std::max(0.0, std::sin(2 * M_PI * 1.5 * t));
    pcm[i] = int16_t(8000 * envelope * (std::sin(phase) + 0.5 * std::sin(2 * phase)));
  }
  std::vector<uint8_t> coded(pcm.size() / 80 * 10);
  G729aEncoder* encoder = G729aCreateEncoder();
  for (size_t f = 0; f < pcm.size() / 80; ++f) G729aEncode(encoder, &pcm[f * 80], &coded[f * 10]);
  G729aReleaseEncoder(encoder);
  return coded;
}

struct Outcome {
  PlayoutReport report;
  std::vector<int> floorsMs;  // the backlog's lowest value in each 3-minute stretch
  int startFloorMs = 0;       // over the call's second minute, once the start has settled
  int endFloorMs = 0;         // over its last minute
  int starvedMs = 0;          // silence the speaker played for want of voice, start included
};

Outcome Call(int ppm) {
  const std::vector<uint8_t> voice = CodedVoice();
  VoiceQueues queues;
  PlayoutClock clock;
  G729aDecoder* decoder = G729aCreateDecoder();
  std::mt19937 random(17);
  std::uniform_int_distribution<int> jitter(0, kJitterMs);
  int64_t skewCredit = 0;
  size_t voicePos = 0;

  struct InFlight {
    int64_t dueMs;
    FixedBuffer payload;
  };
  std::deque<InFlight> network;
  int64_t lastDue = 0;
  std::vector<std::vector<int16_t>> blocks;  // written to the speaker, oldest first
  size_t playingOffset = 0;
  int64_t nextIdleLook = 0;
  bool voiceSeen = false;
  int64_t silence = 0;  // samples the speaker played for want of a block
  Outcome outcome;
  int stretchFloor = 1 << 30, startFloor = 1 << 30, endFloor = 1 << 30;

  const int64_t endMs = int64_t{kMinutes} * 60000;
  for (int64_t ms = 0; ms < endMs; ++ms) {
    // The dialer sends a bundle every 200 ms; the lab echoes it through its skewed relay.
    if (ms % kBundleMs == 0) {
      FixedBuffer frames;
      for (int f = 0; f < kFramesPerBundle; ++f) {
        frames.Append(voice.data() + voicePos, 10);
        voicePos = (voicePos + 10) % voice.size();
      }
      const FixedBuffer sent = SkewServerMediaFrame(
          FormatServerMediaFrame(0, CodedFramesToBlocks(frames), 0), ppm, skewCredit);
      const int payloadLength = (sent.At(3) << 8) | sent.At(4);
      lastDue = std::max(ms + kNetworkMs + jitter(random), lastDue);
      network.push_back({lastDue, sent.Mid(6, payloadLength)});
    }
    bool work = ms >= nextIdleLook;
    const int queuedBefore = queues.PlaybackLength();
    while (!network.empty() && network.front().dueMs <= ms) {
      queues.PutIncomingVoice(network.front().payload);
      network.pop_front();
      work = true;
    }
    // The speaker plays 8 samples a millisecond; a block played out frees its place.
    int toPlay = 8;
    while (toPlay > 0 && !blocks.empty()) {
      const int n = std::min<int>(toPlay, int(blocks.front().size() - playingOffset));
      playingOffset += n;
      toPlay -= n;
      if (playingOffset == blocks.front().size()) {
        blocks.erase(blocks.begin());
        playingOffset = 0;
        work = true;
      }
    }
    silence += toPlay;
    int heldNow = -int(playingOffset);
    for (const auto& b : blocks) heldNow += int(b.size());
    const int backlogMs = (heldNow + queues.PlaybackLength() / 10 * 80) / 8;
    if (voiceSeen) {
      stretchFloor = std::min(stretchFloor, backlogMs);
      if (ms >= 60000 && ms < 120000) startFloor = std::min(startFloor, backlogMs);
      if (ms >= endMs - 60000) endFloor = std::min(endFloor, backlogMs);
    }
    if ((ms + 1) % 180000 == 0) {
      outcome.floorsMs.push_back(stretchFloor);
      stretchFloor = 1 << 30;
    }
    if (!work) continue;
    nextIdleLook = ms + 250;
    int held = 0;
    for (const auto& b : blocks) held += int(b.size());
    const int backlog = held - int(playingOffset) + queues.PlaybackLength() / 10 * 80;
    const int arrived = (queues.PlaybackLength() - queuedBefore) / 10 * 80;
    voiceSeen = voiceSeen || queues.PlaybackLength() >= 10;
    if (voiceSeen) clock.Observe(ms, backlog - arrived, silence);
    if (queues.PlaybackLength() < 10 || blocks.size() >= kBlocks) continue;
    const int correction = clock.Correction();
    uint8_t coded[200];
    const int bytes = queues.ReadPlayback(coded, correction > 0 ? 190 : 200);
    std::vector<int16_t> block(kBlockSamples);
    int count = 0;
    for (int i = 0; i + 10 <= bytes; i += 10) {
      G729aDecode(decoder, coded + i, block.data() + count);
      count += 80;
    }
    if (CorrectBlock(block.data(), count, kBlockSamples, correction)) clock.Applied(correction);
    block.resize(count);
    blocks.push_back(std::move(block));
    // More voice than one block takes: the worker's next pass follows at once.
    if (queues.PlaybackLength() >= 10) nextIdleLook = ms + 1;
  }
  G729aReleaseDecoder(decoder);
  outcome.report = clock.Report();
  outcome.starvedMs = int(silence / 8);
  outcome.startFloorMs = startFloor;
  outcome.endFloorMs = endFloor;
  return outcome;
}

}  // namespace

int main() {
  std::printf(
      "drift: a %d-minute echo call, relay skewed, media jitter up to %d ms, on a "
      "virtual clock\n(target: the backlog at the end within 20 ms of the call's start)\n",
      kMinutes, kJitterMs);
  for (const int ppm : {0, 300, -300}) {
    const Outcome o = Call(ppm);
    std::printf("lab skew %+d ppm: backlog floor per 3 minutes (ms):", ppm);
    for (int floor : o.floorsMs) std::printf(" %d", floor);
    std::printf(
        "\n  measured drift %+d ppm, frames dropped %u, repeated %u, speaker starved %d ms; "
        "floor in minute 2 %d ms, in the last minute %d ms: %+d ms (%s)\n",
        o.report.driftPpm, o.report.framesDropped, o.report.framesStretched, o.starvedMs,
        o.startFloorMs, o.endFloorMs, o.endFloorMs - o.startFloorMs,
        std::abs(o.endFloorMs - o.startFloorMs) <= 20 ? "met" : "missed");
  }
  return 0;
}
