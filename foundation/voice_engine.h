// VoiceEngine: what the dialer agent uses of the audio engine.
//
// The agent hands received media payloads in and takes bundles of coded voice out; it knows
// nothing of devices or codecs. The audio engine implements this; tests hand in a double.
//
// Threads: TakeOutgoingVoice and OutgoingVoiceDueInMs from the session's tick, PutIncomingVoice
// from the poller thread, the rest from whichever of the two the agent runs on. The engine guards
// its own queues.
#pragma once

#include <cstdint>

#include "foundation/fixed_buffer.h"

// How the playout follows the clocks during the call under way (or the last one): the drift
// of the far end's clock against the speaker's, and the 10 ms frames dropped or repeated to
// keep the backlog where the call began.
struct PlayoutReport {
  bool driftKnown = false;  // enough of the call seen for the drift to mean something
  int32_t driftPpm = 0;     // positive: the far end runs faster than the speaker
  uint32_t framesDropped = 0;
  uint32_t framesStretched = 0;

  bool operator==(const PlayoutReport&) const = default;
};

class VoiceEngine {
 public:
  virtual ~VoiceEngine() = default;
  // Fills out with the next bundle of whole 10-byte frames; true when out is not empty.
  virtual bool TakeOutgoingVoice(FixedBuffer& out) = 0;
  // How long until TakeOutgoingVoice has a bundle to give, as the voice is recorded (a 10-byte
  // frame each 10 ms), in milliseconds; -1 when the engine cannot tell. Never waits on the
  // network side.
  virtual int64_t OutgoingVoiceDueInMs() { return -1; }
  // One received payload: blocks of a length byte followed by that many bytes of frames.
  virtual void PutIncomingVoice(const FixedBuffer& blocks) = 0;
  virtual void SetBundleSize(int bytes) = 0;
  virtual void ResetVoiceQueues() = 0;
  // Bytes of coded voice waiting to be played: the receive queue's depth. Never waits.
  virtual int PlaybackLength() = 0;
  // A varying number: microseconds since the engine was made, low 32 bits.
  virtual uint32_t ElapsedMicros() = 0;
  // Never waits.
  virtual PlayoutReport Playout() { return {}; }
};
