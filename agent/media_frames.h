// Binary media frames: coded voice between the dialer and the soft-switch.
//
// A zero first byte tells a media frame from a wrapped text message; frames are neither
// prefixed nor scrambled. All numbers big-endian.
//
//   client frame:  00 | session(2) | userKey(2) | counter | 00 | L(2) | n | payload(L) | pad(n) |
//   check(2) server frame:  00 | counter | ? | L(2) | n | payload(L) | pad(n) | check(2) check =
//   (3n + 2L + counter + 109) mod 65536
//
// Pure: no clocks or sockets; the caller supplies the padding length.
// Threads: any.
#pragma once

#include <cstdint>

#include "foundation/fixed_buffer.h"

inline constexpr int kMaxMediaPayload = 1000;

uint16_t MediaCheckValue(uint32_t paddingLength, uint32_t payloadLength, uint32_t counter);

// Builds one client frame into out; a payload over 1000 bytes is cut to its first 1000.
void BuildClientMediaFrame(FixedBuffer& out, uint32_t sessionId, uint32_t userKey, uint32_t counter,
                           const FixedBuffer& payload, uint32_t paddingLength);

// Appends the payloads of every valid server frame of the chunk to payloads, skipping damaged
// bytes one at a time; stops adding once payloads would pass FixedBuffer::MaxLength().
void CollectServerMediaPayloads(const FixedBuffer& chunk, FixedBuffer& payloads);

// The padding length of a frame: (varying + 255) mod modulus, 0 when the modulus is not above 0.
// A modulus above 256 is held at 256, as the length travels in one byte.
uint32_t MediaPaddingLength(uint32_t varying, int32_t modulus);
