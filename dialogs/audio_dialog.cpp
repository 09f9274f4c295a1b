#include "dialogs/audio_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "dialogs/dialog_log.h"
#include "ui_audio_dialog.h"
#include "widgets/accessible_names.h"
#include "widgets/look.h"

namespace {

constexpr double kMeterFloorDb = -60.0;
constexpr double kFullScale = 32768.0;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

std::string Value(const QComboBox& list) {
  return list.currentData().toString().toStdString();
}

// A processing setting as the tick box leaves it: the stored text while the box says what it
// means for the sound chosen (an empty one keeps following it), else "true" or "false".
std::string Processing(const DialerSettings& settings, const std::string& stored, bool ticked) {
  if (settings.AudioProcessingOn(stored) == ticked) return stored;
  return ticked ? "true" : "false";
}

}  // namespace

// Maps decibels linearly onto the meter. A peak of 16384 is about -6 dB, so 100 * (1 - 6.02 / 60)
// rounds to 90; a peak of 32 lies just below the floor and clamps to 0. Zero is handled first
// because its logarithm is not finite.
int LevelPercent(int peak) {
  if (peak <= 0) return 0;
  const double db = 20.0 * std::log10(std::min(peak / kFullScale, 1.0));
  return static_cast<int>(std::lround(std::clamp(100.0 * (1.0 - db / kMeterFloorDb), 0.0, 100.0)));
}

AudioDialog::AudioDialog(std::filesystem::path dataFolder, const DialerSettings& settings,
                         AudioDialogDevices& soundDevices, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::AudioDialog>()),
      folder(std::move(dataFolder)),
      current(settings),
      devices(soundDevices) {
  UseCorvaneLook();
  ui->setupUi(this);
  NameControlsByTheirLabels(*this);
  const std::vector<AudioDeviceInfo> listed = devices.Devices();
  Fill(*ui->inputList, listed, true, current.audioInput);
  Fill(*ui->outputList, listed, false, current.audioOutput);
  Fill(*ui->ringList, listed, false, current.audioRing);
  devices.WatchDevices(
      [this] { QMetaObject::invokeMethod(this, &AudioDialog::ShowDevices, Qt::QueuedConnection); });
  ui->echoCancelBox->setChecked(current.AudioProcessingOn(current.echoCancel));
  ui->noiseSuppressionBox->setChecked(current.AudioProcessingOn(current.noiseSuppression));
  ui->autoGainBox->setChecked(current.AudioProcessingOn(current.autoGain));
  FillSound();
  connect(ui->soundList, &QComboBox::currentIndexChanged, this, &AudioDialog::ShowSoundChoice);
  connect(ui->inputList, &QComboBox::currentIndexChanged, this, &AudioDialog::OpenMicrophone);
  connect(ui->ringList, &QComboBox::currentIndexChanged, this, [this] {
    if (ui->testButton->isChecked()) OnTest(true);
  });
  connect(ui->testButton, &QPushButton::toggled, this, &AudioDialog::OnTest);
  connect(ui->okButton, &QPushButton::clicked, this, &AudioDialog::OnOk);
  connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  levelTimer.setObjectName(QStringLiteral("levelTimer"));
  connect(&levelTimer, &QTimer::timeout, this, &AudioDialog::ShowLevel);
  OpenMicrophone();
  ShowSoundChoice();
  levelTimer.start(kLevelPeriodMs);
}

void AudioDialog::FillSound() {
  QComboBox& list = *ui->soundList;
  list.addItem(tr("Sound card"), QString::fromLatin1(kDefaultAudioDevice));
  list.addItem(tr("No audio (calls stay silent)"), QString::fromLatin1(kNoDeviceName));
  const std::optional<DeviceChoice> choice = ParseDeviceChoice(current.audioDevice);
  if (choice && choice->kind == DeviceChoice::Kind::kFiles) {
    list.addItem(tr("Audio files (plays %1, records into %2)")
                     .arg(Q(choice->inputPath), Q(choice->outputPath)),
                 Q(current.audioDevice));
  }
  list.setCurrentIndex(std::max(0, list.findData(Q(current.audioDevice))));
}

void AudioDialog::ShowSoundChoice() {
  const bool soundCard = Value(*ui->soundList) == kDefaultAudioDevice;
  for (QWidget* control : std::initializer_list<QWidget*>{
           ui->inputList, ui->outputList, ui->ringList, ui->testButton, ui->levelMeter}) {
    control->setEnabled(soundCard);
  }
  if (!soundCard) ui->testButton->setChecked(false);
  ui->levelMeter->setEnabled(soundCard && microphone != nullptr && microphone->Recording());
  // A processing key left empty follows the sound chosen: on for the sound card.
  const std::pair<QCheckBox*, const std::string*> boxes[] = {
      {ui->echoCancelBox, &current.echoCancel},
      {ui->noiseSuppressionBox, &current.noiseSuppression},
      {ui->autoGainBox, &current.autoGain}};
  for (const auto& [box, stored] : boxes) {
    if (stored->empty()) box->setChecked(soundCard);
  }
}

