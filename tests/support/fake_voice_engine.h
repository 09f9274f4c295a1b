// A VoiceEngine that hands out prepared bundles and records what it is given.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "foundation/voice_engine.h"

class FakeVoiceEngine : public VoiceEngine {
 public:
  // Hands out one prepared bundle per call, oldest first. The buffer is zeroed beforehand, so with
  // nothing queued it comes back empty and the result is false; an empty prepared bundle is used
  // up and also gives false.
  bool TakeOutgoingVoice(FixedBuffer& out) override {
    out.Zero();
    if (!outgoing.empty()) {
      out.Copy(outgoing.front().data(), static_cast<int>(outgoing.front().size()));
      outgoing.pop_front();
    }
    return !out.IsEmpty();
  }
  void PutIncomingVoice(const FixedBuffer& blocks) override {
    // Built from pointer and length, so zero bytes inside the voice data are kept.
    incoming.emplace_back(blocks.Ptr(), blocks.Length());
  }
  void SetBundleSize(int bytes) override { bundleSizes.push_back(bytes); }
  void ResetVoiceQueues() override { ++resets; }
  int PlaybackLength() override { return playbackLength; }
  PlayoutReport Playout() override { return playout; }
  uint32_t ElapsedMicros() override { return elapsedMicros; }

  std::deque<std::string> outgoing;
  std::vector<std::string> incoming;
  std::vector<int> bundleSizes;
  int resets = 0;
  int playbackLength = 0;
  PlayoutReport playout;
  uint32_t elapsedMicros = 0;
};
