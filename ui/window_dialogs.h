// WindowDialogs: how the main window opens the dialogs of the address book, the call log and
// SMS composition, which live in their own library.
//
// Each call shows its dialog modally over parent and returns what the window acts on when it
// closes; the window does the rest (refreshing its lists, dialling, sending). Until a front
// end supplies the dialogs, the window is given none and these commands do nothing.
//
// Threads: the window's thread. Ownership: the window borrows its WindowDialogs.
#pragma once

#include <optional>
#include <string>

class QWidget;

struct SmsDraft {
  std::string recipients;  // comma-separated, as the recipient box held them
  std::string message;
};

class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;
  // The contacts dialog with its number preset; the number chosen in it (empty when none).
  virtual std::string OpenContacts(QWidget* parent, const std::string& presetNumber) = 0;
  // The call-log dialog; the number chosen with its "Call" (empty when none).
  virtual std::string OpenCallLog(QWidget* parent) = 0;
  // The SMS dialog; what to send, or nothing when it was cancelled.
  virtual std::optional<SmsDraft> OpenSms(QWidget* parent) = 0;
};
