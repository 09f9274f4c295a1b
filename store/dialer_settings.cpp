#include "store/dialer_settings.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

#include "store/data_folder.h"
#include "store/durable_file.h"
#include "store/ini_file.h"
#include "store/password_vault.h"

namespace {

constexpr char kUiSection[] = "ui";
constexpr char kAudioSection[] = "audio";
constexpr char kVolumeKey[] = "Volume";
constexpr char kSmsSection[] = "sms";
constexpr char kPasswordKey[] = "Password";
// Unknown keys named one by one; the rest are counted in one more warning.
constexpr int kNamedUnknownKeys = 10;

// One row serves both Load and Save, so a new string setting needs only a field and a row. The
// member pointer fits std::string fields alone; the volume and the [ui] values take their own
// paths.
struct SettingKey {
  const char* section;
  const char* key;
  std::string DialerSettings::*field;
};

// Every setting, by its section and key in the file; the SMS password is stored protected.
constexpr SettingKey kKeys[] = {
    {"portal", "Host", &DialerSettings::portalHost},
    {"portal", "Key", &DialerSettings::portalKey},
    {"relay", "PrefixSource", &DialerSettings::relayPrefixSource},
    {"sms", "Host", &DialerSettings::smsServiceHost},
    {"sms", "User", &DialerSettings::smsServiceUser},
    {"sms", "Password", nullptr},  // kept as SecretText, and protected in the file
    {"sms", "Sender", &DialerSettings::smsSenderNumber},
    {"audio", "Device", &DialerSettings::audioDevice},
    {"audio", "Input", &DialerSettings::audioInput},
    {"audio", "Output", &DialerSettings::audioOutput},
    {"audio", "Ring", &DialerSettings::audioRing},
    {"audio", "RingToneFile", &DialerSettings::ringToneFile},
    {"audio", "EchoCancel", &DialerSettings::echoCancel},
    {"audio", "NoiseSuppression", &DialerSettings::noiseSuppression},
    {"audio", "AutoGain", &DialerSettings::autoGain},
    {"session", "Reconnect", &DialerSettings::reconnect},
};

bool IsSpeakerVolume(const IniEntry& entry) {
  return SameIniName(entry.section, kAudioSection) && SameIniName(entry.key, kVolumeKey);
}

// A whole decimal number, brought into 0 to 100; nothing when the text is not one.
std::optional<int> ReadSpeakerVolume(const std::string& text) {
  int percent = 0;
  // from_chars stops at the first character it cannot use, so "80%" leaves end short of the text
  // and is refused, while "150" reads whole and becomes 100, and "-5" becomes 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return std::clamp(percent, 0, kMaxSpeakerVolume);
}

// Clamps again because speakerVolume is a public field: a caller's 130 is written as "100".
std::string WriteSpeakerVolume(int percent) {
  return std::to_string(std::clamp(percent, 0, kMaxSpeakerVolume));
}

bool IsSmsPasswordEntry(const IniEntry& entry) {
  return SameIniName(entry.section, kSmsSection) && SameIniName(entry.key, kPasswordKey);
}

// The SMS password a rewrite that does not set it puts in: the one the file holds, protected
// when it stands there in the clear; nothing when the file holds no clear one.
std::optional<ProtectedPassword> ProtectedFromText(const std::filesystem::path& folder,
                                                   const IniText& ini) {
  const IniEntry* last = nullptr;
  bool clear = false;
  for (const IniEntry& entry : ini.entries) {
    if (!IsSmsPasswordEntry(entry)) continue;
    last = &entry;
    clear = clear || (!entry.value.empty() && !PasswordVault::IsProtected(entry.value));
  }
  if (!clear) return std::nullopt;
  if (PasswordVault::IsProtected(last->value)) return ProtectedPassword{{}, last->value};
  return PasswordVault(folder).Protect(last->value);
}

StoreResult RewriteSettings(const std::filesystem::path& folder, std::vector<IniSetting> settings) {
  const std::filesystem::path target = folder / kSettingsFileName;
  const FileContents existing = ReadWholeFile(target, kMaxSettingsFileBytes);
  if (existing.status == FileContents::Status::kFailed) {
    return StoreResult::Failure("Cannot keep the other lines of " + target.string() + ": " +
                                existing.message);
  }
  const bool setsPassword = std::any_of(settings.begin(), settings.end(), [](const IniSetting& s) {
    return SameIniName(s.section, kSmsSection) && SameIniName(s.key, kPasswordKey);
  });
  if (!setsPassword) {
    const std::optional<ProtectedPassword> password =
        ProtectedFromText(folder, ParseIni(existing.bytes));
    if (password && !password->result) return password->result;
    if (password) settings.push_back({kSmsSection, kPasswordKey, password->field});
  }
  return ReplaceFile(target, RewriteIni(existing.bytes, settings));
}

bool IsSmsPassword(const SettingKey& key) {
  return key.field == nullptr;
}

const SettingKey* FindKey(const IniEntry& entry) {
  const auto found = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const SettingKey& k) {
    return SameIniName(k.section, entry.section) && SameIniName(k.key, entry.key);
  });
  return found == std::end(kKeys) ? nullptr : found;
}

