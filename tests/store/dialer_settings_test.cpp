/*
 * Checks that dialer settings survive being saved and loaded, and that hand-edited, oversized or
 * unreadable files are handled by fixed rules. A typical test prepares the file with WriteRaw or
 * Save, calls Load or a saver, then compares the fields, the warnings and often the raw bytes.
 * Save, SaveSpeakerVolume and SaveAudioDevices differ in the keys they change, but each must keep
 * lines that are not its own. The key that protects the SMS password lies in a separate file of
 * the same folder, so a password can be read back only while that file is there.
 */
#include "store/dialer_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "store/data_folder.h"
#include "store/password_vault.h"
#include "tests/store/store_test_support.h"

namespace {

// GoogleTest makes a new fixture object for each test, so no settings or password key carry over
// from one test to the next.
class DialerSettingsStore : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_ / kSettingsFileName; }
  TempFolder folder_;
};

TEST_F(DialerSettingsStore, MissingFileGivesTheEditionDefaults) {
  DialerSettings settings;
  // Set beforehand to show that Load puts fields back to their defaults rather than leaving old
  // values.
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
  EXPECT_EQ(settings.speakerVolume, 100);
}

TEST_F(DialerSettingsStore, RoundTripWithSmsPasswordProtected) {
  DialerSettings saved;
  saved.portalHost = "127.0.0.1:8080";
  // This and the values below hold characters that can mean something in such a file: equals sign,
  // semicolon, hash, quotes, colons and a leading space. A writer or reader that did not allow for
  // them would cut or alter the values.
  saved.portalKey = "K=1;#x";
  saved.relayPrefixSource = "abc,def \"quoted\"";
  saved.smsServiceHost = "127.0.0.2:9000";
  saved.smsServiceUser = "dialer";
  saved.smsServicePassword = "Sms-Secret-42";
  saved.smsSenderNumber = "+15550100";
  saved.audioDevice = "file:in.wav:out.wav";
  saved.audioInput = "USB Headset: Audio (hw:1,0)";
  saved.audioOutput = " pulse";
  saved.audioRing = "none";
  saved.ringToneFile = "/tmp/ring tone.wav";
  saved.speakerVolume = 35;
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
    // The limit holds for this block, so the steps after it can write normally.
    const FileSizeLimit fullDisk(10);
    saved.portalHost = "127.0.0.9";
    EXPECT_FALSE(saved.Save(folder_.Path()));
  }
  EXPECT_EQ(ReadRaw(File()), before);

  // Without its key the stored password cannot be recovered. Load must then leave the field empty
  // and raise the flag, not pass the protected text on as the password.
  std::filesystem::remove(folder_ / kPasswordKeyFileName);
  DialerSettings loaded;
  const SettingsLoad load = loaded.Load(folder_.Path());
  EXPECT_TRUE(load.smsPasswordUnreadable);
  EXPECT_FALSE(load.message.empty());
  EXPECT_EQ(loaded.smsServicePassword, "");
}

TEST_F(DialerSettingsStore, NamesAreFoundWhateverTheirCaseAndEveryUnusedLineIsNamed) {
  struct Case {
    const char* text;
    std::string portalHost;
    std::string audioDevice;
    std::vector<std::string> warnings;  // after the file's path
  };
  const Case cases[] = {
      {"[Portal]\nhost=10.0.0.1\n[AUDIO]\nDEVICE = none\n", "10.0.0.1", "none", {}},
      {"[portal]\nHost=10.0.0.1\nhots=10.0.0.2\n",
       "10.0.0.1",
       "device",
       {":3: unknown key \"hots\" in [portal]; it is ignored"}},
      {"; a comment\n[network]\nHost=10.0.0.3\n[portal]\nHost=10.0.0.1\n",
       "10.0.0.1",
       "device",
       {":3: key \"Host\" in unknown section [network]; it is ignored"}},
      {"Host=10.0.0.3\n[portal]\nHost=10.0.0.1\n",
       "10.0.0.1",
       "device",
       {":1: key \"Host\" in unknown section []; it is ignored"}},
      {"[portal]\nHost 10.0.0.3\n[audio]\nDevice=none\n[broken\n",
       "portal.corvane.net",
       "none",
       {":2: not a section, a key or a comment; the line is ignored"}},
  };
  for (const Case& c : cases) {
    WriteRaw(File(), c.text);
    DialerSettings settings;
    const SettingsLoad load = settings.Load(folder_.Path());
    EXPECT_EQ(settings.portalHost, c.portalHost) << c.text;
    EXPECT_EQ(settings.audioDevice, c.audioDevice) << c.text;
    std::vector<std::string> expected;
    for (const std::string& w : c.warnings) expected.push_back(File().string() + w);
    EXPECT_EQ(load.warnings, expected) << c.text;
  }
}

