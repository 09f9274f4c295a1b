/*
 * Carries out the main window's commands, most of them by running a modal dialog and then acting
 * on what it left behind. OpenContacts, OpenCallLog and OpenSms wait in exec, read the results
 * while the dialog is still on their stack, and pass them to the matching Closed method, which
 * reaches the window through WindowCommandHost. Calling from the contacts or the call log ends in
 * DialOrHangUp, which chooses by CallIsUp.
 */
#include "ui/window_commands.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "dialogs/call_log_dialog.h"
#include "dialogs/contacts_dialog.h"
#include "dialogs/sms_dialog.h"
#include "session/front_end_core.h"
#include "store/contact_store.h"
#include "ui/window_log.h"

WindowCommands::WindowCommands(std::filesystem::path folder, const DialerSettings& settings,
                               WindowCommandHost& window, ContactsModel& contacts,
                               CallLogModel& calls)
    : folder(std::move(folder)),
      settings(settings),
      window(window),
      contacts(contacts),
      calls(calls) {}

void WindowCommands::DialOrHangUp() {
  if (window.CallIsUp()) {
    window.HangUp();
    return;
  }
  const std::string number = TrimmedNumber(window.NumberBoxText());
  if (!number.empty()) window.Dial(number);
}

void WindowCommands::OpenContacts() {
  CAddNewContact dialog(folder, window.DialogParent(), &contacts);
  const int outcome = dialog.exec();
  ContactsClosed(outcome, dialog.selectedNumber);
}

void WindowCommands::SaveNumberAsContact() {
  EditContacts(window.NumberBoxText());
}

void WindowCommands::AddNewContact() {
  EditContacts({});
}

// Unlike OpenContacts, this ignores the outcome and any number chosen in the dialog: it neither
// dials nor opens the SMS dialog, and only has the contact list read again.
void WindowCommands::EditContacts(const std::string& presetNumber) {
  CAddNewContact dialog(folder, window.DialogParent(), &contacts);
  dialog.selectedNumber = presetNumber;
  dialog.exec();
  window.RefreshContactList();
}

void WindowCommands::OpenCallLog() {
  CCallLogDlg dialog(folder, window.DialogParent(), &calls);
  dialog.exec();
  CallLogClosed(dialog.selectedNumber);
}

void WindowCommands::OpenSms(const std::string& presetRecipients) {
  CSmsDialog dialog(folder,
                    {settings.smsServiceHost, settings.smsServiceUser,
                     settings.smsServicePassword.Text(), settings.smsSenderNumber},
                    window.DialogParent(), &contacts);
  dialog.PresetRecipients(presetRecipients);
  const int outcome = dialog.exec();
  SmsClosed(outcome, dialog.recipients, dialog.message);
}

void WindowCommands::ContactChosen(int index) {
  if (index < 0) return;
  const std::vector<contactEntry>& shown = contacts.Contacts();
  // An index past the end is ignored: with 3 contacts, index 3 leaves the number box as it is.
  if (static_cast<size_t>(index) < shown.size()) {
    window.SetNumberBoxText(shown[static_cast<size_t>(index)].number);
  }
}

void WindowCommands::CallContact(int index) {
  ContactChosen(index);
  DialOrHangUp();
}

void WindowCommands::DeleteContact(int index) {
  if (index < 0) return;
  const StoreResult deleted = DeleteContactAt(folder, static_cast<size_t>(index));
  if (deleted) window.SetNumberBoxText({});
  // Runs after a failure too, and before the warning, whose modal box would otherwise hold the
  // refresh back until it is dismissed.
  window.RefreshContactList();
  if (!deleted) {
    qCWarning(windowLog).noquote() << "message:" << QString::fromStdString(deleted.message);
    QMessageBox::warning(window.DialogParent(), QGuiApplication::applicationDisplayName(),
                         QString::fromStdString(deleted.message));
  }
}

void WindowCommands::ContactsClosed(int outcome, const std::string& selectedNumber) {
  // Cancel and the close box leave selectedNumber empty: nothing was chosen.
  if (selectedNumber.empty()) return;
  // DialOrHangUp takes its number from the box, not from an argument, so the box must be filled
  // before it runs.
  window.SetNumberBoxText(selectedNumber);
  window.FocusNumberBox();
  if (outcome == QDialog::Accepted) {
    DialOrHangUp();
    return;
  }
  // "Sms": the message goes through the web service, so a call under way goes on.
  OpenSms(selectedNumber);
}

void WindowCommands::CallLogClosed(const std::string& selectedNumber) {
  // Comes before the check so that the list is reloaded however the dialog was closed, and before
  // the chosen number is put into the box.
  window.ReloadNumberList();
  // Only "Call" chooses a number; "OK", "Cancel" and the close box choose none.
  if (selectedNumber.empty()) return;
  window.SetNumberBoxText(selectedNumber);
  DialOrHangUp();
}

void WindowCommands::SmsClosed(int outcome, const std::string& recipients,
                               const std::string& message) {
  // Nothing is sent unless the dialog was accepted. The account and sender are read from the
  // settings here, after the dialog has closed, not from the copies it was given.
  if (outcome != QDialog::Accepted) return;
  window.SendSmsViaWebService(settings.smsServiceUser, settings.smsServicePassword.Text(),
                              settings.smsSenderNumber, recipients, message);
}
