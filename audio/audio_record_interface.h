// CAudioRecordInterface: how the audio thread reaches the audio engine.
//
// The recorder hands over coded frames, the playback worker takes them, and both report status
// texts. Everything moved is whole 10-byte coded frames.
//
// Threads: WriteRecorded runs on the sound device's callback thread, ReadPlayback,
// PlaybackLength and SpeakerVolume on the playback worker, ReportStatus on any audio thread. None
// may block on the network side; the implementation guards its own state.
#pragma once

#include <cstdint>

class CAudioRecordInterface {
 public:
  virtual ~CAudioRecordInterface() = default;
  // length bytes of consecutive coded frames, a multiple of 10.
  virtual void WriteRecorded(const uint8_t* data, int length) = 0;
  // A zero-terminated status or error text of the audio thread.
  virtual void ReportStatus(const char* text) = 0;
  // Copies up to maxBytes of whole coded frames to dest; returns how many were copied.
  virtual int ReadPlayback(uint8_t* dest, int maxBytes) = 0;
  // Bytes waiting to be played.
  virtual int PlaybackLength() = 0;
  // The gain for the samples about to be played, 0 to 100 per cent; must not wait.
  virtual int SpeakerVolume() = 0;
};
