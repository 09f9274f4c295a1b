// WindowCommands: the main window's commands: call or hang up, and those that open the
// contacts, call-log and SMS dialogs, with what the window does when each of them closes, and
// the commands of its contact list.
//
// The window forwards its buttons, menu items and contact-list events here and lends itself
// through WindowCommandHost, the few things these commands need of it:
//
//   window button / menu / list        WindowCommands              WindowCommandHost
//   "Call", Enter -------------------> DialOrHangUp ----------> Dial or HangUp
//   "Contact" -----------------------> OpenContacts ----------> number box, DialOrHangUp
//   "+", "Save" ---------------------> SaveNumberAsContact ---> RefreshContactList
//   "Add New" -----------------------> AddNewContact ---------> RefreshContactList
//   "Call Log" ----------------------> OpenCallLog -----------> ReloadNumberList, number box,
//                                                                DialOrHangUp
//   "SMS" ---------------------------> OpenSms ---------------> SendSmsViaWebService
//   contact list selection ----------> ContactChosen ---------> number box
//   context "Call" ------------------> CallContact -----------> number box, DialOrHangUp
//   context "Delete", Delete key ----> DeleteContact ---------> number box emptied,
//                                                                RefreshContactList
//
// Only "Call" in the contacts or the call log acts on the window: the number box takes the
// chosen number and DialOrHangUp runs, which during a call hangs up as the Call button does. A
// dialog closed with "Cancel", "OK" or its close box changes neither the number box nor the
// call. A contact chosen with "Sms" is never dialled and ends no call: the SMS dialog opens
// addressed to it. An SMS dialog closed with "Cancel" sends nothing. The context menu's
// "Edit" has no effect in this edition and needs no command.
//
// Threads: the user-interface thread. Ownership: borrows the window, the settings and the two
// models, which must outlive it; each dialog lives on the stack of the command that shows it.
#pragma once

#include <filesystem>
#include <string>

#include "dialogs/record_models.h"
#include "store/dialer_settings.h"

class QWidget;

// What the dialog commands do to the main window; the window implements it by forwarding to
// its controls and its dialer agent.
class WindowCommandHost {
 public:
  virtual ~WindowCommandHost() = default;
  // The parent of the dialogs; may be null.
  virtual QWidget* DialogParent() = 0;
  virtual std::string NumberBoxText() const = 0;
  virtual void SetNumberBoxText(const std::string& text) = 0;
  virtual void FocusNumberBox() = 0;
  // True while a call is up: the agent's CallButtonMode is "end".
  virtual bool CallIsUp() const = 0;
  virtual void Dial(const std::string& number) = 0;
  virtual void HangUp() = 0;
  // Reads the address book again into the contact list.
  virtual void RefreshContactList() = 0;
  // Reads the call log again into the number box's drop-down list, newest first.
  virtual void ReloadNumberList() = 0;
  // The agent's SendSmsViaWebService with these five texts.
  virtual void SendSmsViaWebService(const std::string& user, const std::string& password,
                                    const std::string& sender, const std::string& recipients,
                                    const std::string& text) = 0;
};

class WindowCommands {
 public:
  // contacts and calls: the models of the address book and the call log that the window's
  // views show; the dialogs show them too, and whoever changes a file reloads its model.
  WindowCommands(std::filesystem::path folder, const DialerSettings& settings,
                 WindowCommandHost& window, ContactsModel& contacts, CallLogModel& calls);

  // The number box's text without white space at either end goes to Dial while no call is up
  // (an empty one dials nothing); during a call, HangUp.
  void DialOrHangUp();

  // Each opens its dialog modally, then runs the matching reaction below.
  void OpenContacts();
  void SaveNumberAsContact();  // the contacts, with the number box's text as the new number
  void AddNewContact();        // the contacts, with nothing preset
  void OpenCallLog();
  void OpenSms(const std::string& presetRecipients = {});

  // Commands of the contact list; index counts the contacts in file order, -1 for none.
  void ContactChosen(int index);
  void CallContact(int index);
  void DeleteContact(int index);

  // What follows when a dialog has closed with outcome (QDialog::Accepted or Rejected).
  // After the contacts opened with "Contact": "Call" (Accepted with a number) puts it into the
  // number box, gives that the focus and runs DialOrHangUp; "Sms" (Rejected with a number)
  // puts it into the number box and opens the SMS dialog to it, the call going on; "Cancel"
  // and the close box (Rejected without a number) change nothing.
  void ContactsClosed(int outcome, const std::string& selectedNumber);
  // After the call log: ReloadNumberList; when "Call" chose a number, the number box takes it
  // and DialOrHangUp runs.
  void CallLogClosed(const std::string& selectedNumber);
  // After the SMS dialog: when it was sent, the SMS settings and the two results go to
  // SendSmsViaWebService; when it was cancelled, nothing happens.
  void SmsClosed(int outcome, const std::string& recipients, const std::string& message);

 private:
  void EditContacts(const std::string& presetNumber);

  std::filesystem::path folder;
  const DialerSettings& settings;
  WindowCommandHost& window;
  ContactsModel& contacts;
  CallLogModel& calls;
};
