// CorvaneSetting: the account dialog, where the subscriber sees and changes the stored
// account (user name, password, caller id; the operator-code box stays hidden, since this
// edition has its operator code built in).
//
// Each showing reads "Sample.txt" afresh. "Save" (also Enter) stores the four boxes and closes
// the dialog; a save the store refuses is explained and the dialog stays open. "Reset" brings
// the stored values back. The close box saves nothing.
//
// Threads: the user-interface thread. Ownership: Qt's parent-child rule; borrows nothing.
#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>

namespace Ui {
class CorvaneSetting;
}

class CorvaneSetting : public QDialog {
  Q_OBJECT

 public:
  explicit CorvaneSetting(std::filesystem::path dataFolder, QWidget* parent = nullptr);
  ~CorvaneSetting() override;

  void FillFields();
  void OnSave();
  void OnReset() { FillFields(); }

 private:
  std::filesystem::path dataFolder;
  std::unique_ptr<Ui::CorvaneSetting> controls;
};
