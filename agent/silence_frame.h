// The coded frame of silence a muted call sends in place of the microphone's frames.
//
// It is what our G.729 Annex A encoder (bcg729, voice activity detection off) makes of 80 zero
// samples when it starts afresh: a whole frame that decodes to silence, unlike ten zero bytes,
// which a decoder takes for a lost frame and fills with what came before. A test of tests/audio
// checks it against the encoder. Kept here as a constant so the agent needs no codec.
#pragma once

#include <cstdint>

inline constexpr uint8_t kCodedSilenceFrame[10] = {0x78, 0x52, 0x80, 0xa0, 0x00,
                                                   0xfa, 0xc2, 0x00, 0x07, 0xd6};
