// The back ends behind the device layer, and the device setting that chooses one.
//
// The setting text is "device" (the sound card: the desktop's sound server through libpulse when
// one answers, else PortAudio), "none" (no microphone and a
// silent speaker that still plays blocks in real time) or "file:IN.wav:OUT.wav" (the microphone
// reads IN.wav, the speaker writes OUT.wav, both at the pace of a real device). In the file form
// the input path ends at the first ':' after "file:"; the output path is the rest.
//
// On the sound card the microphone and the speaker are chosen by device name (SoundCardDevices):
// an empty name is the system's default device, "none" no device (no microphone, or a silent
// speaker). ResolveDevice finds a name among the listed devices; a name that is not there falls
// back to the default device with a notice for the user. An AudioDeviceList lists the devices.
//
//   settings.ini [audio] Device, Input, Output ─▶ DeviceChoice + SoundCardDevices ─▶ back end
//   AudioDeviceList ─▶ ResolveDevice ─▶ default / the named device / none (+ notice)
//
// Threads: ParseDeviceChoice and ResolveDevice are pure. A back end may be used from the
// recorder and the playback threads at once; its notices go to the sink it was given, from the
// thread that opened the device. A device list from one thread at a time. Ownership: the caller
// owns the back end, which must outlive the inputs and outputs it opened.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_device.h"

struct DeviceChoice {
  enum class Kind { kSoundCard, kNone, kFiles };
  Kind kind = Kind::kNone;
  std::string inputPath;
  std::string outputPath;

  bool operator==(const DeviceChoice&) const = default;
};

// The choice named by the setting text, or nothing when the text names none.
std::optional<DeviceChoice> ParseDeviceChoice(std::string_view setting);

// The device name that means no device.
inline constexpr char kNoDeviceName[] = "none";

// A sound device as the sound system lists it: the name a setting keeps and, where the system
// has one, the description a person reads; isDefault marks the system's default device.
struct AudioDeviceInfo {
  std::string name;
  bool canRecord = false;
  bool canPlay = false;
  std::string description;
  bool isDefault = false;

  bool operator==(const AudioDeviceInfo&) const = default;
};

class AudioDeviceList {
 public:
  virtual ~AudioDeviceList() = default;
  // The devices present now, in the sound system's order.
  virtual std::vector<AudioDeviceInfo> Devices() = 0;
  // changed runs, on a thread of the list's, whenever a device comes or goes or the default
  // changes; it must not block. An empty one stops the calls: none runs once this returns. A
  // list that cannot watch never calls it.
  virtual void OnChange(std::function<void()> changed) { (void)changed; }
};

// What the desktop's sound server is told a stream is for, in the stream's properties: a call's
// voice (the phone role, so that music is ducked or paused, named "Corvane call") or the ring
// tone (the event role, "Corvane ring tone"). PortAudio's streams say nothing of it.
enum class SoundRole { kCall, kRingTone };

// The sound card's devices by name: empty is the default device, "none" no device.
// cancelsEcho: the dialer cancels the echo itself, so the sound server is asked not to add its
// own canceller (PulseAudio loads one for phone streams otherwise).
struct SoundCardDevices {
  std::string input;
  std::string output;
  SoundRole role = SoundRole::kCall;
  bool cancelsEcho = false;
};

// What a device name comes to among the listed devices, for recording or for playing.
struct DeviceResolution {
  enum class Kind { kDefault, kNamed, kNone };
  Kind kind = Kind::kDefault;
  int index = -1;      // the device's place in the list, for kNamed
  std::string notice;  // for the user, when the name was not found; else empty

  bool operator==(const DeviceResolution&) const = default;
};
DeviceResolution ResolveDevice(const std::vector<AudioDeviceInfo>& devices, std::string_view name,
                               bool forRecording);

using AudioNoticeSink = std::function<void(const std::string&)>;

// The sound card: the desktop's sound server when one answers, else PortAudio (ALSA, JACK).
std::unique_ptr<AudioBackend> MakeSoundCardBackend(const SoundCardDevices& devices = {},
                                                   AudioNoticeSink tell = {});
// The sound card's devices, from the sound server when one answers, else from PortAudio.
std::unique_ptr<AudioDeviceList> MakeSoundCardDeviceList();

std::unique_ptr<AudioBackend> MakeAudioBackend(const DeviceChoice& choice,
                                               const SoundCardDevices& devices = {},
                                               AudioNoticeSink tell = {});

// No microphone, and a speaker that plays into nothing at the pace of a real one.
std::unique_ptr<AudioBackend> MakeSilentBackend();
// The desktop's sound server (PulseAudio, or PipeWire's pulse server) through libpulse, on the
// devices named (sinks and sources by the server's names); null when no server answers.
std::unique_ptr<AudioBackend> MakePulseBackend(const SoundCardDevices& devices = {},
                                               AudioNoticeSink tell = {});
// The server's sinks and sources (monitors left out), following the server as they come and go;
// null when no server answers.
std::unique_ptr<AudioDeviceList> MakePulseDeviceList();
// The sound card through PortAudio, on the devices named (see SoundCardDevices).
std::unique_ptr<AudioBackend> MakePortAudioBackend(const SoundCardDevices& devices = {},
                                                   AudioNoticeSink tell = {});
// The sound card's devices as PortAudio lists them.
std::unique_ptr<AudioDeviceList> MakePortAudioDeviceList();
// IN.wav read and OUT.wav written through libsndfile. IN.wav may have any sample format, rate
// and channel count libsndfile reads; it is turned into 8 kHz mono 16-bit.
std::unique_ptr<AudioBackend> MakeWavFileBackend(std::string inputPath, std::string outputPath);
