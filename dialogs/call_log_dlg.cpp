#include "dialogs/call_log_dlg.h"

#include <QMessageBox>
#include <QTreeWidget>
#include <algorithm>

#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "ui/look.h"
#include "ui_call_log.h"

CCallLogDlg::CCallLogDlg(std::filesystem::path folder, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CCallLogDlg>()), folder(std::move(folder)) {
  UseCorvaneLook();
  ui->setupUi(this);
  ui->callList->setColumnWidth(0, kNumberColumnWidth);
  ui->callList->setColumnWidth(1, kTimeColumnWidth);
  ui->callList->setColumnWidth(2, kDurationColumnWidth);
  ui->callList->setColumnWidth(3, kCostColumnWidth);
  connect(ui->clearButton, &QPushButton::clicked, this, &CCallLogDlg::OnClear);
  connect(ui->callButton, &QPushButton::clicked, this, &CCallLogDlg::OnCall);
  connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  FillCallList();
}

CCallLogDlg::~CCallLogDlg() = default;

void CCallLogDlg::FillCallList() {
  newestFirst = LoadCallLog(folder);
  std::reverse(newestFirst.begin(), newestFirst.end());
  const std::map<std::string, std::string> costs = LoadCallCosts(folder);
  ui->callList->clear();
  for (const CallLogEntry& record : newestFirst) {
    // Log records and costs share no index; they meet through the key built from the record. A
    // record without a cost keeps its row with an empty cost cell.
    const auto cost = costs.find(CallCostKey(record));
    ui->callList->addTopLevelItem(new QTreeWidgetItem(
        {QString::fromStdString(record.number), QString::fromStdString(record.time),
         QString::fromStdString(record.duration),
         cost == costs.end() ? QString() : QString::fromStdString(cost->second)}));
  }
}

void CCallLogDlg::OnClear() {
  StoreResult cleared = ClearCallLog(folder);
  // The costs are cleared only once the log is, so a failed first step keeps both and its message
  // is the one shown. The list is refilled in either case and shows what is left.
  if (cleared) cleared = ClearCallCosts(folder);
  FillCallList();
  if (!cleared) {
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(),
                         QString::fromStdString(cleared.message));
  }
}

void CCallLogDlg::OnCall() {
  const QModelIndexList selected = ui->callList->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  // With several rows selected, the topmost is used: rows 5 and 3 give row 3.
  const auto first = std::min_element(
      selected.begin(), selected.end(),
      [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const size_t row = static_cast<size_t>(first->row());
  if (row >= newestFirst.size()) return;
  selectedNumber = newestFirst[row].number;
  accept();
}
