/*
 * Shows the stored account in a form and writes it back on request. FillFields loads the record
 * both at construction and on reset, so edits not yet saved are overwritten. OnSave builds a fresh
 * record from the boxes and closes the dialog only if the store accepts it.
 */
#include "ui/account_dialog.h"

#include <QMessageBox>

#include "store/account_store.h"
#include "ui/window_log.h"
#include "ui_account_dialog.h"
#include "widgets/dialog_units.h"
#include "widgets/look.h"

namespace {

constexpr QSize kLayoutDialogUnits{193, 164};

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

CorvaneSetting::CorvaneSetting(std::filesystem::path folder, QWidget* parent)
    : QDialog(parent), dataFolder(std::move(folder)), controls(new Ui::CorvaneSetting) {
  UseCorvaneLook();
  controls->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // The layout size scales with the dialog's font, and expandedTo raises either side that falls
  // below the minimum hint.
  resize(DialogUnitsToPixels(fontMetrics(), kLayoutDialogUnits.width(), kLayoutDialogUnits.height())
             .expandedTo(minimumSizeHint()));
  connect(controls->saveButton, &QPushButton::clicked, this, &CorvaneSetting::OnSave);
  connect(controls->resetButton, &QPushButton::clicked, this, &CorvaneSetting::OnReset);
  FillFields();
}

// Defined here because unique_ptr needs the complete Ui::CorvaneSetting to delete it, and the
// header only declares that type.
CorvaneSetting::~CorvaneSetting() = default;

void CorvaneSetting::FillFields() {
  const LoadedAccount account = LoadAccount(dataFolder);
  controls->operatorCodeEdit->setText(Q(account.record.operatorCode));
  controls->userNameEdit->setText(Q(account.record.userName));
  controls->passwordEdit->setText(Q(account.record.password));
  controls->callerIdEdit->setText(Q(account.record.callerId));
  controls->accountProblemLine->setText(Q(account.message));
  controls->accountProblemLine->setVisible(!account.message.empty());
  // This edition's operator code is built in; the stored one is kept but never shown.
  controls->operatorCodeEdit->hide();
  controls->operatorCodeLabel->hide();
}

void CorvaneSetting::OnSave() {
  AccountRecord record;
  // The operator code box is hidden but still holds what FillFields loaded, so saving keeps the
  // stored code.
  record.operatorCode = controls->operatorCodeEdit->text().toStdString();
  record.userName = controls->userNameEdit->text().toStdString();
  record.password = controls->passwordEdit->text().toStdString();
  record.callerId = controls->callerIdEdit->text().toStdString();
  const StoreResult saved = SaveAccount(dataFolder, record);
  if (!saved) {
    qCWarning(windowLog).noquote() << "message:" << Q(saved.message);
    QMessageBox::warning(this, windowTitle(), Q(saved.message));
    return;
  }
  accept();
}
