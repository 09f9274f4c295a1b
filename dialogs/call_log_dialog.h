// CCallLogDlg: the call-history dialog. It lists the records of "callLog.txt" newest first,
// with each call's cost where "callCost.txt" knows it, empties the log, and hands one record's
// number back to the main window, which dials it.
//
//   "Clear"                    empties both files and the list at once, without asking
//   "Call"                     selectedNumber = the selected record's number; ends with Accepted
//   "Sms"                      does nothing
//   "OK" (Enter)               ends with Accepted, selectedNumber empty
//   "Cancel" (Escape, close)   ends with Rejected, selectedNumber empty
//
// "Call" does nothing while no record is selected.
//
// Threads: the user-interface thread. Ownership: the opener owns the dialog (usually on its
// stack, shown with exec()); the dialog owns its controls.
#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/record_models.h"
#include "store/record_formats.h"

namespace Ui {
class CCallLogDlg;
}

class CCallLogDlg : public QDialog {
  Q_OBJECT

 public:
  // calls: the call log's model to show and keep current; null, one of the dialog's own.
  explicit CCallLogDlg(std::filesystem::path folder, QWidget* parent = nullptr,
                       CallLogModel* calls = nullptr);
  ~CCallLogDlg() override;

  // The number of the record chosen with "Call"; empty otherwise.
  std::string selectedNumber;

  static constexpr int kNumberColumnWidth = 119;
  static constexpr int kTimeColumnWidth = 144;
  static constexpr int kDurationColumnWidth = 119;
  static constexpr int kCostColumnWidth = 80;

 private:
  void FillCallList();
  void OnClear();
  void OnCall();

  std::unique_ptr<Ui::CCallLogDlg> ui;
  std::filesystem::path folder;
  CallLogModel* calls;
};
