#include "dialer_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "data_folder.h"
#include "password_vault.h"
#include "store_test_support.h"

namespace {

class DialerSettingsStore : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_ / kSettingsFileName; }
  TempFolder folder_;
};

TEST_F(DialerSettingsStore, MissingFileGivesTheEditionDefaults) {
  DialerSettings settings;
  settings.portalHost = "stale";
  const SettingsLoad load = settings.Load(folder_.Path());
  EXPECT_FALSE(load.smsPasswordUnreadable);
  EXPECT_EQ(settings.portalHost, "portal.corvane.net");
  EXPECT_EQ(settings.portalKey, "J27M");
  EXPECT_EQ(settings.relayPrefixSource, kDefaultRelayPrefixSource);
  EXPECT_EQ(settings.audioDevice, "device");
  EXPECT_EQ(settings.smsServiceHost, "");
  EXPECT_EQ(settings.smsServicePassword, "");
  EXPECT_EQ(settings.ringToneFile, "");
}

TEST_F(DialerSettingsStore, RoundTripWithSmsPasswordProtected) {
  DialerSettings saved;
  saved.portalHost = "127.0.0.1:8080";
  saved.portalKey = "K=1;#x";
  saved.relayPrefixSource = "abc,def \"quoted\"";
  saved.smsServiceHost = "127.0.0.2:9000";
  saved.smsServiceUser = "dialer";
  saved.smsServicePassword = "Sms-Secret-42";
  saved.smsSenderNumber = "+15550100";
  saved.audioDevice = "file:in.wav:out.wav";
  saved.ringToneFile = "/tmp/ring tone.wav";
  ASSERT_TRUE(saved.Save(folder_.Path()));

  const std::string raw = ReadRaw(File());
  EXPECT_EQ(raw.find("Sms-Secret"), std::string::npos);
  EXPECT_NE(raw.find("[sms]"), std::string::npos);
  EXPECT_NE(raw.find(kProtectedPasswordMark), std::string::npos);
  EXPECT_EQ(CountFilesStartingWith(folder_.Path(), "settings.ini."), 0);

  DialerSettings loaded;
  EXPECT_FALSE(loaded.Load(folder_.Path()).smsPasswordUnreadable);
  EXPECT_EQ(loaded, saved);
}

TEST_F(DialerSettingsStore, AbsentKeysTakeDefaultsAndClearPasswordIsRead) {
  WriteRaw(File(), "[portal]\nHost=127.0.0.1\n[sms]\nPassword=handwritten\n[audio]\nDevice=none\n");
  DialerSettings settings;
  settings.Load(folder_.Path());
  EXPECT_EQ(settings.portalHost, "127.0.0.1");
  EXPECT_EQ(settings.portalKey, "J27M");
  EXPECT_EQ(settings.relayPrefixSource, kDefaultRelayPrefixSource);
  EXPECT_EQ(settings.smsServicePassword, "handwritten");
  EXPECT_EQ(settings.audioDevice, "none");
}

TEST_F(DialerSettingsStore, UnreadableSmsPasswordIsFlaggedAndOldFileSurvivesFailedSave) {
  DialerSettings saved;
  saved.smsServicePassword = "secret";
  ASSERT_TRUE(saved.Save(folder_.Path()));
  const std::string before = ReadRaw(File());
  {
    const FileSizeLimit fullDisk(10);
    saved.portalHost = "127.0.0.9";
    EXPECT_FALSE(saved.Save(folder_.Path()));
  }
  EXPECT_EQ(ReadRaw(File()), before);

  std::filesystem::remove(folder_ / kPasswordKeyFileName);
  DialerSettings loaded;
  const SettingsLoad load = loaded.Load(folder_.Path());
  EXPECT_TRUE(load.smsPasswordUnreadable);
  EXPECT_FALSE(load.message.empty());
  EXPECT_EQ(loaded.smsServicePassword, "");
}

}  // namespace
