#include "dialer_settings.h"

#include <QSettings>
#include <QString>

#include <unistd.h>

#include "data_folder.h"
#include "durable_file.h"
#include "password_vault.h"

namespace {

struct SettingKey {
  const char* name;
  std::string DialerSettings::*field;
};

// Every setting kept in clear, by its key in the file.
constexpr SettingKey kPlainKeys[] = {
    {"portal/Host", &DialerSettings::portalHost},
    {"portal/Key", &DialerSettings::portalKey},
    {"relay/PrefixSource", &DialerSettings::relayPrefixSource},
    {"sms/Host", &DialerSettings::smsServiceHost},
    {"sms/User", &DialerSettings::smsServiceUser},
    {"sms/Sender", &DialerSettings::smsSenderNumber},
    {"audio/Device", &DialerSettings::audioDevice},
    {"audio/RingToneFile", &DialerSettings::ringToneFile},
};
constexpr char kSmsPasswordKey[] = "sms/Password";

QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

QString FilePath(const std::filesystem::path& file) {
  return QString::fromStdString(file.string());
}

// The [ui] values of the file over their defaults, each handed to their own reader.
void LoadUiSettings(const QSettings& file, DialerSettings& settings) {
  DialerSettings read;
  for (const QString& key : file.allKeys()) {
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0) continue;
    ReadUiSetting(read, key.left(slash).toStdString(), key.mid(slash + 1).toStdString(),
                  file.value(key).toString().toStdString());
  }
  WriteUiSettings(
      read, [&settings](std::string_view section, std::string_view key, const std::string& value) {
        ReadUiSetting(settings, section, key, value);
      });
}

}  // namespace

SettingsLoad DialerSettings::Load(const std::filesystem::path& folder) {
  const DialerSettings defaults;
  const QSettings file(FilePath(folder / kSettingsFileName), QSettings::IniFormat);
  for (const SettingKey& key : kPlainKeys) {
    this->*key.field =
        file.value(key.name, ToQString(defaults.*key.field)).toString().toStdString();
  }
  const std::string storedPassword = file.value(kSmsPasswordKey).toString().toStdString();
  RevealedPassword password = PasswordVault(folder).Reveal(storedPassword);
  smsServicePassword = std::move(password.clear);
  LoadUiSettings(file, *this);
  return {password.unreadable, std::move(password.message)};
}

StoreResult DialerSettings::Save(const std::filesystem::path& folder) const {
  const ProtectedPassword password = PasswordVault(folder).Protect(smsServicePassword);
  if (!password.result) return password.result;
  const std::filesystem::path target = folder / kSettingsFileName;
  StoreResult failure;
  const std::filesystem::path temporary = MakeTemporaryBeside(target, failure);
  if (temporary.empty()) return failure;
  QSettings::Status status = QSettings::AccessError;
  {
    QSettings file(FilePath(temporary), QSettings::IniFormat);
    for (const SettingKey& key : kPlainKeys) file.setValue(key.name, ToQString(this->*key.field));
    file.setValue(kSmsPasswordKey, ToQString(password.field));
    WriteUiSettings(
        *this, [&file](std::string_view section, std::string_view key, const std::string& value) {
          file.setValue(QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) +
                            QLatin1Char('/') +
                            QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                        ToQString(value));
        });
    file.sync();
    status = file.status();
  }
  if (status != QSettings::NoError) {
    unlink(temporary.c_str());
    return StoreResult::Failure("Cannot write " + target.string());
  }
  return CommitTemporary(temporary, target);
}
