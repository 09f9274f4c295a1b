// The ring tone of an offered call, played through the sound device layer.
//
// RingTonePlayer is what the window holds: Play starts the tone (again from its start when it
// had ended), Stop silences it. DeviceRingTone plays a tone's samples over and over through
// an output of its own back end, on a thread of its own, until Stop. RingToneBackend picks
// that back end for an [audio] Device setting: the sound card's [audio] Ring device for
// "device" (a name not found there: the default device), otherwise a silent speaker, so the
// file back end's recording of the call is never overwritten.
// ParseWavPcm16Mono reads the built-in tone (an 8 kHz mono 16-bit WAV); RingToneSamples
// chooses between the [audio] RingToneFile and the built-in tone.
//
// Threads: Play and Stop from one thread (the window's); the tone's thread only writes to
// its output. Ownership: DeviceRingTone owns its back end, its thread and its samples.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/audio_device.h"

class RingTonePlayer {
 public:
  virtual ~RingTonePlayer() = default;
  virtual void Play() = 0;
  virtual void Stop() = 0;
};

class DeviceRingTone final : public RingTonePlayer {
 public:
  DeviceRingTone(std::unique_ptr<AudioBackend> backend, std::vector<int16_t> samples);
  ~DeviceRingTone() override;

  void Play() override;
  void Stop() override;

 private:
  void Run(std::stop_token stop);

  std::unique_ptr<AudioBackend> backend_;
  const std::vector<int16_t> samples_;
  std::jthread thread_;
};

std::unique_ptr<AudioBackend> RingToneBackend(std::string_view deviceSetting,
                                              const std::string& ringDevice);

// The samples of a RIFF WAV holding 8 kHz mono 16-bit PCM; nothing for any other content.
std::optional<std::vector<int16_t>> ParseWavPcm16Mono(std::string_view bytes);

// The tone of ringToneFile when set and readable, else the built-in tone's samples; problem
// tells why a set file was not used.
std::vector<int16_t> RingToneSamples(const std::string& ringToneFile, std::string_view builtInWav,
                                     std::string& problem);
