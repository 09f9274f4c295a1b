// The back ends behind the device layer, and the device setting that chooses one.
//
// The setting text is "device" (the sound card through PortAudio), "none" (no microphone and a
// silent speaker that still plays blocks in real time) or "file:IN.wav:OUT.wav" (the microphone
// reads IN.wav, the speaker writes OUT.wav, both at the pace of a real device). In the file form
// the input path ends at the first ':' after "file:"; the output path is the rest.
//
// Threads: ParseDeviceChoice is pure. A back end may be used from the recorder and the playback
// threads at once. Ownership: the caller owns the back end, which must outlive the inputs and
// outputs it opened.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio_device.h"

struct DeviceChoice {
  enum class Kind { kSoundCard, kNone, kFiles };
  Kind kind = Kind::kNone;
  std::string inputPath;
  std::string outputPath;

  bool operator==(const DeviceChoice&) const = default;
};

// The choice named by the setting text, or nothing when the text names none.
std::optional<DeviceChoice> ParseDeviceChoice(std::string_view setting);

std::unique_ptr<AudioBackend> MakeAudioBackend(const DeviceChoice& choice);

// No microphone, and a speaker that plays into nothing at the pace of a real one.
std::unique_ptr<AudioBackend> MakeSilentBackend();
// The sound card's default input and output through PortAudio.
std::unique_ptr<AudioBackend> MakePortAudioBackend();
// IN.wav read and OUT.wav written through libsndfile. IN.wav may have any sample format, rate
// and channel count libsndfile reads; it is turned into 8 kHz mono 16-bit.
std::unique_ptr<AudioBackend> MakeWavFileBackend(std::string inputPath, std::string outputPath);