TEST_F(DialerSettingsStore, TheSpeakerVolumeIsAWholeNumberBroughtIntoZeroToHundred) {
  struct Case {
    const char* text;
    int volume;
    std::string warning;  // after the file's path; empty when none
  };
  // Numbers out of range are clamped without a warning: 150 gives 100 and -3 gives 0. Text that is
  // not wholly a number leaves the value reached so far, so 40 followed by 40% stays 40, while
  // loud with nothing before it leaves the default 100.
  const Case cases[] = {
      {"[audio]\nDevice=none\n", 100, ""},
      {"[audio]\nVolume=40\n", 40, ""},
      {"[AUDIO]\nvolume = 0\n", 0, ""},
      {"[audio]\nVolume=150\n", 100, ""},
      {"[audio]\nVolume=-3\n", 0, ""},
      {"[audio]\nVolume=loud\n", 100,
       ":2: Volume \"loud\" in [audio] is not a whole number; 100 is used"},
      {"[audio]\nVolume=40\nVolume=40%\n", 40,
       ":3: Volume \"40%\" in [audio] is not a whole number; 40 is used"},
      {"[audio]\nVolume=\n", 100, ":2: Volume \"\" in [audio] is not a whole number; 100 is used"},
  };
  for (const Case& c : cases) {
    WriteRaw(File(), c.text);
    DialerSettings settings;
    const SettingsLoad load = settings.Load(folder_.Path());
    EXPECT_EQ(settings.speakerVolume, c.volume) << c.text;
    std::vector<std::string> expected;
    if (!c.warning.empty()) expected.push_back(File().string() + c.warning);
    EXPECT_EQ(load.warnings, expected) << c.text;
  }
}

TEST_F(DialerSettingsStore, TheMicrophonesProcessingIsOnForTheSoundCardUnlessTheFileSaysOtherwise) {
  struct Case {
    const char* text;
    bool echoCancel, noiseSuppression, autoGain;
  };
  // A switch that is absent or empty follows the device: on for the sound card, which is the
  // default, and off for files and none. An explicit word wins, whatever its case. In the fifth
  // row the file device would turn all three off, yet EchoCancel and AutoGain are on because the
  // file names them, and noise suppression stays off.
  const Case cases[] = {
      {"", true, true, true},
      {"[audio]\nDevice=file:in.wav:out.wav\n", false, false, false},
      {"[audio]\nDevice=none\n", false, false, false},
      {"[audio]\nEchoCancel=false\nnoisesuppression=OFF\nAutoGain=0\n", false, false, false},
      {"[audio]\nDevice=file:in.wav:out.wav\nEchoCancel=true\nAutoGain=yes\n", true, false, true},
      {"[audio]\nEchoCancel=\nNoiseSuppression=no\n", true, false, true},
  };
  for (const Case& c : cases) {
    WriteRaw(File(), c.text);
    DialerSettings settings;
    const SettingsLoad load = settings.Load(folder_.Path());
    EXPECT_TRUE(load.warnings.empty()) << c.text;
    EXPECT_EQ(settings.AudioProcessingOn(settings.echoCancel), c.echoCancel) << c.text;
    EXPECT_EQ(settings.AudioProcessingOn(settings.noiseSuppression), c.noiseSuppression) << c.text;
    EXPECT_EQ(settings.AudioProcessingOn(settings.autoGain), c.autoGain) << c.text;
  }
}

