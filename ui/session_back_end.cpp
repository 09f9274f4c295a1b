/*
 * Backs the desktop window with a real DialerSession. The factory at the end returns a function
 * that reads the settings from the data folder and builds a SessionBackEnd, which hands the
 * window's calls on to the session. Ring-tone samples are loaded anew for each player and each
 * audio dialog, so both start from the settings of that moment. The dialog's devices object keeps
 * the device list and at most one test tone.
 */
#include <iostream>

#include "audio/audio_backends.h"
#include "session/dialer_session.h"
#include "ui/window_back_end.h"

namespace {

// The sound card's devices (the sound server's when one answers, else PortAudio's), a
// microphone of them for the meter and the ring tone on one of them.
class SoundCardDialogDevices final : public AudioDialogDevices {
 public:
  explicit SoundCardDialogDevices(std::vector<int16_t> ringTone)
      : list_(MakeSoundCardDeviceList()), ringTone_(std::move(ringTone)) {}

  std::vector<AudioDeviceInfo> Devices() override { return list_->Devices(); }
  std::unique_ptr<MicrophoneLevel> OpenMicrophone(const std::string& name) override {
    // With no device chosen there is nothing to measure: the caller gets null and must check for
    // it.
    if (name == kNoDeviceName) return nullptr;
    return std::make_unique<MicrophoneLevel>(
        MakeSoundCardBackend(SoundCardDevices{name, kNoDeviceName}));
  }
  bool PlayRingTone(const std::string& name) override {
    std::unique_ptr<AudioBackend> backend = RingToneBackend(kDefaultAudioDevice, name);
    // The output is opened before the tone is made, so that an unusable device is reported as
    // false; a tone already held in tone_ then stays as it was.
    if (backend == nullptr || backend->OpenOutput() == nullptr) return false;
    tone_ = std::make_unique<DeviceRingTone>(std::move(backend), ringTone_);
    tone_->Play();
    return true;
  }
  void StopRingTone() override { tone_.reset(); }
  void WatchDevices(std::function<void()> changed) override { list_->OnChange(std::move(changed)); }

 private:
  std::unique_ptr<AudioDeviceList> list_;
  const std::vector<int16_t> ringTone_;
  std::unique_ptr<DeviceRingTone> tone_;
};

class SessionBackEnd final : public WindowBackEnd {
 public:
  SessionBackEnd(const SessionSettings& loaded, DialerAgentUserInterface& ui,
                 const MessageSink& showMessage, const std::string& builtInRingTone,
                 bool watchNetwork)
      : session_(loaded.settings, ui, showMessage),
        operations_(session_),
        showMessage_(showMessage),
        builtInRingTone_(builtInRingTone),
        watchNetwork_(watchNetwork) {
    for (const std::string& warning : loaded.warnings) {
      std::cerr << "corvane: warning: " << warning << '\n';
    }
    // The sink is called from within the constructor, so it must be ready before the back end is
    // made; the warnings above go to standard error only.
    if (!loaded.message.empty()) showMessage(loaded.message);
  }

  bool Start() override { return session_.Start(); }
  void SetReconnect(std::function<void()> signIn) override {
    session_.SetReconnect(std::move(signIn));
  }
  void Stop() override { session_.Stop(); }
  void NetworkChanged() override { session_.NetworkChanged(); }
  DialerOperations& Operations() override { return operations_; }
  int64_t ServeTick() override { return session_.ServeTick(); }
  int TickWakeFd() const override { return session_.TickWakeFd(); }
  const DialerSettings& Settings() const override { return session_.Settings(); }
  bool WatchesNetwork() const override { return watchNetwork_; }

  std::unique_ptr<RingTonePlayer> MakeRingTone() override {
    return std::make_unique<DeviceRingTone>(
        RingToneBackend(Settings().audioDevice, Settings().audioRing), RingTone());
  }
  std::unique_ptr<AudioDialogDevices> AudioDevices() override {
    return std::make_unique<SoundCardDialogDevices>(RingTone());
  }
  void UseAudioDevices(const DialerSettings& chosen) override { session_.UseAudioDevices(chosen); }

 private:
  // Loads the samples for the configured file, handing in the built-in tone as well. A problem is
  // shown but stops nothing: the caller gets whatever samples came back.
  std::vector<int16_t> RingTone() {
    std::string problem;
    std::vector<int16_t> samples =
        RingToneSamples(Settings().ringToneFile, builtInRingTone_, problem);
    if (!problem.empty()) showMessage_(problem);
    return samples;
  }

  // Stands before operations_, which is constructed from it: members are built in this order and
  // destroyed in reverse.
  DialerSession session_;
  AgentOperations operations_;
  MessageSink showMessage_;
  std::string builtInRingTone_;
  bool watchNetwork_;
};

}  // namespace

BackEndFactory SessionBackEndFactory(std::filesystem::path dataFolder, std::string builtInRingTone,
                                     bool watchNetwork) {
  // The closure owns its folder and tone, so it can outlive this call; each time it runs it reads
  // the settings again.
  return [dataFolder = std::move(dataFolder), builtInRingTone = std::move(builtInRingTone),
          watchNetwork](DialerAgentUserInterface& ui,
                        const MessageSink& showMessage) -> std::unique_ptr<WindowBackEnd> {
    return std::make_unique<SessionBackEnd>(LoadSessionSettings(dataFolder, ""), ui, showMessage,
                                            builtInRingTone, watchNetwork);
  };
}
