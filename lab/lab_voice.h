// Lab voice: the coded frames the announcement number plays, made with the dialer's own
// G.729 Annex A encoder so that the dialer's decoder hears real speech and real silence.
//
// EncodeVoice and SilenceFrames are pure (samples in, 10-byte frames out; each call uses a
// fresh encoder). LoadAnnouncement reads the configured file at start-up. Threads: any thread;
// nothing is shared. The caller owns every buffer returned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fixed_buffer.h"
#include "lab/lab_config.h"

// 8 kHz mono samples coded into one 10-byte frame per 80 samples; a trailing partial frame is
// completed with zero samples. Empty when the encoder cannot be made.
FixedBuffer EncodeVoice(const std::vector<int16_t>& samples);

// One bundle (200 ms, 20 frames) of coded silence. Unlike all-zero bytes, which the dialer's
// decoder takes for lost frames, these are full frames that decode to silence.
FixedBuffer SilenceFrames();

// The announcement's coded frames: announcement_wav coded with EncodeVoice, else the bytes of
// announcement_file, else nothing (the soft-switch then plays SilenceFrames). False with a
// message naming the file when the file cannot be read or holds no audio.
bool LoadAnnouncement(const LabConfig& config, FixedBuffer& frames, std::string& error);
