#include "dialogs/call_log_dialog.h"

#include <QMessageBox>
#include <QTreeView>
#include <algorithm>

#include "dialogs/dialog_log.h"
#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "ui_call_log_dialog.h"
#include "widgets/look.h"
#include "widgets/shown_texts.h"

CCallLogDlg::CCallLogDlg(std::filesystem::path folder, QWidget* parent, CallLogModel* shared)
    : QDialog(parent),
      ui(std::make_unique<Ui::CCallLogDlg>()),
      folder(std::move(folder)),
      calls(shared != nullptr ? shared : new CallLogModel(this->folder, this)) {
  UseCorvaneLook();
  ui->setupUi(this);
  ui->callList->setModel(calls);
  // A reset of the model (another view's change) gives the header its default widths again.
  const auto widths = [this] {
    ui->callList->setColumnWidth(0, kNumberColumnWidth);
    ui->callList->setColumnWidth(1, kTimeColumnWidth);
    ui->callList->setColumnWidth(2, kDurationColumnWidth);
    ui->callList->setColumnWidth(3, kCostColumnWidth);
  };
  connect(calls, &QAbstractItemModel::modelReset, this, widths);
  widths();
  connect(ui->clearButton, &QPushButton::clicked, this, &CCallLogDlg::OnClear);
  connect(ui->callButton, &QPushButton::clicked, this, &CCallLogDlg::OnCall);
  connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  FillCallList();
}

CCallLogDlg::~CCallLogDlg() = default;

void CCallLogDlg::FillCallList() {
  calls->Reload();
}

void CCallLogDlg::OnClear() {
  StoreResult cleared = ClearCallLog(folder);
  if (cleared) cleared = ClearCallCosts(folder);
  FillCallList();
  if (!cleared) {
    qCWarning(dialogLog).noquote() << "message:" << QString::fromStdString(cleared.message);
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(),
                         ShownText(cleared.message));
  }
}

void CCallLogDlg::OnCall() {
  const QModelIndexList selected = ui->callList->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  const auto first = std::min_element(
      selected.begin(), selected.end(),
      [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const size_t row = static_cast<size_t>(first->row());
  if (row >= static_cast<size_t>(calls->rowCount())) return;
  selectedNumber = calls->Record(static_cast<int>(row)).number;
  accept();
}
