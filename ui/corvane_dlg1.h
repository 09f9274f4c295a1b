// CCorvaneDlg1: the dialer's main window, and the agent's callbacks into it.
//
//   keypad, number box, Call, tool buttons, menus ──▶ window operations ──▶ DialerOperations
//   agent callbacks (poller or window thread) ──▶ posted to the window's thread ──▶ lines,
//                                    the incoming-call question, the call log, message boxes
//
// It owns its back end (poller, audio engine and agent, made when the window opens) and is
// the agent's user interface. Every DialerAgentUserInterface call only posts its work to the
// window's thread and returns at once; the posted work reads the agent there. Closing the
// window or choosing "Exit" signs off, stops the back end and emits Ended.
//
// Threads: everything but the callbacks runs on the window's thread, and checks that it does.
// Ownership: owns the back end and its controls; borrows the dialogs.
#pragma once

#include <QDialog>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialer_agent_ui.h"
#include "record_formats.h"
#include "ring_tone.h"
#include "window_back_end.h"
#include "window_dialogs.h"

class QMessageBox;
class QAbstractButton;
namespace Ui {
class CCorvaneDlg1;
}

inline constexpr char kApplicationName[] = "Corvane";

// The keypad: the control id of each key, its caption and its picture.
struct KeypadKey {
  int id;
  const char* caption;
  int picture;
  const char* objectName;
};
extern const KeypadKey kKeypad[12];

class CCorvaneDlg1 : public QDialog, public DialerAgentUserInterface {
  Q_OBJECT

 public:
  struct Context {
    std::filesystem::path dataFolder;
    BackEndFactory backEnd;
    WindowDialogs* dialogs = nullptr;  // none: the contacts, call-log and SMS commands do nothing
  };

  explicit CCorvaneDlg1(Context context, QWidget* parent = nullptr);
  ~CCorvaneDlg1() override;

  // Makes and starts the back end, fills the lists, signs in and starts the 50 ms tick.
  // False when the socket poller cannot start; the user has been told, and Ended follows.
  bool OnInitDialog();

  void SignIn();
  void DialOrHangUp();
  void KeyPressed(int keyId);
  void RefreshContactList();
  void ReloadNumberList();

  void OnDialerAgentError(int32_t, int32_t, int32_t, int32_t) override {}
  void StatusChanged() override;
  void IncomingCall() override;
  void SettingsResult(int32_t, int32_t, int32_t, int32_t) override {}
  void CallFinished(int32_t seconds) override;
  void TransportReady() override {}
  bool ChatAllowed() override { return false; }
  void ShowMessage(FixedBuffer caption, FixedBuffer text, int32_t, int32_t) override;
  void AudioStatusText(std::string) override {}
  void ShowUserName(int32_t) override {}
  void ShowUserNote(const char*) override {}
  void ClearChatView(int32_t) override {}
  void ChatHistoryLine(ChatHistoryRecord) override {}
  void BuddyList(const BuddyRecord*, int32_t) override {}
  void ChatServer(const char*, int32_t) override {}
  void ChatLine(const char*) override {}
  void ChatSignOff() override {}

  // A text from the poller or the audio side; shown in a message box. Any thread.
  void ShowText(const std::string& text);

 signals:
  // The window has signed off and stopped its back end; the application ends.
  void Ended();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Post(std::function<void()> work);
  void AssertWindowThread() const;

  void BuildMenus();
  void ApplyFontsAndColours();
  void SetPictures();
  void ConnectCommands();

  void RefreshStatus();
  void AskAboutCall();
  void AnswerQuestion(bool answer);
  void LogFinishedCall();
  void ShowMessageBox(const QString& text);

  void OnSaveAsContact();
  void OnAddContact();
  void OnContacts();
  void OnCallLog();
  void OnSms();
  void OnIvr();
  void OnAccountSettings();
  void OnSignOut();
  void OnDeleteContact();
  void OnContactListMenu(const QPoint& position);
  void OnContactChosen();
  void OpenAccountDialog();
  void EndApplication();

  std::string NumberBoxText() const;
  void SetNumberBoxText(const std::string& text);

  Context context;
  std::unique_ptr<Ui::CCorvaneDlg1> controls;
  QFont fontA, fontB, fontD;  // the text lines, the keypad, the link line
  std::vector<contactEntry> contacts;
  std::vector<CallLogEntry> callLog;
  std::unique_ptr<WindowBackEnd> backEnd;
  DialerOperations* agent = nullptr;
  std::atomic<bool> refreshPending{false};
  QTimer tickTimer;
  QMenu* contactMenu = nullptr;
  bool questionOpen = false;
  QPointer<QMessageBox> question;
  std::unique_ptr<RingTonePlayer> ringTone;
  CallLogEntry callRecord;
  bool ended = false;
};
