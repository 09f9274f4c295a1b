/*
 * Runs the audio settings dialog against fake sound devices and a temporary data folder, checking
 * what it shows, what it opens or plays, and what reaches settings.ini. A test adjusts the stored
 * settings, builds a dialog from them and works its widgets by object name. It then reads the
 * outcome from the dialog, from the fake's record of calls, or by loading the file into fresh
 * settings. Folder, devices and settings are rebuilt before each test, so no test depends on what
 * another left behind.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <thread>

#include "dialogs/audio_dialog.h"
#include "tests/dialogs/dialog_test_support.h"
#include "tests/dialogs/fake_audio_devices.h"
#include "tests/support/mnemonics.h"
#include "tests/support/qtest_world_main.h"

namespace {

// The lookup is by object name and type, so it gives null when the dialog has no combo box of that
// name.
QComboBox* List(QWidget& dialog, const char* name) {
  return dialog.findChild<QComboBox*>(name);
}

QStringList Items(QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// Selects by the exact visible text, as a user would. A failed QVERIFY2 returns from this helper
// only: the calling test is marked as failed but carries on with the old selection.
void Choose(QComboBox* list, const QString& text) {
  const int index = list->findText(text);
  QVERIFY2(index >= 0, qPrintable(text));
  list->setCurrentIndex(index);
}

int Meter(QWidget& dialog) {
  return dialog.findChild<QProgressBar*>("levelMeter")->value();
}

}  // namespace

class AudioDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function. The input is a listed device, the output is
  // "none" and the ring device is left unset, so the three lists start in three different states.
  void init() {
    folder = std::make_unique<TempDataFolder>();
    devices = std::make_unique<FakeAudioDevices>();
    stored = DialerSettings();
    stored.audioInput = "USB Headset";
    stored.audioOutput = "none";
  }
  void cleanup() {
    devices.reset();
    folder.reset();
  }

  // Each list offers only devices of its direction: the webcam is missing from the two playback
  // lists and the HDMI output from the input list. The ring device was never set, which shows as
  // "Default".
  void listsDefaultTheDevicesThatFitAndNoneWithTheStoredChoicesChosen() {
    AudioDialog dialog(folder->Path(), stored, *devices);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), "Audio");
    QCOMPARE(Items(List(dialog, "inputList")),
             QStringList(
                 {"Default", "Built-in Audio Analog Stereo", "USB Headset", "Webcam Mic", "none"}));
    const QStringList players{"Default", "Built-in Audio Analog Stereo", "USB Headset",
                              "HDMI Output", "none"};
    QCOMPARE(Items(List(dialog, "outputList")), players);
    QCOMPARE(Items(List(dialog, "ringList")), players);
    QCOMPARE(List(dialog, "inputList")->currentText(), "USB Headset");
    QCOMPARE(List(dialog, "outputList")->currentText(), "none");
    QCOMPARE(List(dialog, "ringList")->currentText(), "Default");
    QCOMPARE(WithoutMnemonic(dialog.findChild<QPushButton*>("testButton")->text()), "Test");
  }

  // The audio files entry is offered only when the stored device already names files, so
  // "file:in.wav:out.wav" gives three entries and the other two values give two. The input list
  // and the test button work only with the sound card.
  void offersSoundCardNoAudioAndTheFilesWhereSetAndStoresTheChoice() {
    const struct {
      const char* device;
      QStringList offered;
      const char* shown;
    } cases[] = {
        {"device", {"Sound card", "No audio (calls stay silent)"}, "Sound card"},
        {"none", {"Sound card", "No audio (calls stay silent)"}, "No audio (calls stay silent)"},
        {"file:in.wav:out.wav",
         {"Sound card", "No audio (calls stay silent)",
          "Audio files (plays in.wav, records into out.wav)"},
         "Audio files (plays in.wav, records into out.wav)"},
    };
    for (const auto& c : cases) {
      stored.audioDevice = c.device;
      AudioDialog dialog(folder->Path(), stored, *devices);
      QCOMPARE(Items(List(dialog, "soundList")), c.offered);
      QCOMPARE(List(dialog, "soundList")->currentText(), c.shown);
      QCOMPARE(List(dialog, "inputList")->isEnabled(), stored.audioDevice == "device");
      QCOMPARE(dialog.findChild<QPushButton*>("testButton")->isEnabled(),
               stored.audioDevice == "device");
    }
    // The volume is a setting this dialog is not asked to change, so finding 40 after each OK
    // shows that saving leaves it alone.
    WriteRaw(*folder / "settings.ini", "[audio]\nDevice=device\nVolume=40\n");
    stored.audioDevice = "device";
    // The order matters: the first pass leaves "none" in the file while the second dialog still
    // opens with "device". Its OK must therefore write "device" although the selection equals what
    // it was opened with.
    for (const auto& [choice, stores] :
         {std::pair{"No audio (calls stay silent)", "none"}, {"Sound card", "device"}}) {
      AudioDialog dialog(folder->Path(), stored, *devices);
      Choose(List(dialog, "soundList"), choice);
      Click(&dialog, "okButton");
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(dialog.Chosen().audioDevice, stores);
      DialerSettings loaded;
      loaded.Load(folder->Path());
      QCOMPARE(loaded.audioDevice, stores);
      QCOMPARE(loaded.speakerVolume, 40);
    }
  }

  // A failed tone must release the button again, or it would look as if something were playing.
  // The next successful try also has to clear the old message.
  void testSaysWhenNoDeviceCouldPlayTheTone() {
    AudioDialog dialog(folder->Path(), stored, *devices);
    auto* test = dialog.findChild<QPushButton*>("testButton");
    auto* note = dialog.findChild<QLabel*>("noteLine");
    devices->playable = false;
    test->click();
    QVERIFY2(note->text().startsWith("No sound device could play the ring tone."),
             qPrintable(note->text()));
    QVERIFY(!test->isChecked());
    devices->playable = true;
    test->click();
    QVERIFY(test->isChecked());
    QVERIFY(note->text().isEmpty());
  }

  void okWritesTheChoicesToSettingsIniAndKeepsItsOtherLines() {
    WriteRaw(*folder / "settings.ini",
             "; by hand\n[portal]\nHost=10.0.0.1\n[audio]\nDevice=device\n");
    AudioDialog dialog(folder->Path(), stored, *devices);
    dialog.show();
    // "Default" is stored as an empty string and "none" as that word, so the two stay
    // distinguishable in the file.
    Choose(List(dialog, "inputList"), "Default");
    Choose(List(dialog, "outputList"), "HDMI Output");
    Choose(List(dialog, "ringList"), "none");
    Click(&dialog, "okButton");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    DialerSettings loaded;
    loaded.Load(folder->Path());
    QCOMPARE(loaded.audioInput, "");
    QCOMPARE(loaded.audioOutput, "HDMI Output");
    QCOMPARE(loaded.audioRing, "none");
    QCOMPARE(loaded.audioDevice, "device");
    QCOMPARE(loaded.portalHost, "10.0.0.1");
    QVERIFY(ReadRaw(*folder / "settings.ini").starts_with("; by hand\n[portal]\nHost=10.0.0.1\n"));
    const DialerSettings chosen = dialog.Chosen();
    QCOMPARE(chosen.audioOutput, "HDMI Output");
    QCOMPARE(chosen.audioRing, "none");
  }

  // An empty setting means that the box follows the sound choice: ticked for "device", unticked
  // for files. An explicit "off" wins over that. The automatic gain setting stays empty in all
  // three cases, so its box depends on the device alone.
  void theTickBoxesShowTheProcessingAndOkStoresOnlyWhatWasChanged() {
    struct Case {
      const char* device;
      const char* echoCancel;
      bool ticked;  // as the dialog opens
    };
    const Case cases[] = {
        {"device", "", true}, {"file:in.wav:out.wav", "", false}, {"device", "off", false}};
    for (const Case& c : cases) {
      stored.audioDevice = c.device;
      stored.echoCancel = c.echoCancel;
      AudioDialog dialog(folder->Path(), stored, *devices);
      QCOMPARE(dialog.findChild<QCheckBox*>("echoCancelBox")->isChecked(), c.ticked);
      QCOMPARE(dialog.findChild<QCheckBox*>("autoGainBox")->isChecked(),
               std::string(c.device) == "device");
      // Nothing changed: the stored text stays as it was.
      QCOMPARE(dialog.Chosen().echoCancel, std::string(c.echoCancel));
    }
    // The last case left "off" behind, so the setting is emptied again to let the echo box follow
    // the device.
    stored.audioDevice = "device";
    stored.echoCancel = "";
    AudioDialog dialog(folder->Path(), stored, *devices);
    dialog.show();
    dialog.findChild<QCheckBox*>("noiseSuppressionBox")->setChecked(false);
    Click(&dialog, "okButton");
    DialerSettings loaded;
    loaded.Load(folder->Path());
    // The changed box is stored as an explicit "false", which turns the processing off even though
    // the device is a sound card.
    QVERIFY(!loaded.AudioProcessingOn(loaded.noiseSuppression));
    QCOMPARE(loaded.noiseSuppression, "false");
    // An untouched box keeps following the device.
    QCOMPARE(loaded.echoCancel, "");

    // Choosing no audio: the boxes left to follow the sound untick, and stay left to it.
    AudioDialog silent(folder->Path(), loaded, *devices);
    Choose(List(silent, "soundList"), "No audio (calls stay silent)");
    QVERIFY(!silent.findChild<QCheckBox*>("echoCancelBox")->isChecked());
    QVERIFY(!silent.findChild<QCheckBox*>("noiseSuppressionBox")->isChecked());
    QCOMPARE(silent.Chosen().echoCancel, "");
    QCOMPARE(silent.Chosen().noiseSuppression, "false");
  }

  void cancelWritesNothing() {
    AudioDialog dialog(folder->Path(), stored, *devices);
    dialog.show();
    Choose(List(dialog, "outputList"), "USB Headset");
    Click(&dialog, "cancelButton");
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The folder starts without a settings file, so its mere existence would show that Cancel had
    // written something.
    QVERIFY(!std::filesystem::exists(*folder / "settings.ini"));
  }

  // The note in brackets belongs to the display only. OK must store the bare name, so that the
  // choice applies again once the device is back.
  void aStoredDeviceNotConnectedStaysChosenAndTheDefaultIsSaidToBeUsed() {
    stored.audioInput = "Old Headset";
    stored.audioRing = "Gone Speaker";
    AudioDialog dialog(folder->Path(), stored, *devices);
    dialog.show();
    QCOMPARE(List(dialog, "inputList")->currentText(),
             "Old Headset (not found: the default device is used)");
    QCOMPARE(List(dialog, "ringList")->currentText(),
             "Gone Speaker (not found: the default device is used)");
    // The microphone is requested under the stored name, even though that device is not in the
    // list.
    QCOMPARE(devices->microphones, std::vector<std::string>{"Old Headset"});
    Click(&dialog, "okButton");
    DialerSettings loaded;
    loaded.Load(folder->Path());
    QCOMPARE(loaded.audioInput, "Old Headset");
    QCOMPARE(loaded.audioRing, "Gone Speaker");
  }

  void theListsFollowTheSoundSystemWhileOpenAndKeepTheirChoices() {
    stored.audioOutput = "";
    AudioDialog dialog(folder->Path(), stored, *devices);
    dialog.show();
    // The dialog has registered its callback by now. Without it the thread below would call an
    // empty function.
    QVERIFY(devices->watcher);
    // The headset in use goes, a speaker comes (listed by its description) and becomes the
    // default; the sound system says so from a thread of its own.
    devices->listed = {
        {"builtin", true, true, "Built-in Audio Analog Stereo", false},
        {"bluez_sink.earbuds", false, true, "Earbuds", true},
        {"Webcam Mic", true, false, {}, true},
    };
    // The callback is copied into the thread, and join makes sure the notification has been
    // delivered before the lists are examined.
    std::thread([watcher = devices->watcher] { watcher(); }).join();
    // The notice came from another thread, so the check is retried while events are processed,
    // giving the dialog time to refill its lists. Once this list has changed, the others are
    // compared directly.
    QTRY_COMPARE(
        Items(List(dialog, "outputList")),
        QStringList({"Default (Earbuds)", "Built-in Audio Analog Stereo", "Earbuds", "none"}));
    // The missing headset is still the chosen input, so it is added after "none" rather than
    // dropped.
    QCOMPARE(Items(List(dialog, "inputList")),
             QStringList({"Default (Webcam Mic)", "Built-in Audio Analog Stereo", "Webcam Mic",
                          "none", "USB Headset (not found: the default device is used)"}));
    QCOMPARE(List(dialog, "inputList")->currentText(),
             "USB Headset (not found: the default device is used)");
    QCOMPARE(List(dialog, "outputList")->currentText(), "Default (Earbuds)");
    // Still a single entry: refilling the lists did not open the microphone a second time.
    QCOMPARE(devices->microphones, std::vector<std::string>{"USB Headset"});

    Choose(List(dialog, "outputList"), "Earbuds");
    Click(&dialog, "okButton");
    DialerSettings loaded;
    loaded.Load(folder->Path());
    // The user picks the description "Earbuds", but the file receives the device's own name.
    QCOMPARE(loaded.audioOutput, "bluez_sink.earbuds");
    QCOMPARE(loaded.audioInput, "USB Headset");
  }

  // The inner block destroys the dialog while the devices live on. A callback left registered
  // would then call into a dialog that no longer exists.
  void theDialogStopsWatchingWhenItCloses() {
    {
      AudioDialog dialog(folder->Path(), stored, *devices);
      QVERIFY(devices->watcher);
    }
    QVERIFY(!devices->watcher);
  }

  void theMeterShowsTheLevelOfTheChosenMicrophone() {
    AudioDialog dialog(folder->Path(), stored, *devices);
    dialog.show();
    QCOMPARE(devices->microphones, std::vector<std::string>{"USB Headset"});
    QVERIFY(devices->microphone != nullptr);
    // The meter shows the loudest sample since it was last refreshed, whatever its sign: -32768
    // followed by 328 still gives 100. Each refresh starts afresh, so 328 alone then gives 33, and
    // silence gives 0.
    devices->microphone->Speak(-32768);
    devices->microphone->Speak(328);
    dialog.ShowLevel();
    QCOMPARE(Meter(dialog), 100);
    devices->microphone->Speak(328);
    dialog.ShowLevel();
    QCOMPARE(Meter(dialog), 33);
    dialog.ShowLevel();
    QCOMPARE(Meter(dialog), 0);

    Choose(List(dialog, "inputList"), "Webcam Mic");
    // The fake adds a name for each microphone opened, so a new choice shows up as a second entry.
    QCOMPARE(devices->microphones, (std::vector<std::string>{"USB Headset", "Webcam Mic"}));
    QVERIFY(dialog.findChild<QProgressBar*>("levelMeter")->isEnabled());
    Choose(List(dialog, "inputList"), "none");
    QVERIFY(devices->microphone == nullptr);
    QVERIFY(!dialog.findChild<QProgressBar*>("levelMeter")->isEnabled());
    dialog.ShowLevel();
    QCOMPARE(Meter(dialog), 0);

    Choose(List(dialog, "inputList"), "Default");
    Click(&dialog, "cancelButton");
    QVERIFY2(devices->microphone == nullptr, "the microphone closes with the dialog");
  }

  void theMetersScaleRunsFromSixtyDecibelsBelowFullScale() {
    // The scale is logarithmic, with 60 dB spread over 100 percent. A peak of 328 is about a
    // hundredth of 32768, or -40 dB, so (60 - 40) / 60 gives 33. A peak of 3277 is about -20 dB
    // and gives 67. A peak of 32 lies just under -60 dB and is held at 0, as is a negative peak.
    const std::pair<int, int> cases[] = {{0, 0},     {-1, 0},      {32, 0},     {328, 33},
                                         {3277, 67}, {32767, 100}, {32768, 100}};
    for (const auto& [peak, percent] : cases) QCOMPARE(LevelPercent(peak), percent);
  }

  void testPlaysTheRingToneOnTheChosenRingDeviceUntilPressedAgainOrClosed() {
    stored.audioRing = "USB Headset";
    AudioDialog dialog(folder->Path(), stored, *devices);
    dialog.show();
    Click(&dialog, "testButton");
    QCOMPARE(devices->tones, (std::vector<std::string>{"stop", "play USB Headset"}));
    Choose(List(dialog, "ringList"), "HDMI Output");
    QCOMPARE(devices->tones.back(), "play HDMI Output");
    Click(&dialog, "testButton");
    QCOMPARE(devices->tones.back(), "stop");
    Choose(List(dialog, "ringList"), "Default");
    // Each start is preceded by a stop, so the record reads stop, play USB Headset, stop, play
    // HDMI Output, stop: five entries. A sixth would mean that the new choice had touched the
    // player.
    QCOMPARE(devices->tones.size(), size_t{5});  // not playing: a new choice plays nothing

    Click(&dialog, "testButton");
    // The default device is passed to the player as an empty name, so nothing follows the space.
    QCOMPARE(devices->tones.back(), "play ");
    Click(&dialog, "cancelButton");
    QCOMPARE(devices->tones.back(), "stop");
  }

  void aFileThatCannotBeWrittenIsSaidAndTheDialogStaysOpen() {
    // A directory of that name makes writing the file fail without depending on the permissions of
    // the user running the test.
    std::filesystem::create_directory(*folder / "settings.ini");
    AudioDialog dialog(folder->Path(), stored, *devices);
    dialog.show();
    QString said;
    // The answer must be arranged before the click, because the message box runs its own event
    // loop and the click does not return until it is closed.
    AcceptNextMessageBox(&said, &dialog);
    Click(&dialog, "okButton");
    QVERIFY2(said.contains("settings.ini"), qPrintable(said));
    QVERIFY(dialog.isVisible());
    // A dialog that has not finished yet also reports Rejected, so only together with the
    // visibility check does this show that OK did not go through.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  void tabGoesThroughTheListsInReadingOrder() {
    AudioDialog dialog(folder->Path(), stored, *devices);
    dialog.show();
    // Tab skips disabled widgets. The input list and the test button belong in this order only
    // because the default settings leave the sound card chosen.
    const QStringList order{"soundList",  "inputList",     "outputList",          "ringList",
                            "testButton", "echoCancelBox", "noiseSuppressionBox", "autoGainBox",
                            "okButton",   "cancelButton"};
    QCOMPARE(TabOrder(dialog), order);
    QVERIFY(InReadingOrder(dialog, order));
  }

 private:
  std::unique_ptr<TempDataFolder> folder;
  std::unique_ptr<FakeAudioDevices> devices;
  DialerSettings stored;
};

// The class with Q_OBJECT is defined in this source file rather than in a header, so its generated
// .moc file has to be included after it.
CORVANE_QTEST_MAIN(AudioDialogTest)
#include "audio_dialog_test.moc"
