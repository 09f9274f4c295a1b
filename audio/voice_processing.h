// VoiceProcessor: echo cancellation, noise suppression, automatic gain and a high-pass filter
// for the microphone, on 10 ms blocks of 8 kHz mono 16-bit samples.
//
// The far end is handed over block by block as the speaker plays it (FarEndPlayed); each
// microphone block then passes through ProcessNearEnd before it is encoded. The echo
// canceller finds the delay between the two on its own (up to about 300 ms); the caller
// hands the far end over before the near-end blocks recorded while it played, as nearly in
// step as it can, a few blocks at a time at most.
//
//   speaker plays ─▶ FarEndPlayed(80 samples) ─┐
//   microphone ─▶ ProcessNearEnd(80 samples, in place) ─▶ encoder
//
// MakeVoiceProcessor builds the dialer's on speexdsp's echo canceller and preprocessor, with a
// double-talk detector of its own that keeps the near end's voice while both talk, and WebRTC's
// audio processing module for noise suppression and gain (voice_processing.cpp, the one file
// that talks to them); tests hand in their own.
//
// Threads: one thread at a time calls both operations; neither allocates or waits. Ownership:
// the caller owns the processor.
#pragma once

#include <cstdint>
#include <memory>

struct VoiceProcessingOptions {
  bool echoCancel = false;
  bool noiseSuppression = false;
  bool autoGain = false;

  bool Any() const { return echoCancel || noiseSuppression || autoGain; }
  bool operator==(const VoiceProcessingOptions&) const = default;
};

class VoiceProcessor {
 public:
  static constexpr int kBlockSamples = 80;

  virtual ~VoiceProcessor() = default;
  // The next 10 ms the speaker played, silence included.
  virtual void FarEndPlayed(const int16_t* samples) = 0;
  // The next 10 ms of the microphone, processed in place.
  virtual void ProcessNearEnd(int16_t* samples) = 0;
};

// The processing that options turns on, and the high-pass filter whenever any is on; null
// when nothing is on or the WebRTC module cannot be set up.
std::unique_ptr<VoiceProcessor> MakeVoiceProcessor(const VoiceProcessingOptions& options);