bool IsKnownSection(const std::string& section) {
  return SameIniName(section, kUiSection) ||
         std::any_of(std::begin(kKeys), std::end(kKeys),
                     [&](const SettingKey& k) { return SameIniName(k.section, section); });
}

bool IsOffText(const std::string& value) {
  for (const char* off : {"false", "no", "off", "0"}) {
    if (SameIniName(off, value)) return true;
  }
  return false;
}

}  // namespace

bool DialerSettings::ReconnectEnabled() const {
  return !IsOffText(reconnect);
}

bool DialerSettings::AudioProcessingOn(const std::string& value) const {
  if (value.empty()) return audioDevice == kDefaultAudioDevice;
  return !IsOffText(value);
}

SettingsLoad DialerSettings::Load(const std::filesystem::path& folder) {
  *this = DialerSettings();
  SettingsLoad load;
  const std::filesystem::path file = folder / kSettingsFileName;
  const FileContents contents = ReadWholeFile(file, kMaxSettingsFileBytes);
  if (contents.status == FileContents::Status::kFailed) {
    load.warnings.push_back(file.string() + ": cannot be read (" + contents.message +
                            "); the defaults are used and the file is left as it is");
  }
  const IniText ini = ParseIni(contents.bytes);
  const std::string where = file.string() + ":";
  if (ini.firstBadLine > 0) {
    load.warnings.push_back(where + std::to_string(ini.firstBadLine) +
                            ": not a section, a key or a comment; the line is ignored");
  }
  int unknownKeys = 0;
  std::string storedPassword;
  for (const IniEntry& entry : ini.entries) {
    const std::string at = where + std::to_string(entry.line) + ": ";
    const SettingKey* key = FindKey(entry);
    if (key == nullptr && ReadUiSetting(*this, entry.section, entry.key, entry.value)) continue;
    if (IsSpeakerVolume(entry)) {
      const std::optional<int> percent = ReadSpeakerVolume(entry.value);
      if (percent) {
        speakerVolume = *percent;
      } else {
        load.warnings.push_back(at + "Volume \"" + entry.value + "\" in [" + entry.section +
                                "] is not a whole number; " + std::to_string(speakerVolume) +
                                " is used");
      }
    } else if (key == nullptr) {
      if (++unknownKeys > kNamedUnknownKeys) continue;
      load.warnings.push_back(
          at +
          (IsKnownSection(entry.section)
               ? "unknown key \"" + entry.key + "\" in [" + entry.section + "]"
               : "key \"" + entry.key + "\" in unknown section [" + entry.section + "]") +
          "; it is ignored");
    } else if (IsSmsPassword(*key)) {
      storedPassword = entry.value;
    } else {
      this->*key->field = entry.value;
    }
  }
  if (unknownKeys > kNamedUnknownKeys) {
    load.warnings.push_back(file.string() + ": " + std::to_string(unknownKeys - kNamedUnknownKeys) +
                            " more unknown keys are ignored");
  }
  RevealedPassword password = PasswordVault(folder).Reveal(storedPassword);
  smsServicePassword = SecretText(password.clear);
  load.smsPasswordUnreadable = password.unreadable;
  load.message = std::move(password.message);
  if (!storedPassword.empty() && (contents.permissions & 077) != 0) {
    const StoreResult made = MakeFilePrivate(file);
    const std::string note =
        made ? file.string() + " holds a password and was open to other users; it is now private"
             : made.message + "; it holds a password and is open to other users";
    load.message = load.message.empty() ? note : note + "\n" + load.message;
  }
  return load;
}

StoreResult SaveAudioDevices(const std::filesystem::path& folder, const DialerSettings& settings) {
  return RewriteSettings(folder, {{kAudioSection, "Device", settings.audioDevice},
                                  {kAudioSection, "Input", settings.audioInput},
                                  {kAudioSection, "Output", settings.audioOutput},
                                  {kAudioSection, "Ring", settings.audioRing},
                                  {kAudioSection, "EchoCancel", settings.echoCancel},
                                  {kAudioSection, "NoiseSuppression", settings.noiseSuppression},
                                  {kAudioSection, "AutoGain", settings.autoGain}});
}

StoreResult DialerSettings::Save(const std::filesystem::path& folder) const {
  const ProtectedPassword password = PasswordVault(folder).Protect(smsServicePassword.View());
  if (!password.result) return password.result;
  std::vector<IniSetting> settings;
  for (const SettingKey& key : kKeys) {
    settings.push_back(
        {key.section, key.key, IsSmsPassword(key) ? password.field : this->*key.field});
  }
  settings.push_back({kAudioSection, kVolumeKey, WriteSpeakerVolume(speakerVolume)});
  WriteUiSettings(
      *this, [&settings](std::string_view section, std::string_view key, const std::string& value) {
        settings.push_back({std::string(section), std::string(key), value});
      });
  return RewriteSettings(folder, std::move(settings));
}

StoreResult DialerSettings::SaveSpeakerVolume(const std::filesystem::path& folder, int percent) {
  return RewriteSettings(folder, {{kAudioSection, kVolumeKey, WriteSpeakerVolume(percent)}});
}
