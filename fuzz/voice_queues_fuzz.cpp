// Received voice payloads walked into the playback queue: any run of blocks leaves a queue of
// whole frames within its limit (one second, or a single larger payload queued whole), reads
// hand out whole frames only, and a payload of well-made blocks plays back as exactly its
// frames.
#include <algorithm>
#include <cstdint>
#include <string>

#include "audio/voice_queues.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string DrainPlayback(VoiceQueues& queues) {
  std::string played;
  uint8_t chunk[VoiceQueues::kPlaybackLimit];
  for (int n; (n = queues.ReadPlayback(chunk, sizeof(chunk))) > 0;) {
    played.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
  }
  return played;
}

// A merge leaves at most a second of frames, unless the payload merged carried more, in which
// case it is all that is queued; a payload without whole blocks leaves the queue as it was.
void CheckQueue(const VoiceQueues& queues, int queuedBefore, int payloadLength) {
  const int queued = queues.PlaybackLength();
  FUZZ_CHECK(queued >= 0 && queued % 10 == 0);
  FUZZ_CHECK(queued <= std::max({VoiceQueues::kPlaybackLimit, payloadLength, queuedBefore}));
  FUZZ_CHECK(queued < VoiceQueues::kIncomingScratchLimit);
}

// Payloads as the fuzzer gives them, each followed by a read of some size.
void CheckArbitrary(VoiceQueues& queues, FuzzInput& in) {
  while (in.Remaining() > 0) {
    const int readSize = static_cast<int>(in.Below(1100));
    const FixedBuffer payload = Buffer(in.Piece(12000));
    const int queuedBefore = queues.PlaybackLength();
    queues.PutIncomingVoice(payload);
    CheckQueue(queues, queuedBefore, payload.Length());
    uint8_t dest[1100];
    const int queued = queues.PlaybackLength();
    const int n = queues.ReadPlayback(dest, readSize);
    FUZZ_CHECK(n >= 0 && n <= readSize && n % 10 == 0 && n <= queued);
    FUZZ_CHECK(queues.PlaybackLength() == queued - n);
  }
}

// Frames packed into blocks of whole frames, at most 250 bytes each; the block sizes come from
// the input when one is given.
std::string Blocks(std::string_view frames, FuzzInput* in) {
  std::string blocks;
  for (size_t pos = 0; pos < frames.size();) {
    const size_t size = in ? 10 * (1 + in->Below(25)) : 250;
    const size_t n = std::min(frames.size() - pos, size);
    blocks.push_back(static_cast<char>(n));
    blocks.append(frames.substr(pos, n));
    pos += n;
  }
  return blocks;
}

void CheckWellMade(VoiceQueues& queues, FuzzInput& in) {
  std::string frames(in.Piece(2000));
  frames.resize(frames.size() - frames.size() % 10);
  const std::string blocks = Blocks(frames, &in);

  // Into an empty queue a payload goes whole, even one of more than a second.
  queues.Reset();
  queues.PutIncomingVoice(Buffer(blocks));
  FUZZ_CHECK(DrainPlayback(queues) == frames);

  // Behind a full second of older frames, the oldest make room.
  const std::string older(VoiceQueues::kPlaybackLimit, 'o');
  queues.PutIncomingVoice(Buffer(Blocks(older, nullptr)));
  queues.PutIncomingVoice(Buffer(blocks));
  const std::string expected = older + frames;
  const size_t kept = std::max<size_t>(VoiceQueues::kPlaybackLimit, frames.size());
  FUZZ_CHECK(DrainPlayback(queues) == expected.substr(expected.size() - kept));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VoiceQueues queues;
  FuzzInput wellMade(data, size);
  CheckWellMade(queues, wellMade);
  FuzzInput arbitrary(data, size);
  CheckArbitrary(queues, arbitrary);
  DrainPlayback(queues);
  FUZZ_CHECK(queues.PlaybackLength() == 0);
  return 0;
}
