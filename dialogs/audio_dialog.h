// AudioDialog: "Setting → Audio", how the dialer sounds and the sound-card devices it uses.
//
// The first list chooses between the sound card, no audio at all (calls stay silent both ways)
// and, where settings.ini names them, audio files ([audio] Device). Three lists choose the
// microphone, the speaker and the device the ring tone plays on, each from "Default" (the system's
// default device, named after it where the system says which it is), the devices that can record
// or play (by their descriptions, where the system has them), and "none"; three tick boxes turn
// the microphone's echo cancellation, noise suppression and automatic gain on or off. A device
// chosen (stored or picked) that is not connected stays chosen, marked "not found", so an
// unplugged headset is not forgotten; until it is back the default device is used. The lists
// follow the sound system while the dialog is open: a device plugged in appears, one unplugged
// is marked, and "Default" names the new default.
//
//   microphone list ─▶ AudioDialogDevices::OpenMicrophone ─▶ level meter (50 ms)
//   "Test" (pressed) ─▶ AudioDialogDevices::PlayRingTone on the ring list's device; when no
//                       device could play it, the dialog says so and "Test" springs back
//   "OK"            ─▶ SaveAudioDevices: [audio] Device, Input, Output, Ring, EchoCancel,
//                       NoiseSuppression, AutoGain of settings.ini; Accepted
//   "Cancel"        ─▶ nothing written; Rejected
//
// A file that cannot be written is said in a message box and the dialog stays open. The
// meter and the tone end when the dialog closes.
//
// Threads: the user-interface thread; the devices' change notice may come from any thread and
// is brought onto it. Ownership: the opener owns the dialog (on its stack,
// shown with exec()) and the devices, which must outlive it; the dialog owns its controls and
// the microphone it opened.
#pragma once

#include <QDialog>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_backends.h"
#include "audio/microphone_level.h"
#include "store/dialer_settings.h"

class QComboBox;
namespace Ui {
class AudioDialog;
}

// What the audio dialog needs of the sound system.
class AudioDialogDevices {
 public:
  virtual ~AudioDialogDevices() = default;
  virtual std::vector<AudioDeviceInfo> Devices() = 0;
  // The named microphone (empty: the default) recording for the meter; null for none.
  virtual std::unique_ptr<MicrophoneLevel> OpenMicrophone(const std::string& name) = 0;
  // Plays the ring tone over and over on the named device until StopRingTone; false when no
  // device could play it.
  virtual bool PlayRingTone(const std::string& name) = 0;
  virtual void StopRingTone() = 0;
  // changed runs, on any thread, whenever Devices() may have changed; it must not block. An
  // empty one stops the calls: none runs once this returns.
  virtual void WatchDevices(std::function<void()> changed) { (void)changed; }
};

class AudioDialog : public QDialog {
  Q_OBJECT

 public:
  AudioDialog(std::filesystem::path folder, const DialerSettings& current,
              AudioDialogDevices& devices, QWidget* parent = nullptr);
  ~AudioDialog() override;

  // The settings the dialog was opened with, with the devices and the processing chosen now.
  DialerSettings Chosen() const;
  // Reads the microphone's peak into the meter; the timer calls it while the dialog shows.
  void ShowLevel();

  void done(int result) override;

  static constexpr int kLevelPeriodMs = 50;

 private:
  void Fill(QComboBox& list, const std::vector<AudioDeviceInfo>& devices, bool recording,
            const std::string& chosen);
  // The three device lists afresh from the sound system, each keeping what it shows chosen.
  void ShowDevices();
  void OpenMicrophone();
  void FillSound();
  // The device lists, the meter and "Test" count only on the sound card.
  void ShowSoundChoice();
  void OnTest(bool playing);
  void OnOk();

  std::unique_ptr<Ui::AudioDialog> ui;
  std::filesystem::path folder;
  DialerSettings current;
  AudioDialogDevices& devices;
  std::unique_ptr<MicrophoneLevel> microphone;
  QTimer levelTimer;
};

// The meter's reading of a peak sample (0 to 32768): its level from -60 dBFS (0) to full
// scale (100).
int LevelPercent(int peak);
