// DialerSettings: the dialer's own settings, kept in "settings.ini" of the data folder.
//
//   [portal] Host          provisioning portal host        default kEditionPortalHost
//            Key           portal reply key                default kEditionPortalKey
//   [relay]  PrefixSource  source of the relay prefix      default kDefaultRelayPrefixSource
//   [sms]    Host          SMS web service host            default ""
//            User          SMS web service user            default ""
//            Password      SMS web service password        default "", stored protected
//            Sender        sender number                   default ""
//   [audio]  Device        "device", "none" or "file:IN.wav:OUT.wav"   default "device"
//            Input         the sound card's microphone     default "" (the default device)
//            Output        the sound card's speaker        default "" (the default device)
//            Ring          the device the ring tone plays on   default "" (the default device)
//            RingToneFile  ring tone played for a call     default ""
//            Volume        speaker volume, 0 to 100 per cent   default 100
//            EchoCancel, NoiseSuppression, AutoGain   the microphone's processing, "true" or
//                          "false"   default on for the sound card ("device"), off otherwise
//   [ui]     DialLinksAtOnce  a tel:/callto: link dials at once   default false
//            CloseToTray      the close box hides to the tray     default false
//            LowBalance       the balance line warns below this   default 1.00
//
// A key absent from the file takes its default. Sections and keys are found without regard to
// letter case ("[Portal] host=" sets the portal host). A line that cannot be read, a key or
// section the dialer does not know, or a file that cannot be read gives a warning naming the
// file, the line and the key; the rest of the file still counts. The first ten unknown keys are
// named one by one and the others counted in one more warning. A file over kMaxSettingsFileBytes,
// or one that is not a regular file of the user's, is not read (the defaults are used) and never
// rewritten. The SMS password is held in clear here and stored protected like the account's
// (password_vault.h); every rewrite, of whatever keys, protects a clear one found in the file.
// A file open to other users that holds a password is made private when loaded, with a
// message. Save rewrites the file through a temporary file (mode 0600), so a crash or a full
// disk keeps the old settings, and keeps the lines it does not own: comments, blank lines, keys
// of others.
// SaveAudioDevices rewrites only [audio] Device, Input, Output, Ring and the three processing
// keys, for the audio dialog.
// The [ui] keys are read and written by ReadUiSetting and WriteUiSettings (ui_settings.cpp),
// which take the file's (section, key, value) triples.
//
// Threads: a plain value; Load and Save from any thread, one at a time per folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/secret_memory.h"
#include "provisioning/relay_wrapping.h"
#include "store/edition.h"
#include "store/store_result.h"

inline constexpr char kDefaultAudioDevice[] = "device";
inline constexpr double kDefaultLowBalance = 1.00;
inline constexpr int kMaxSpeakerVolume = 100;
inline constexpr int kDefaultSpeakerVolume = kMaxSpeakerVolume;
// A larger settings.ini is not read and not rewritten.
inline constexpr size_t kMaxSettingsFileBytes = 1 << 20;

struct SettingsLoad {
  bool smsPasswordUnreadable = false;  // a protected SMS password could not be opened
  // Why, and that a file holding a password was made private, for the front end; else empty.
  std::string message;
  // One line for each part of the file that was not used, naming the file and the line.
  std::vector<std::string> warnings;
};

struct DialerSettings {
  std::string portalHost = kEditionPortalHost;
  std::string portalKey = kEditionPortalKey;
  std::string relayPrefixSource = kDefaultRelayPrefixSource;
  std::string smsServiceHost;
  std::string smsServiceUser;
  SecretText smsServicePassword;
  std::string smsSenderNumber;
  std::string audioDevice = kDefaultAudioDevice;
  // [audio] Input, Output, Ring: sound-card devices by name; empty: the default, "none": none.
  std::string audioInput;
  std::string audioOutput;
  std::string audioRing;
  std::string ringToneFile;
  // [audio] Volume: a whole number; one outside 0 to 100 counts as the nearer end, one that
  // does not read keeps the default (with a warning).
  int speakerVolume = kDefaultSpeakerVolume;
  // [audio] EchoCancel, NoiseSuppression, AutoGain: empty takes the device's default.
  std::string echoCancel;
  std::string noiseSuppression;
  std::string autoGain;
  // Whether one of the three is on: "false", "no", "off" or "0" (any case) turn it off, other
  // text on; empty is on for the sound card and off for files or no device.
  bool AudioProcessingOn(const std::string& value) const;
  // [session] Reconnect: the session watch signs in again when the session has died; "false",
  // "no", "off" or "0" (any case) turn it off.
  std::string reconnect = "true";
  bool ReconnectEnabled() const;
  // [ui]: how the desktop window behaves.
  bool dialLinksAtOnce = false;
  bool closeToTray = false;
  double lowBalance = kDefaultLowBalance;

  // Replaces every field by the file's value or, for a key the file lacks, its default.
  SettingsLoad Load(const std::filesystem::path& folder);
  StoreResult Save(const std::filesystem::path& folder) const;
  // Writes [audio] Volume alone (brought into 0 to 100), keeping every other line of the file
  // as it stands: the window's volume control saves this way whenever it settles.
  static StoreResult SaveSpeakerVolume(const std::filesystem::path& folder, int percent);

  bool operator==(const DialerSettings&) const = default;
};

// Writes the audio devices and the microphone's processing of settings into the folder's
// settings.ini and leaves every other line of the file as it stands.
StoreResult SaveAudioDevices(const std::filesystem::path& folder, const DialerSettings& settings);

// Takes one parsed value of settings.ini when it belongs to the [ui] section: true when the key
// is one of ours (a value that does not read, "maybe" for a flag, keeps the field as it was).
bool ReadUiSetting(DialerSettings& settings, std::string_view section, std::string_view key,
                   std::string_view value);
// Hands every [ui] value to write, as (section, key, value).
void WriteUiSettings(
    const DialerSettings& settings,
    const std::function<void(std::string_view, std::string_view, const std::string&)>& write);
