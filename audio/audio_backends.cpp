#include "audio_backends.h"

#include "paced_devices.h"

std::optional<DeviceChoice> ParseDeviceChoice(std::string_view setting) {
  if (setting == "device") return DeviceChoice{DeviceChoice::Kind::kSoundCard, {}, {}};
  if (setting == "none") return DeviceChoice{DeviceChoice::Kind::kNone, {}, {}};
  constexpr std::string_view kFilePrefix = "file:";
  if (!setting.starts_with(kFilePrefix)) return std::nullopt;
  const std::string_view paths = setting.substr(kFilePrefix.size());
  const size_t colon = paths.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == paths.size()) {
    return std::nullopt;
  }
  return DeviceChoice{DeviceChoice::Kind::kFiles, std::string(paths.substr(0, colon)),
                      std::string(paths.substr(colon + 1))};
}

std::unique_ptr<AudioBackend> MakeAudioBackend(const DeviceChoice& choice) {
  switch (choice.kind) {
    case DeviceChoice::Kind::kSoundCard:
      return MakePortAudioBackend();
    case DeviceChoice::Kind::kFiles:
      return MakeWavFileBackend(choice.inputPath, choice.outputPath);
    case DeviceChoice::Kind::kNone:
      break;
  }
  return MakeSilentBackend();
}
