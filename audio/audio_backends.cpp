/*
 * Turns the audio setting into a back end and device names into places in the device list.
 * ParseDeviceChoice yields the choice that MakeAudioBackend acts on; the sound card makers try the
 * sound server first and use PortAudio when that gives null. Device names and the notice sink
 * matter for the sound card alone.
 */
#include "audio/audio_backends.h"

#include "audio/paced_devices.h"

std::optional<DeviceChoice> ParseDeviceChoice(std::string_view setting) {
  if (setting == "device") return DeviceChoice{DeviceChoice::Kind::kSoundCard, {}, {}};
  if (setting == "none") return DeviceChoice{DeviceChoice::Kind::kNone, {}, {}};
  constexpr std::string_view kFilePrefix = "file:";
  if (!setting.starts_with(kFilePrefix)) return std::nullopt;
  const std::string_view paths = setting.substr(kFilePrefix.size());
  const size_t colon = paths.find(':');
  // Both paths must be present: "file:in.wav:out.wav" splits at 6, while "file::out.wav" and
  // "file:in.wav:" name no choice. A later ':' belongs to the output path.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == paths.size()) {
    return std::nullopt;
  }
  return DeviceChoice{DeviceChoice::Kind::kFiles, std::string(paths.substr(0, colon)),
                      std::string(paths.substr(colon + 1))};
}

DeviceResolution ResolveDevice(const std::vector<AudioDeviceInfo>& devices, std::string_view name,
                               bool forRecording) {
  if (name.empty()) return {};
  if (name == kNoDeviceName) return {DeviceResolution::Kind::kNone, -1, {}};
  for (size_t i = 0; i < devices.size(); ++i) {
    const AudioDeviceInfo& device = devices[i];
    // A device of the right name that cannot work in the wanted direction is passed over, and the
    // search goes on.
    if (device.name == name && (forRecording ? device.canRecord : device.canPlay)) {
      return {DeviceResolution::Kind::kNamed, static_cast<int>(i), {}};
    }
  }
  return {DeviceResolution::Kind::kDefault, -1,
          "Audio device \"" + std::string(name) + "\" not found; using the default device"};
}

std::unique_ptr<AudioBackend> MakeSoundCardBackend(const SoundCardDevices& devices,
                                                   AudioNoticeSink tell) {
  // tell is copied here and moved only below, since PortAudio still needs it when no server
  // answers.
  if (std::unique_ptr<AudioBackend> server = MakePulseBackend(devices, tell)) return server;
  return MakePortAudioBackend(devices, std::move(tell));
}

std::unique_ptr<AudioDeviceList> MakeSoundCardDeviceList() {
  // The same order as in MakeSoundCardBackend, so that the names listed come from the system that
  // will open them.
  if (std::unique_ptr<AudioDeviceList> server = MakePulseDeviceList()) return server;
  return MakePortAudioDeviceList();
}

std::unique_ptr<AudioBackend> MakeAudioBackend(const DeviceChoice& choice,
                                               const SoundCardDevices& devices,
                                               AudioNoticeSink tell) {
  switch (choice.kind) {
    case DeviceChoice::Kind::kSoundCard:
      return MakeSoundCardBackend(devices, std::move(tell));
    case DeviceChoice::Kind::kFiles:
      return MakeWavFileBackend(choice.inputPath, choice.outputPath);
    case DeviceChoice::Kind::kNone:
      break;
  }
  return MakeSilentBackend();
}