TEST_F(DialerSettingsStore, SavingTheSpeakerVolumeTouchesNoOtherLine) {
  DialerSettings saved;
  saved.smsServicePassword = "secret";
  saved.audioDevice = "none";
  ASSERT_TRUE(saved.Save(folder_.Path()));
  // Adds a comment and a section that the settings have no field for. A writer that rebuilt the
  // file from its fields would lose them.
  const std::string text = "; by hand\n" + ReadRaw(File()) + "[window]\nWidth=640\n";
  WriteRaw(File(), text);

  ASSERT_TRUE(DialerSettings::SaveSpeakerVolume(folder_.Path(), 30));
  std::string expected = text;
  // 10 is the length of Volume=100, the default that Save wrote. The rest must stay the same byte
  // for byte, the protected password included.
  expected.replace(expected.find("Volume=100"), 10, "Volume=30");
  EXPECT_EQ(ReadRaw(File()), expected);

  ASSERT_TRUE(DialerSettings::SaveSpeakerVolume(folder_.Path(), 130));
  DialerSettings loaded;
  EXPECT_FALSE(loaded.Load(folder_.Path()).smsPasswordUnreadable);
  EXPECT_EQ(loaded.speakerVolume, 100);
  EXPECT_EQ(loaded.smsServicePassword, "secret");
  EXPECT_EQ(loaded.audioDevice, "none");

  // With no file to change, the saver makes one that holds just its own section and key, not the
  // other defaults.
  std::filesystem::remove(File());
  ASSERT_TRUE(DialerSettings::SaveSpeakerVolume(folder_.Path(), 5));
  EXPECT_EQ(ReadRaw(File()), "[audio]\nVolume=5\n");
  {
    // The new text would be 18 bytes, so a limit of 4 stops the write.
    const FileSizeLimit fullDisk(4);
    EXPECT_FALSE(DialerSettings::SaveSpeakerVolume(folder_.Path(), 60));
  }
  EXPECT_EQ(ReadRaw(File()), "[audio]\nVolume=5\n") << "a failed save keeps the old file";
}

TEST_F(DialerSettingsStore, AFileThatCannotBeReadIsNamedAndTheDefaultsAreUsed) {
  // A folder takes the file's name. Saving works when the file is missing, but here it must be
  // refused.
  std::filesystem::create_directory(File());
  DialerSettings settings;
  settings.portalHost = "stale";
  const SettingsLoad load = settings.Load(folder_.Path());
  EXPECT_EQ(settings, DialerSettings());
  ASSERT_EQ(load.warnings.size(), 1u);
  // rfind with position 0 can match at the start alone, so a result of 0 means the warning begins
  // with this text.
  EXPECT_EQ(load.warnings[0].rfind(File().string() + ": cannot be read (", 0), 0u)
      << load.warnings[0];
  EXPECT_FALSE(DialerSettings().Save(folder_.Path())) << "its lines cannot be kept";
}

