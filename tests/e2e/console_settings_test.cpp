// The console dialer with a settings.ini it cannot wholly use: it says so on standard error,
// one line for the key it does not know, and goes on with the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/child_process.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

using namespace std::chrono_literals;

TEST_F(EndToEnd, AnUnknownSettingIsNamedOnStandardErrorAndTheDialerGoesOn) {
  const auto folder = root_ / "dialer";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "settings.ini") << "[Portal]\nhost=127.0.0.1:1\nhots=10.0.0.1\n"
                                            "[audio]\nDevice=none\n";
  const auto errors = root_ / "cli.stderr";
  ChildProcess cli(CORVANE_CLI_PATH, {"--data-dir", folder.string()}, errors.string());
  cli.Send("status");
  ASSERT_TRUE(cli.WaitForPrefix("status ", 10s));
  cli.Send("quit");
  ASSERT_EQ(cli.Wait(10s), 0);

  // Standard error is read after the dialer has ended, so a second warning written late would be
  // seen too.
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string warning = "corvane-cli: warning: " + (folder / "settings.ini").string() +
                              ":3: unknown key \"hots\" in [Portal]; it is ignored\n";
  EXPECT_NE(text.find(warning), std::string::npos) << text;
  // The first and the last "warning:" are at the same place only when there is one. Two absent
  // ones would also be equal, but the check above has ruled that out.
  EXPECT_EQ(text.find("warning:"), text.rfind("warning:")) << "one warning line\n" << text;
}

}  // namespace

namespace {

// The first run changes the volume and the second, on the same folder, has to start with it.
// StartDialer is not used, as it would write settings.ini anew.
TEST_F(EndToEnd, TheVolumeCommandSetsTheSpeakerAndSettingsIniKeepsItForTheNextStart) {
  const auto folder = root_ / "dialer";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "settings.ini") << "; mine\n[audio]\nDevice=none\n";
  const auto errors = root_ / "cli.stderr";
  {
    ChildProcess cli(CORVANE_CLI_PATH, {"--data-dir", folder.string()}, errors.string());
    cli.Send("volume");
    // The file has no Volume key yet, so 100 is what the dialer uses without one.
    EXPECT_EQ(cli.WaitForPrefix("volume ", 10s), "volume 100");
    cli.Send("volume 35");
    EXPECT_EQ(cli.WaitForPrefix("volume 35", 10s), "volume 35");
    cli.Send("volume 120");
    // The refused 120 must not disturb the 35 set before it, as the saved file shows.
    EXPECT_EQ(cli.WaitForPrefix("refused ", 10s), "refused volume takes 0 to 100 per cent");
    cli.Send("quit");
    ASSERT_EQ(cli.Wait(10s), 0);
  }
  std::ifstream in(folder / "settings.ini");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compared whole: the user's comment and the Device line stay as they were, Volume is added to
  // the [audio] section, and no other setting is written out.
  EXPECT_EQ(text, "; mine\n[audio]\nDevice=none\nVolume=35\n");

  ChildProcess again(CORVANE_CLI_PATH, {"--data-dir", folder.string()}, errors.string());
  again.Send("volume");
  EXPECT_EQ(again.WaitForPrefix("volume ", 10s), "volume 35");
  again.Send("quit");
  ASSERT_EQ(again.Wait(10s), 0);
}

}  // namespace
