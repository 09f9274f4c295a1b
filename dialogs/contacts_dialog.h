// CAddNewContact: the address-book dialog. It lists the contacts of "contact.txt", saves a new
// one, deletes the selected one, and hands the selected contact's number back to its opener.
//
//   "Save"   (Enter)          appends the name and number and shows the list again; stays open
//   "Delete" (Delete key)     removes the selected contact from the file and the list
//   "Call"                    selectedNumber = the selected contact's number; ends with Accepted
//   "Sms"                     selectedNumber = the selected contact's number; ends with Rejected
//   "Cancel" (Escape, close)  ends with Rejected; selectedNumber stays as it was
//
// "Call", "Sms" and "Delete" do nothing while no contact is selected. The file is the only
// store: the list is read from it afresh every time it is shown.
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
class CAddNewContact;
}

class CAddNewContact : public QDialog {
  Q_OBJECT

 public:
  // contacts: the address book's model to show and keep current; null, one of the dialog's own.
  explicit CAddNewContact(std::filesystem::path folder, QWidget* parent = nullptr,
                          ContactsModel* contacts = nullptr);
  ~CAddNewContact() override;

  // Preset by the opener before the dialog is shown (it fills the number box); after the
  // dialog has ended with "Call" or "Sms", the number of the contact chosen.
  std::string selectedNumber;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnSave();
  void OnDelete();
  void OnCall();
  void OnSms();
  void FillContactList();
  int FirstSelectedRow() const;
  // Sets selectedNumber from the selected row and reports whether there was one.
  bool TakeSelectedNumber();
  void ShowProblem(const std::string& message);

  std::unique_ptr<Ui::CAddNewContact> ui;
  std::filesystem::path folder;
  ContactsModel* contacts;
  bool opened = false;
};
