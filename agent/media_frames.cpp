/*
 * Builds the media frames the client sends and extracts the voice from those the server sends. The
 * two layouts differ: a client frame has a 10-byte header with session and user key, a server
 * frame a 6-byte one. Both end in the same two-byte check value.
 */
#include "agent/media_frames.h"

// Covers the lengths and the counter, not the voice bytes. Padding 4, payload 200 and counter 7
// give 12 + 400 + 7 + 109 = 528, sent as bytes 2 and 16.
uint16_t MediaCheckValue(uint32_t paddingLength, uint32_t payloadLength, uint32_t counter) {
  return static_cast<uint16_t>((3 * paddingLength + 2 * payloadLength + counter + 109) % 65536);
}

void BuildClientMediaFrame(FixedBuffer& out, uint32_t sessionId, uint32_t userKey, uint32_t counter,
                           const FixedBuffer& payload, uint32_t paddingLength) {
  const uint32_t length = payload.Length() > kMaxMediaPayload
                              ? kMaxMediaPayload
                              : static_cast<uint32_t>(payload.Length());
  // Only the low byte travels, so the check value must be computed from that byte.
  const uint32_t counterByte = counter & 0xFF;
  const uint16_t check = MediaCheckValue(paddingLength, length, counterByte);
  out.Zero();
  out.AppendByte(0);
  out.AppendByte(static_cast<uint8_t>(sessionId >> 8));
  out.AppendByte(static_cast<uint8_t>(sessionId));
  out.AppendByte(static_cast<uint8_t>(userKey >> 8));
  out.AppendByte(static_cast<uint8_t>(userKey));
  out.AppendByte(static_cast<uint8_t>(counterByte));
  out.AppendByte(0);
  out.AppendByte(static_cast<uint8_t>(length >> 8));
  out.AppendByte(static_cast<uint8_t>(length));
  // One byte holds the padding length, so it must stay below 256, as MediaPaddingLength ensures.
  out.AppendByte(static_cast<uint8_t>(paddingLength));
  out.Append(payload.Ptr(), static_cast<int>(length));
  for (uint32_t i = 0; i < paddingLength; ++i)
    out.AppendByte(static_cast<uint8_t>(paddingLength + i));
  out.AppendByte(static_cast<uint8_t>(check >> 8));
  out.AppendByte(static_cast<uint8_t>(check));
}

void CollectServerMediaPayloads(const FixedBuffer& chunk, FixedBuffer& payloads) {
  const int length = chunk.Length();
  int i = 0;
  while (i < length) {
    if (chunk.At(i) == 0 && i < length - 8) {
      const int counter = chunk.At(i + 1);
      const int payloadLength = chunk.At(i + 3) * 256 + chunk.At(i + 4);
      const int padding = chunk.At(i + 5);
      const int total = payloadLength + padding + 8;
      // The whole frame must lie within the chunk; nothing is kept for the next one.
      if (total <= length && i <= length - total &&
          chunk.At(i + total - 2) * 256 + chunk.At(i + total - 1) ==
              MediaCheckValue(padding, payloadLength, counter)) {
        // A payload that no longer fits is dropped whole, never cut, and its frame is still
        // stepped over.
        if (payloads.Length() + payloadLength <= FixedBuffer::MaxLength()) {
          payloads.Append(chunk.Ptr() + i + 6, payloadLength);
        }
        i += total;
        continue;
      }
    }
    // No valid frame starts here, so the search moves on by one byte and can find a frame behind
    // stray bytes.
    ++i;
  }
}

uint32_t MediaPaddingLength(uint32_t varying, int32_t modulus) {
  if (modulus <= 0) return 0;
  // The cap keeps the result at 255 or less. For example, varying 10 with modulus 16 gives 265 %
  // 16 = 9.
  const uint32_t held = modulus > 256 ? 256u : static_cast<uint32_t>(modulus);
  return (varying + 255u) % held;
}