AudioDialog::~AudioDialog() {
  devices.WatchDevices({});
  levelTimer.stop();
  microphone.reset();
  if (ui->testButton->isChecked()) devices.StopRingTone();
}

void AudioDialog::Fill(QComboBox& list, const std::vector<AudioDeviceInfo>& listed, bool recording,
                       const std::string& chosen) {
  const auto fits = [recording](const AudioDeviceInfo& device) {
    return recording ? device.canRecord : device.canPlay;
  };
  const auto shown = [](const AudioDeviceInfo& device) {
    return Q(device.description.empty() ? device.name : device.description);
  };
  const auto named = std::find_if(listed.begin(), listed.end(),
                                  [&](const AudioDeviceInfo& d) { return fits(d) && d.isDefault; });
  list.addItem(named == listed.end() ? tr("Default") : tr("Default (%1)").arg(shown(*named)),
               QString());
  bool found = chosen.empty() || chosen == kNoDeviceName;
  for (const AudioDeviceInfo& device : listed) {
    if (!fits(device)) continue;
    // A name listed twice (two host APIs) is one choice: the first such device is opened.
    if (list.findData(Q(device.name)) >= 0) continue;
    list.addItem(shown(device), Q(device.name));
    found = found || device.name == chosen;
  }
  list.addItem(QString::fromLatin1(kNoDeviceName), QString::fromLatin1(kNoDeviceName));
  if (!found) {
    list.addItem(tr("%1 (not found: the default device is used)").arg(Q(chosen)), Q(chosen));
  }
  list.setCurrentIndex(std::max(0, list.findData(Q(chosen))));
}

void AudioDialog::ShowDevices() {
  const std::vector<AudioDeviceInfo> listed = devices.Devices();
  const std::pair<QComboBox*, bool> lists[] = {
      {ui->inputList, true}, {ui->outputList, false}, {ui->ringList, false}};
  for (const auto& [list, recording] : lists) {
    // The choice stays what it was, so the meter and the tone go on as they are.
    const std::string chosen = Value(*list);
    const QSignalBlocker quiet(list);
    list->clear();
    Fill(*list, listed, recording, chosen);
  }
}

DialerSettings AudioDialog::Chosen() const {
  DialerSettings chosen = current;
  chosen.audioInput = Value(*ui->inputList);
  chosen.audioOutput = Value(*ui->outputList);
  chosen.audioRing = Value(*ui->ringList);
  chosen.audioDevice = Value(*ui->soundList);
  chosen.echoCancel = Processing(chosen, current.echoCancel, ui->echoCancelBox->isChecked());
  chosen.noiseSuppression =
      Processing(chosen, current.noiseSuppression, ui->noiseSuppressionBox->isChecked());
  chosen.autoGain = Processing(chosen, current.autoGain, ui->autoGainBox->isChecked());
  return chosen;
}

void AudioDialog::OpenMicrophone() {
  microphone.reset();
  microphone = devices.OpenMicrophone(Value(*ui->inputList));
  const bool recording = microphone != nullptr && microphone->Recording();
  ui->levelMeter->setEnabled(recording);
  ui->levelMeter->setValue(0);
}

void AudioDialog::ShowLevel() {
  if (microphone == nullptr) return;
  ui->levelMeter->setValue(LevelPercent(microphone->TakePeak()));
}

void AudioDialog::OnTest(bool playing) {
  devices.StopRingTone();
  ui->noteLine->clear();
  if (!playing || devices.PlayRingTone(Value(*ui->ringList))) return;
  ui->noteLine->setText(
      tr("No sound device could play the ring tone. Check that a speaker or headset is connected, "
         "or choose another device."));
  const QSignalBlocker quiet(ui->testButton);
  ui->testButton->setChecked(false);
}

void AudioDialog::OnOk() {
  const StoreResult saved = SaveAudioDevices(folder, Chosen());
  if (!saved) {
    qCWarning(dialogLog).noquote() << "message:" << Q(saved.message);
    QMessageBox::warning(this, windowTitle(), Q(saved.message));
    return;
  }
  accept();
}

void AudioDialog::done(int result) {
  levelTimer.stop();
  microphone.reset();
  ui->testButton->setChecked(false);
  QDialog::done(result);
}
