// VoiceEngine: what the dialer agent uses of the audio engine.
//
// The agent hands received media payloads in and takes bundles of coded voice out; it knows
// nothing of devices or codecs. The audio engine implements this; tests hand in a double.
//
// Threads: TakeOutgoingVoice from the window's tick, PutIncomingVoice from the poller thread,
// the rest from whichever of the two the agent runs on. The engine guards its own queues.
#pragma once

#include <cstdint>

#include "foundation/fixed_buffer.h"

class VoiceEngine {
 public:
  virtual ~VoiceEngine() = default;
  // Fills out with the next bundle of whole 10-byte frames; true when out is not empty.
  virtual bool TakeOutgoingVoice(FixedBuffer& out) = 0;
  // One received payload: blocks of a length byte followed by that many bytes of frames.
  virtual void PutIncomingVoice(const FixedBuffer& blocks) = 0;
  virtual void SetBundleSize(int bytes) = 0;
  virtual void ResetVoiceQueues() = 0;
  // Bytes of coded voice waiting to be played: the receive queue's depth. Never waits.
  virtual int PlaybackLength() = 0;
  // A varying number: microseconds since the engine was made, low 32 bits.
  virtual uint32_t ElapsedMicros() = 0;
};
