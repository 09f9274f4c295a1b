#include "dialogs/dialog_commands.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "dialogs/add_new_contact.h"
#include "dialogs/call_log_dlg.h"
#include "dialogs/sms_dialog.h"
#include "store/contact_store.h"

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// For " 12 " the first and last kept positions are 1 and 2, giving a length of 2. Text of white
// space alone returns early, since substr would throw on npos.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace

DialogCommands::DialogCommands(std::filesystem::path folder, const DialerSettings& settings,
                               DialogHostWindow& window)
    : folder(std::move(folder)), settings(settings), window(window) {}

void DialogCommands::DialOrHangUp() {
  if (window.CallIsUp()) {
    window.HangUp();
    return;
  }
  const std::string number = Trimmed(window.NumberBoxText());
  if (!number.empty()) window.Dial(number);
}

void DialogCommands::OpenContacts() {
  CAddNewContact dialog(folder, window.DialogParent());
  const int outcome = dialog.exec();
  ContactsClosed(outcome, dialog.selectedNumber);
}

void DialogCommands::SaveNumberAsContact() {
  EditContacts(window.NumberBoxText());
}

void DialogCommands::AddNewContact() {
  EditContacts({});
}

// The dialog's outcome is ignored, so neither "Call" nor "Sms" dials or sends here. The list is
// refreshed after every ending, because the dialog writes saves and deletes to the file at once,
// even if it is then cancelled.
void DialogCommands::EditContacts(const std::string& presetNumber) {
  CAddNewContact dialog(folder, window.DialogParent());
  dialog.selectedNumber = presetNumber;
  dialog.exec();
  window.RefreshContactList();
}

void DialogCommands::OpenCallLog() {
  CCallLogDlg dialog(folder, window.DialogParent());
  dialog.exec();
  CallLogClosed(dialog.selectedNumber);
}

void DialogCommands::OpenSms(const std::string& presetRecipients) {
  CSmsDialog dialog(folder,
                    {settings.smsServiceHost, settings.smsServiceUser, settings.smsServicePassword,
                     settings.smsSenderNumber},
                    window.DialogParent());
  dialog.PresetRecipients(presetRecipients);
  const int outcome = dialog.exec();
  SmsClosed(outcome, dialog.recipients, dialog.message);
}

// The index is checked against a fresh read of the file; one past the end leaves the number box
// unchanged.
void DialogCommands::ContactChosen(int index) {
  if (index < 0) return;
  const std::vector<contactEntry> contacts = LoadContacts(folder);
  if (static_cast<size_t>(index) < contacts.size()) {
    window.SetNumberBoxText(contacts[static_cast<size_t>(index)].number);
  }
}

// The number goes into the box first because DialOrHangUp takes it from there. During a call this
// hangs up instead of dialling.
void DialogCommands::CallContact(int index) {
  ContactChosen(index);
  DialOrHangUp();
}

void DialogCommands::DeleteContact(int index) {
  if (index < 0) return;
  const StoreResult deleted = DeleteContactAt(folder, static_cast<size_t>(index));
  // Emptied only after a successful delete; a failed one keeps the number, and the list is
  // refreshed before the message box blocks.
  if (deleted) window.SetNumberBoxText({});
  window.RefreshContactList();
  if (!deleted) {
    QMessageBox::warning(window.DialogParent(), QGuiApplication::applicationDisplayName(),
                         QString::fromStdString(deleted.message));
  }
}

void DialogCommands::ContactsClosed(int outcome, const std::string& selectedNumber) {
  window.SetNumberBoxText(selectedNumber);
  window.FocusNumberBox();
  // "Cancel" is also Rejected, so the number tells them apart. This holds because OpenContacts
  // presets none: a cancelled dialog returns an empty one, which dials nothing but still ends a
  // call that is up.
  const bool smsChosen = outcome == QDialog::Rejected && !selectedNumber.empty();
  if (!smsChosen) {
    DialOrHangUp();
    return;
  }
  if (window.CallIsUp()) window.HangUp();
  OpenSms(selectedNumber);
}

void DialogCommands::CallLogClosed(const std::string& selectedNumber) {
  window.ReloadNumberList();
  window.SetNumberBoxText(selectedNumber);
  DialOrHangUp();
}

void DialogCommands::SmsClosed(int outcome, const std::string& recipients,
                               const std::string& message) {
  if (outcome != QDialog::Accepted) return;
  window.SendSmsViaWebService(settings.smsServiceUser, settings.smsServicePassword,
                              settings.smsSenderNumber, recipients, message);
}
