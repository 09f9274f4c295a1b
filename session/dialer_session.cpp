#include "session/dialer_session.h"

#include <chrono>
#include <optional>
#include <thread>

#include "agent/status_texts.h"
#include "audio/audio_backends.h"

namespace {

FixedBuffer Buffer(const std::string& text) {
  return FixedBuffer(text.data(), static_cast<int>(text.size()));
}

std::unique_ptr<AudioBackend> BackendFor(const DialerSettings& settings,
                                         const DialerSession::MessageSink& showMessage) {
  std::optional<DeviceChoice> device = ParseDeviceChoice(settings.audioDevice);
  if (!device) {
    showMessage("unknown audio device setting: " + settings.audioDevice);
    device = DeviceChoice{};
  }
  return MakeAudioBackend(
      *device,
      SoundCardDevices{settings.audioInput, settings.audioOutput, SoundRole::kCall,
                       settings.AudioProcessingOn(settings.echoCancel)},
      showMessage);
}

VoiceProcessingOptions VoiceProcessingOf(const DialerSettings& settings) {
  return {settings.AudioProcessingOn(settings.echoCancel),
          settings.AudioProcessingOn(settings.noiseSuppression),
          settings.AudioProcessingOn(settings.autoGain)};
}

// How long Stop lets the poller send the sign-off image before its thread ends.
constexpr auto kSignOffAllowance = std::chrono::milliseconds(200);

}  // namespace

SessionSettings LoadSessionSettings(const std::filesystem::path& dataFolder,
                                    const std::string& audioOverride) {
  SessionSettings loaded;
  SettingsLoad load = loaded.settings.Load(dataFolder);
  loaded.message = std::move(load.message);
  loaded.warnings = std::move(load.warnings);
  if (!audioOverride.empty()) loaded.settings.audioDevice = audioOverride;
  return loaded;
}

DialerSession::DialerSession(const DialerSettings& settings, DialerAgentUserInterface& ui,
                             MessageSink showMessage)
    : settings_(settings),
      showMessage_(showMessage),
      relay_(Buffer(settings_.relayPrefixSource)),
      audio_(BackendFor(settings_, showMessage), showMessage),
      poller_(clock_, resolver_, showMessage),
      agent_(&ui, &audio_, FixedBuffer(kCallStateTexts), FixedBuffer(kCallEndTexts),
             FixedBuffer(kSessionStateTexts), FixedBuffer(kSessionErrorTexts),
             FixedBuffer(kBalanceLabel), FixedBuffer(kDurationLabel),
             DialerAgentContext{clock_, relay_, resolver_, Buffer(settings_.portalHost),
                                Buffer(settings_.portalKey), Buffer(settings_.smsServiceHost)}),
      watch_(
          agent_, watchClock_,
          [this] {
            if (reconnect_) reconnect_();
          },
          [&ui] { ui.StatusChanged(); }, settings_.ReconnectEnabled()) {
  agent_.SetPoller(&poller_);
  poller_.SetListener(&agent_);
  audio_.SetSpeakerVolume(settings_.speakerVolume);
  audio_.SetVoiceProcessing(VoiceProcessingOf(settings_));
}

void DialerSession::Tick() {
  agent_.Tick();
  watch_.Tick();
}

DialerSession::~DialerSession() {
  Stop();
}

bool DialerSession::Start() {
  if (running_) return true;
  if (!poller_.Start()) return false;
  audio_.Start();
  running_ = true;
  return true;
}

void DialerSession::UseAudioDevices(const DialerSettings& chosen) {
  settings_.audioInput = chosen.audioInput;
  settings_.audioOutput = chosen.audioOutput;
  settings_.audioRing = chosen.audioRing;
  settings_.echoCancel = chosen.echoCancel;
  settings_.noiseSuppression = chosen.noiseSuppression;
  settings_.autoGain = chosen.autoGain;
  const bool otherKind = chosen.audioDevice != settings_.audioDevice;
  settings_.audioDevice = chosen.audioDevice;
  // Taken by the back end opened next.
  audio_.SetVoiceProcessing(VoiceProcessingOf(settings_));
  // Other back ends take no device names; a file back end would start its recording again, so
  // it is replaced only when it is newly chosen.
  const std::optional<DeviceChoice> device = ParseDeviceChoice(settings_.audioDevice);
  if (otherKind || (device && device->kind == DeviceChoice::Kind::kSoundCard)) {
    audio_.ReplaceBackend(BackendFor(settings_, showMessage_));
  }
}

void DialerSession::Stop() {
  if (!running_) return;
  running_ = false;
  if (agent_.Stop()) std::this_thread::sleep_for(kSignOffAllowance);
  poller_.StopAndWait();
  audio_.Stop();
}
