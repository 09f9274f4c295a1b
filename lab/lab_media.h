// Lab media: the binary voice frames between the dialer and the soft-switch, as pure functions.
//
// The dialer sends frames of the layout 0, session (2), user key (2), counter, 0, length (2),
// padding length, payload, padding, check value (2); the soft-switch answers with the shorter
// layout 0, counter, spare byte, length (2), padding length, payload, padding, check value.
// The check value of both is (3 × padding + 2 × length + counter + 109) mod 65536, big-endian.
// The dialer's payload is a run of 10-byte coded frames; the soft-switch's payload is a run of
// blocks, each a length byte followed by that many bytes of coded frames.
//
// Threads: every function is pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/g729a.h"
#include "foundation/fixed_buffer.h"

inline constexpr int kMaxBlockBytes = 250;  // the largest multiple of 10 a length byte holds
inline constexpr int kClientFrameOverhead = 12;
inline constexpr int kServerFrameOverhead = 8;

uint16_t MediaCheckValue(int paddingLength, int payloadLength, int counter);

struct ClientMediaFrame {
  uint16_t sessionId = 0;  // low 16 bits of the dialer's session number
  uint16_t userKey = 0;    // low 16 bits of the dialer's user key
  uint8_t counter = 0;
  FixedBuffer payload;
};

// The frame that starts at the first byte of bytes, when its header, length and check value
// hold; the frame's total length goes to frameLength.
std::optional<ClientMediaFrame> ParseClientMediaFrame(const FixedBuffer& bytes, int& frameLength);

// A frame in the server layout; paddingLength bytes of padding n, n + 1, … (mod 256).
FixedBuffer FormatServerMediaFrame(uint8_t counter, const FixedBuffer& payload,
                                   uint8_t paddingLength);

// Packs a run of coded frames into blocks of at most kMaxBlockBytes; a trailing partial frame
// is dropped, since the dialer would skip a block that is not a whole number of frames.
FixedBuffer CodedFramesToBlocks(const FixedBuffer& codedFrames);

// A far end whose clock runs ppm parts per million fast (ppm > 0) or slow: the server frame
// with one coded frame repeated, or one left out, wherever the frames it carries bring credit
// (parts per million of a frame, kept by the caller from frame to frame) to a whole frame. A
// frame that is not a server media frame comes back as it was; so does one it would leave
// empty, and the credit with it.
FixedBuffer SkewServerMediaFrame(const FixedBuffer& frame, int ppm, int64_t& credit);
