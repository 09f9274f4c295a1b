// The audio dialog on the window's own sound-card devices, against a PulseAudio of the test's
// own: a headset sink plugged in while the dialog is open appears in its lists by its
// description, becomes "Default" when the server makes it the default, and goes when unplugged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "agent/dialer_agent_events.h"
#include "dialogs/audio_dialog.h"
#include "tests/e2e/sound_server.h"
#include "ui/window_back_end.h"

namespace {

namespace fs = std::filesystem;

// Checks that the audio dialog's open lists follow a live sound server. The test starts a private
// server, builds the real back end and the dialog on its devices, then adds, promotes and removes
// a second sink with pactl. After each step it polls the list's texts until they match, since the
// server's news arrives through the event loop. Without the tools or a working server the test is
// skipped.
QStringList Items(const QComboBox& list) {
  QStringList items;
  for (int i = 0; i < list.count(); ++i) items << list.itemText(i);
  return items;
}

TEST(AudioDialogOnASoundServer, AHeadsetPluggedInWhileItIsOpenAppearsBecomesDefaultAndGoes) {
  if (std::system("command -v pulseaudio >/dev/null && command -v pactl >/dev/null") != 0) {
    GTEST_SKIP() << "pulseaudio and pactl are missing";
  }
  char pattern[] = "/tmp/corvane-audio-dialog-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  {
    // This inner block destroys the dialog, devices, back end and server, in that order, before
    // remove_all deletes the folder they work in.
    PrivateSoundServer server(root / "pulse", {"call"});
    if (!server.Running()) GTEST_SKIP() << "PulseAudio cannot start here:\n" << server.Log();
    const fs::path data = root / "data";
    fs::create_directories(data);
    // The unnamed stream closes at the end of this statement, so the settings are fully on disk
    // before the back end is made.
    std::ofstream(data / "settings.ini") << "[portal]\nHost=127.0.0.1:1\n[audio]\nDevice=device\n";
    DialerAgentEvents events;
    std::unique_ptr<WindowBackEnd> backEnd =
        SessionBackEndFactory(data, "", false)(events, [](const std::string&) {});
    std::unique_ptr<AudioDialogDevices> devices = backEnd->AudioDevices();
    AudioDialog dialog(data, backEnd->Settings(), *devices);
    dialog.show();
    const QComboBox& outputs = *dialog.findChild<QComboBox*>("outputList");
    EXPECT_EQ(outputs.itemText(0), "Default (Null Output)")
        << Items(outputs).join(", ").toStdString();

    // pactl prints the index of the module it loaded; it is kept because unloading below needs it.
    const std::string headset = CommandOutput(
        "pactl load-module module-null-sink sink_name=headset rate=8000 channels=1 "
        "sink_properties=device.description=USB-Headset");
    ASSERT_FALSE(headset.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Items(outputs).contains("USB-Headset"); }, 10000))
        << Items(outputs).join(", ").toStdString();
    EXPECT_TRUE(Items(*dialog.findChild<QComboBox*>("ringList")).contains("USB-Headset"));

    ASSERT_EQ(std::system("pactl set-default-sink headset"), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return outputs.itemText(0) == "Default (USB-Headset)"; }, 10000))
        << Items(outputs).join(", ").toStdString();

    ASSERT_EQ(std::system(("pactl unload-module " + headset).c_str()), 0);
    // contains() compares whole entries, so a first row reading "Default (USB-Headset)" does not
    // count as the headset's own row.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Items(outputs).contains("USB-Headset"); }, 10000))
        << Items(outputs).join(", ").toStdString();
  }
  fs::remove_all(root);
}

}  // namespace
