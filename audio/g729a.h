// G.729 Annex A codec adapter: one encoder and one decoder behind six plain functions.
//
// A PcmFrame is 80 signed 16-bit samples (10 ms at 8 kHz, host byte order); a CodedFrame is
// the 10-byte, most-significant-bit-first packing of the codec's 80 bits, the same layout as
// the G.729 RTP payload. Every frame, silence included, is a full 10-byte frame: voice
// activity detection is off. A coded frame counts as erased when any of its five byte pairs at
// even offsets is zero in both bytes; the decoder then conceals it from the frames before.
//
// Threads: an encoder or decoder is used by one thread at a time; there is no lock and nothing
// global apart from the codec's constant tables. Ownership: whoever creates an object owns it
// and destroys it with the matching release function. No call allocates per frame.
#pragma once

#include <cstdint>

constexpr int kPcmFrameSamples = 80;
constexpr int kPcmFrameBytes = kPcmFrameSamples * 2;
constexpr int kCodedFrameBytes = 10;

struct G729aEncoder;
struct G729aDecoder;

// A new encoder in the codec's initial state, or null when it cannot be allocated.
G729aEncoder* G729aCreateEncoder();
// Encodes pcm[0..79] into coded[0..9]; false, writing nothing, when the handle is null.
bool G729aEncode(G729aEncoder* encoder, const int16_t* pcm, uint8_t* coded);
// Destroys the encoder; false when the handle is null.
bool G729aReleaseEncoder(G729aEncoder* encoder);

// A new decoder in the codec's initial state, or null when it cannot be allocated.
G729aDecoder* G729aCreateDecoder();
// Decodes coded[0..9] into pcm[0..79]; false, writing nothing, when the handle is null.
// Any ten bytes decode: erased frames and bad pitch parity are concealed.
bool G729aDecode(G729aDecoder* decoder, const uint8_t* coded, int16_t* pcm);
// Destroys the decoder; false when the handle is null.
bool G729aReleaseDecoder(G729aDecoder* decoder);

// True when one of the byte pairs (0,1), (2,3), (4,5), (6,7), (8,9) is zero in both bytes.
bool G729aIsErasedFrame(const uint8_t* coded);