TEST_F(DialerSettingsStore, SaveKeepsCommentsAndOtherKeysAndWritesOnlyForTheOwner) {
  WriteRaw(File(),
           "; written by hand\n[Portal]\nhost=10.0.0.1\n# the lab\nColour=blue\n\n"
           "[window]\nWidth=640\n");
  chmod(File().c_str(), 0644);
  DialerSettings settings;
  settings.Load(folder_.Path());
  settings.portalHost = "10.0.0.2";
  // Outer spaces, literal quotes and a 300-character value must come back unchanged, which the
  // comparison of loaded with settings checks.
  settings.ringToneFile = "  /sounds/ring.wav ";
  settings.smsSenderNumber = "\"5550100\"";
  settings.relayPrefixSource = std::string(300, 'r');
  ASSERT_TRUE(settings.Save(folder_.Path()));

  const std::string raw = ReadRaw(File());
  // Known keys are changed where they stand and in the spelling found, so host stays lower case
  // under [Portal]. The absent Key goes after the section's last line, before the blank one, and
  // absent sections are added at the end.
  EXPECT_EQ(
      raw.rfind("; written by hand\n[Portal]\nhost=10.0.0.2\n# the lab\nColour=blue\nKey=J27M\n"
                "\n[window]\nWidth=640\n\n[relay]\nPrefixSource=" +
                    std::string(300, 'r') + "\n\n[sms]\n",
                0),
      0u)
      << raw;
  struct stat status {};
  ASSERT_EQ(stat(File().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  DialerSettings loaded;
  const SettingsLoad load = loaded.Load(folder_.Path());
  EXPECT_EQ(loaded, settings);
  EXPECT_EQ(load.warnings,
            (std::vector<std::string>{
                File().string() + ":5: unknown key \"Colour\" in [Portal]; it is ignored",
                File().string() + ":9: key \"Width\" in unknown section [window]; it is ignored"}));
}

TEST_F(DialerSettingsStore, SavingTheAudioDevicesChangesOnlyTheAudioDialogsKeys) {
  DialerSettings stored;
  stored.smsServicePassword = "Sms-Secret-42";
  stored.audioDevice = "none";
  ASSERT_TRUE(stored.Save(folder_.Path()));
  const std::string before = ReadRaw(File());
  WriteRaw(File(), "; mine\n" + before + "[window]\nWidth=640\n");

  // Starts from the defaults, not from the stored file, so its empty password would overwrite the
  // stored one if the saver wrote more than the audio keys.
  DialerSettings chosen;
  chosen.audioInput = "USB Headset: Audio (hw:1,0)";
  chosen.audioOutput = "none";
  chosen.audioRing = "";
  chosen.echoCancel = "false";
  chosen.audioDevice = "device";    // the dialog's choice of sound card, no audio or files
  chosen.portalHost = "elsewhere";  // not the dialog's to change
  ASSERT_TRUE(SaveAudioDevices(folder_.Path(), chosen));

  const std::string raw = ReadRaw(File());
  EXPECT_EQ(raw.rfind("; mine\n", 0), 0u) << raw;
  EXPECT_NE(raw.find("Input=USB Headset: Audio (hw:1,0)\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("[window]\nWidth=640\n"), std::string::npos) << raw;
  DialerSettings loaded;
  EXPECT_FALSE(loaded.Load(folder_.Path()).smsPasswordUnreadable);
  EXPECT_EQ(loaded.smsServicePassword, "Sms-Secret-42") << "the stored password is left alone";
  EXPECT_EQ(loaded.audioDevice, "device");
  EXPECT_EQ(loaded.portalHost, "portal.corvane.net");
  EXPECT_EQ(loaded.audioInput, chosen.audioInput);
  EXPECT_EQ(loaded.audioOutput, "none");
  EXPECT_EQ(loaded.audioRing, "");
  EXPECT_FALSE(loaded.AudioProcessingOn(loaded.echoCancel));
  EXPECT_EQ(loaded.autoGain, "") << "an untouched box keeps following the device";

  const std::string kept = ReadRaw(File());
  {
    const FileSizeLimit fullDisk(10);
    // A new value, so that a save which touched the file despite failing would show in the
    // comparison.
    chosen.audioRing = "HDMI 0 (hw:0,3)";
    EXPECT_FALSE(SaveAudioDevices(folder_.Path(), chosen));
  }
  EXPECT_EQ(ReadRaw(File()), kept) << "a failed save keeps the file";
}

TEST_F(DialerSettingsStore, EveryRewriteProtectsAClearSmsPasswordWrittenByHand) {
  // Each row is one way of rewriting the file. The first two set no SMS field, yet must still
  // replace the clear password with a protected one.
  const struct {
    const char* rewrite;
    std::function<StoreResult(const std::filesystem::path&)> save;
  } cases[] = {
      {"volume", [](const auto& folder) { return DialerSettings::SaveSpeakerVolume(folder, 40); }},
      {"audio devices",
       [](const auto& folder) { return SaveAudioDevices(folder, DialerSettings()); }},
      {"all",
       [](const auto& folder) {
         DialerSettings settings;
         settings.Load(folder);
         return settings.Save(folder);
       }},
  };
  for (const auto& c : cases) {
    WriteRaw(File(), "[sms]\nUser=me\nPassword=hand-written\n[audio]\nDevice=none\n");
    ASSERT_TRUE(c.save(folder_.Path())) << c.rewrite;
    const std::string raw = ReadRaw(File());
    EXPECT_EQ(raw.find("hand-written"), std::string::npos) << c.rewrite << "\n" << raw;
    EXPECT_NE(raw.find(std::string("Password=") + kProtectedPasswordMark), std::string::npos)
        << c.rewrite << "\n"
        << raw;
    DialerSettings loaded;
    EXPECT_FALSE(loaded.Load(folder_.Path()).smsPasswordUnreadable);
    EXPECT_EQ(loaded.smsServicePassword, "hand-written") << c.rewrite;
    EXPECT_EQ(loaded.smsServiceUser, "me") << c.rewrite;
  }
}

TEST_F(DialerSettingsStore, AFileOpenToOthersThatHoldsAPasswordIsMadePrivateWithAMessage) {
  // An empty Password= holds nothing to hide, so the last row keeps 0644 and gives no such
  // message. Access for the group without others, as in 0660, already counts as open.
  const struct {
    const char* text;
    unsigned mode;
    unsigned modeAfter;
    bool told;
  } cases[] = {
      {"[sms]\nPassword=secret\n", 0644, 0600, true},
      {"[sms]\nPassword=secret\n", 0660, 0600, true},
      {"[sms]\nPassword=secret\n", 0600, 0600, false},
      {"[sms]\nPassword=\n[audio]\nDevice=none\n", 0644, 0644, false},
  };
  for (const auto& c : cases) {
    WriteRaw(File(), c.text);
    // Set again for each row, because the file stays in place between rows and Load may have
    // tightened it.
    ASSERT_EQ(chmod(File().c_str(), c.mode), 0);
    DialerSettings settings;
    const SettingsLoad load = settings.Load(folder_.Path());
    struct stat info {};
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.modeAfter) << c.text << std::oct << c.mode;
    EXPECT_EQ(load.message.rfind(File().string() + " holds a password and was open to other users",
                                 0) == 0,
              c.told)
        << load.message;
  }
}

TEST_F(DialerSettingsStore, AFileOverOneMebibyteIsNeitherReadNorRewritten) {
  std::string fits = "[audio]\nVolume=40\n";
  // Each comment line is 64 bytes. After the first 18 bytes, 16383 such lines reach 1048530, and
  // 46 line breaks fill the file to 1048576.
  const std::string comment = ";" + std::string(62, 'x') + "\n";
  while (fits.size() + comment.size() <= kMaxSettingsFileBytes) fits += comment;
  fits += std::string(kMaxSettingsFileBytes - fits.size(), '\n');  // blank lines to the byte
  WriteRaw(File(), fits);
  DialerSettings settings;
  EXPECT_TRUE(settings.Load(folder_.Path()).warnings.empty());
  EXPECT_EQ(settings.speakerVolume, 40) << "a file of exactly the limit is read";

  const std::string tooLarge = fits + "x";
  WriteRaw(File(), tooLarge);
  // The same object still holds volume 40 from the first load, so equality with the defaults shows
  // that the refused file reset it.
  const SettingsLoad load = settings.Load(folder_.Path());
  EXPECT_EQ(settings, DialerSettings()) << "the defaults are used";
  ASSERT_EQ(load.warnings.size(), 1u);
  EXPECT_EQ(load.warnings[0].rfind(File().string() + ": cannot be read (", 0), 0u)
      << load.warnings[0];
  EXPECT_NE(load.warnings[0].find("larger than 1048576 bytes"), std::string::npos)
      << load.warnings[0];
  EXPECT_FALSE(DialerSettings::SaveSpeakerVolume(folder_.Path(), 30));
  EXPECT_FALSE(DialerSettings().Save(folder_.Path()));
  EXPECT_EQ(ReadRaw(File()), tooLarge) << "the file is left as it is";
}

TEST_F(DialerSettingsStore, UnknownKeysPastTheTenthAreCountedInOneWarning) {
  std::string text = "[portal]\nHost=10.0.0.1\n";
  for (int i = 0; i < 5000; ++i) text += "junk" + std::to_string(i) + "=1\n";
  WriteRaw(File(), text);
  DialerSettings settings;
  const SettingsLoad load = settings.Load(folder_.Path());
  EXPECT_EQ(settings.portalHost, "10.0.0.1");
  ASSERT_EQ(load.warnings.size(), 11u);
  EXPECT_EQ(load.warnings[0],
            File().string() + ":3: unknown key \"junk0\" in [portal]; it is ignored");
  EXPECT_EQ(load.warnings[9],
            File().string() + ":12: unknown key \"junk9\" in [portal]; it is ignored");
  EXPECT_EQ(load.warnings[10], File().string() + ": 4990 more unknown keys are ignored");
}

}  // namespace
