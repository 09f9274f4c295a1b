// CSmsDialog: composes an SMS. The user types the recipients (numbers separated by commas) or
// picks them from the contacts, and writes a one-line message; the dialog sends nothing
// itself, its opener hands the two results to the SMS web service.
//
//   "Button1"                 opens the contacts; the number chosen there ("Call" or "Sms")
//                             is added to the recipients, after a comma when some are there
//   "Send" (Enter)            recipients and message = the two boxes; ends with Accepted,
//                             unless the SMS would not fit in one request (then it says so
//                             and stays open)
//   "Cancel" (Escape, close)  ends with Rejected; both results stay empty
//
// A line under the message shows how many more letters or digits the SMS may take (SmsRoomLeft;
// a space or sign takes three of them, a letter outside ASCII six, as the request encodes them,
// which its tooltip says), or how many typed characters are too many (SmsCharactersOver).
//
// Threads: the user-interface thread. Ownership: the opener owns the dialog (usually on its
// stack, shown with exec()); the dialog owns its controls and the contacts dialog it opens.
#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>
#include <string>

#include "dialogs/record_models.h"
#include "dialogs/sms_room.h"

namespace Ui {
class CSmsDialog;
}

class CSmsDialog : public QDialog {
  Q_OBJECT

 public:
  // contacts: the address book's model that the contact picker shows and keeps current; null,
  // one of the picker's own.
  CSmsDialog(std::filesystem::path folder, SmsServiceAccount service, QWidget* parent = nullptr,
             ContactsModel* contacts = nullptr);
  ~CSmsDialog() override;

  // Puts text into the recipient box, for an opener that already knows whom to write to.
  void PresetRecipients(const std::string& text);

  // Set by "Send": the recipient box and the message box exactly as they stood.
  std::string recipients;
  std::string message;

 private:
  void OnPickRecipient();
  void OnSend();
  int RoomLeft() const;
  int CharactersOver() const;
  // Even an empty message would not fit: only fewer recipients help.
  bool RecipientsTakeAllRoom() const;
  void ShowRoomLeft();

  std::unique_ptr<Ui::CSmsDialog> ui;
  std::filesystem::path folder;
  SmsServiceAccount service;
  ContactsModel* contacts;
};
