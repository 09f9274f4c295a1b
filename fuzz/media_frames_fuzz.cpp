// The soft-switch's media frames as the agent collects them: any chunk adds no more than it
// holds and never passes the admission limit, and a valid frame, alone or among damaged
// bytes, gives back its payload.
#include <cstdint>
#include <string>

#include "agent/media_frames.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/server_media_frame.h"

namespace {

void CheckArbitrary(const FixedBuffer& chunk, int alreadyCollected) {
  FixedBuffer payloads(std::string(static_cast<size_t>(alreadyCollected), 'p').c_str());
  CollectServerMediaPayloads(chunk, payloads);
  FUZZ_CHECK(payloads.Length() >= alreadyCollected);
  FUZZ_CHECK(payloads.Length() <= FixedBuffer::MaxLength());
  FUZZ_CHECK(payloads.Length() - alreadyCollected <= chunk.Length());
}

void CheckFrame(FuzzInput& in) {
  const uint8_t counter = in.Byte();
  const uint8_t padding = in.Byte();
  const bool damagedBefore = in.Flag();
  const std::string payload(in.Piece(1200));
  const std::string frame = ServerMediaFrame(counter, payload, padding);

  FixedBuffer payloads;
  CollectServerMediaPayloads(Buffer(frame), payloads);
  FUZZ_CHECK(payloads.View() == payload);

  // Bytes that open no frame before it are skipped one at a time.
  if (damagedBefore) {
    const std::string damaged = std::string("\x01\x02\x03", 3) + frame;
    payloads.Zero();
    CollectServerMediaPayloads(Buffer(damaged), payloads);
    FUZZ_CHECK(payloads.View() == payload);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int alreadyCollected = static_cast<int>(in.Below(FixedBuffer::MaxLength() + 1));
  CheckArbitrary(Buffer(in.Rest()), alreadyCollected);
  FuzzInput again(data, size);
  CheckFrame(again);
  return 0;
}
