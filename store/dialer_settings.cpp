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
    {"sms", "Password", &DialerSettings::smsServicePassword},
    {"sms", "Sender", &DialerSettings::smsSenderNumber},
    {"audio", "Device", &DialerSettings::audioDevice},
    {"audio", "Input", &DialerSettings::audioInput},
    {"audio", "Output", &DialerSettings::audioOutput},
    {"audio", "Ring", &DialerSettings::audioRing},
    {"audio", "RingToneFile", &DialerSettings::ringToneFile},
    {"session", "Reconnect", &DialerSettings::reconnect},
};

bool IsSpeakerVolume(const IniEntry& entry) {
  return SameIniName(entry.section, kAudioSection) && SameIniName(entry.key, kVolumeKey);
}

// A whole decimal number, brought into 0 to 100; nothing when the text is not one.
std::optional<int> ReadSpeakerVolume(const std::string& text) {
  int percent = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return std::clamp(percent, 0, kMaxSpeakerVolume);
}

std::string WriteSpeakerVolume(int percent) {
  return std::to_string(std::clamp(percent, 0, kMaxSpeakerVolume));
}

StoreResult RewriteSettings(const std::filesystem::path& folder,
                            const std::vector<IniSetting>& settings) {
  const std::filesystem::path target = folder / kSettingsFileName;
  const FileContents existing = ReadWholeFile(target);
  if (existing.status == FileContents::Status::kFailed) {
    return StoreResult::Failure("Cannot keep the other lines of " + target.string() + ": " +
                                existing.message);
  }
  return ReplaceFile(target, RewriteIni(existing.bytes, settings));
}

bool IsSmsPassword(const SettingKey& key) {
  return key.field == &DialerSettings::smsServicePassword;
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

}  // namespace

bool DialerSettings::ReconnectEnabled() const {
  for (const char* off : {"false", "no", "off", "0"}) {
    if (SameIniName(off, reconnect)) return false;
  }
  return true;
}

SettingsLoad DialerSettings::Load(const std::filesystem::path& folder) {
  *this = DialerSettings();
  SettingsLoad load;
  const std::filesystem::path file = folder / kSettingsFileName;
  const FileContents contents = ReadWholeFile(file);
  if (contents.status == FileContents::Status::kFailed) {
    load.warnings.push_back(file.string() + ": cannot be read (" + contents.message +
                            "); the defaults are used");
  }
  const IniText ini = ParseIni(contents.bytes);
  const std::string where = file.string() + ":";
  if (ini.firstBadLine > 0) {
    load.warnings.push_back(where + std::to_string(ini.firstBadLine) +
                            ": not a section, a key or a comment; the line is ignored");
  }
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
  RevealedPassword password = PasswordVault(folder).Reveal(storedPassword);
  smsServicePassword = std::move(password.clear);
  load.smsPasswordUnreadable = password.unreadable;
  load.message = std::move(password.message);
  return load;
}

StoreResult SaveAudioDevices(const std::filesystem::path& folder, const DialerSettings& settings) {
  return RewriteSettings(folder, {{kAudioSection, "Device", settings.audioDevice},
                                  {kAudioSection, "Input", settings.audioInput},
                                  {kAudioSection, "Output", settings.audioOutput},
                                  {kAudioSection, "Ring", settings.audioRing}});
}

StoreResult DialerSettings::Save(const std::filesystem::path& folder) const {
  const ProtectedPassword password = PasswordVault(folder).Protect(smsServicePassword);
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
  return RewriteSettings(folder, settings);
}

StoreResult DialerSettings::SaveSpeakerVolume(const std::filesystem::path& folder, int percent) {
  return RewriteSettings(folder, {{kAudioSection, kVolumeKey, WriteSpeakerVolume(percent)}});
}
