// The [ui] keys: how each value reads, and their trip through settings.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/data_folder.h"
#include "store/dialer_settings.h"
#include "tests/store/store_test_support.h"

namespace {

TEST(UiSettings, EachKeyReadsItsValueAndAnUnreadableValueKeepsTheField) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    bool taken;
    bool dialLinksAtOnce;
    bool closeToTray;
    double lowBalance;
  };
  // The taken column tells whether the section and key are known, not whether the value could be
  // read: "maybe" is taken yet leaves the field at its default. "2,5" must leave 1.0 and not be
  // read as 2 up to the comma. Section and key match in either case.
  const Case cases[] = {
      {"ui", "DialLinksAtOnce", "true", true, true, false, 1.0},
      {"UI", "diallinksatonce", "1", true, true, false, 1.0},
      {"ui", "DialLinksAtOnce", "maybe", true, false, false, 1.0},
      {"ui", "CloseToTray", "True", true, false, true, 1.0},
      {"ui", "CloseToTray", "0", true, false, false, 1.0},
      {"ui", "LowBalance", "2.5", true, false, false, 2.5},
      {"ui", "LowBalance", "0", true, false, false, 0.0},
      {"ui", "LowBalance", "2,5", true, false, false, 1.0},
      {"ui", "LowBalance", "inf", true, false, false, 1.0},
      {"ui", "LowBalance", "", true, false, false, 1.0},
      {"ui", "Colour", "red", false, false, false, 1.0},
      {"audio", "CloseToTray", "true", false, false, false, 1.0},
  };
  for (const Case& c : cases) {
    // Fresh settings for each case, so a field that differs from its default was changed by this
    // case alone.
    DialerSettings settings;
    EXPECT_EQ(ReadUiSetting(settings, c.section, c.key, c.value), c.taken)
        << c.section << "/" << c.key << "=" << c.value;
    EXPECT_EQ(settings.dialLinksAtOnce, c.dialLinksAtOnce) << c.key << "=" << c.value;
    EXPECT_EQ(settings.closeToTray, c.closeToTray) << c.key << "=" << c.value;
    EXPECT_DOUBLE_EQ(settings.lowBalance, c.lowBalance) << c.key << "=" << c.value;
  }
}

TEST(UiSettings, WrittenValuesReadBack) {
  DialerSettings written;
  written.dialLinksAtOnce = true;
  written.lowBalance = 0.35;
  DialerSettings read;
  // Set opposite to the written value, so the final comparison holds only if a false CloseToTray
  // is written out and read back as well.
  read.closeToTray = true;
  std::vector<std::string> keys;
  WriteUiSettings(written,
                  [&](std::string_view section, std::string_view key, const std::string& value) {
                    keys.emplace_back(key);
                    EXPECT_TRUE(ReadUiSetting(read, section, key, value)) << key << "=" << value;
                  });
  // Each key is written once and in this order, including those that still hold their defaults.
  EXPECT_EQ(keys, (std::vector<std::string>{"DialLinksAtOnce", "CloseToTray", "LowBalance"}));
  EXPECT_EQ(read, written);
}

TEST(UiSettings, SettingsFileKeepsTheUiSectionAndAbsentKeysTakeDefaults) {
  TempFolder folder;
  DialerSettings saved;
  saved.closeToTray = true;
  saved.lowBalance = 4.75;
  ASSERT_TRUE(saved.Save(folder.Path()));
  EXPECT_NE(ReadRaw(folder.Path() / kSettingsFileName).find("[ui]"), std::string::npos);
  DialerSettings loaded;
  loaded.Load(folder.Path());
  EXPECT_EQ(loaded, saved);

  // Replaces the whole file with a single key. The loaded object still holds closeToTray true and
  // lowBalance 4.75 from the first load, so the checks below show that Load puts absent keys back
  // to their defaults instead of leaving old values in place.
  WriteRaw(folder.Path() / kSettingsFileName, "[ui]\nDialLinksAtOnce=true\n");
  loaded.Load(folder.Path());
  EXPECT_TRUE(loaded.dialLinksAtOnce);
  EXPECT_FALSE(loaded.closeToTray);
  EXPECT_DOUBLE_EQ(loaded.lowBalance, kDefaultLowBalance);
}

}  // namespace
