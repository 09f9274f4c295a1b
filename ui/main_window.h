// CCorvaneDlg1: the dialer's main window.
//
//   keypad, number box, Call, tool buttons, menus ──▶ WindowCommands, FrontEndCore ──▶ agent
//   agent callbacks ──▶ AgentBridge (queued signals) ──▶ lines, the incoming-call question,
//                                                       the call log, message boxes
//
// It shows; DesktopDialer builds what it drives and hands it over: the back end (poller, audio
// engine and agent), the front-end core it shares with the console (sign-in, the lines, the
// finished-call records, the volume and the balance), the bridge that is the agent's user
// interface, the window's commands, the incoming-call controller, the tray, the network monitor
// and the server of the session's tick. The bridge hands the window each callback as a queued
// signal, and the window reads the agent's lines in one snapshot on its own thread. Closing the
// window or choosing "Exit" signs off, stops the back end and emits Ended.
//
// The call, contacts, call-log and SMS commands (and the contact list's) go to WindowCommands,
// which opens the dialogs and acts when they close; the window lends it the number box, its
// lists and the agent through WindowCommandHost. Every message box's text also goes to the
// window's log category, corvane.window.
//
// An offered call while the window is not the active one also raises a desktop notification
// whose Answer and Reject do what the question's Yes and No do; a call whose caller gave up
// before it was answered leaves a "Missed call" notification. The balance line turns red, and a
// notification says so, when the balance falls below [ui] LowBalance; what each call cost is
// kept beside the call log (BalanceWatch, call_cost_store.h). Where the desktop has a system
// tray the window shows its state there (TrayPresence), and with [ui] CloseToTray the close box
// only hides the window; "Exit" always ends the application. A change of the machine's network
// (NetworkMonitor) asks the session watch to sign in again by its rules. "Dialer → Connection"
// opens the ConnectionPanel; "Setting → Audio" the audio dialog (AudioDialog), whose choices the
// back end uses at once. The volume slider below the call row sets the speaker volume at once; the
// core saves it as [audio] Volume, off the window's thread, whenever it settles (released, or
// moved by a key).
//
// Threads: the window's thread, which it checks; the agent's callbacks reach it only through
// the bridge's queued signals. Ownership: owns its controls and the models they show; borrows
// everything DesktopDialer hands it, which outlives it.
#pragma once

#include <QDialog>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/record_models.h"
#include "session/front_end_core.h"
#include "session/ring_tone.h"
#include "session/session_ending.h"
#include "store/record_formats.h"
#include "ui/agent_bridge.h"
#include "ui/connection_panel.h"
#include "ui/desktop_notifier.h"
#include "ui/incoming_call.h"
#include "ui/network_monitor.h"
#include "ui/session_tick_server.h"
#include "ui/tray_presence.h"
#include "ui/window_back_end.h"
#include "ui/window_commands.h"

class QMessageBox;
class QAbstractButton;
namespace Ui {
class CCorvaneDlg1;
}

inline constexpr char kApplicationName[] = "Corvane";
// What the audio engine says when a device of the sound card cannot be opened.
inline constexpr char kNoRecorderText[] = "Error: Cannot init audio recorder !!!";
inline constexpr char kNoPlayerText[] = "Error: Cannot init audio player !!!";

// The keypad's control ids, as the window's layout numbers them: "0", then "3" to "9" in order,
// "1", "2", "*" and "#".
inline constexpr int kKey0Id = 1010;
inline constexpr int kKey3Id = 1011;
inline constexpr int kKey1Id = 1020;
inline constexpr int kKey2Id = 1021;
inline constexpr int kKeyStarId = 1022;
inline constexpr int kKeyHashId = 1023;

// The keypad: the control id of each key, its caption and its picture.
struct KeypadKey {
  int id;
  const char* caption;
  int picture;
  const char* objectName;
};
extern const KeypadKey kKeypad[12];

class CCorvaneDlg1 : public QDialog, private WindowCommandHost {
  Q_OBJECT

 public:
  struct Context {
    std::filesystem::path dataFolder;
    FrontEndCore& core;
    AgentBridge& bridge;
    DesktopNotifier& notifier;
  };
  // What the window drives, built by DesktopDialer; any part may be missing until Adopt.
  struct Parts {
    WindowBackEnd* backEnd = nullptr;
    WindowCommands* commands = nullptr;
    IncomingCallController* incoming = nullptr;
    TrayPresence* tray = nullptr;
    NetworkMonitor* network = nullptr;
    SessionTickServer* tick = nullptr;
  };

  explicit CCorvaneDlg1(Context context, QWidget* parent = nullptr);
  ~CCorvaneDlg1() override;

  // Takes the parts DesktopDialer built; with the tray, a close box that only hides the window.
  void Adopt(const Parts& parts);
  // Shows: the icon, colours, the volume, the contact list, the pictures and the window's size.
  void OnInitDialog();
  // What DesktopDialer builds the window's commands and controllers on.
  WindowCommandHost& CommandHost() { return *this; }
  ContactsModel& Contacts() { return contactsModel; }
  CallLogModel& CallLog() { return callLogModel; }
  IncomingCallController::Window QuestionWindow();
  void ShowFromTray();
  // "Exit": ends the application even where the close box only hides the window.
  void ExitApplication();
  // Signs off, stops the back end and emits Ended.
  void EndApplication();

  void SignIn();
  void DialOrHangUp();
  void KeyPressed(int keyId);
  // The "Mute" toggle (Ctrl+M): during a call, silence in place of the microphone, or not.
  void ToggleMute();
  // The volume slider moved: the agent plays at percent from now on.
  void OnVolumeChanged(int percent);
  // Reads the address book again; the contact list follows the model.
  void RefreshContactList() override;
  void ReloadNumberList() override;
  // A tel: or callto: link: its number goes into the number box and the window comes to the
  // front; with [ui] DialLinksAtOnce it is dialled too, unless a call is up or offered.
  void TakeDialLink(const std::string& link);

  // Ends the session from outside (a signal, the desktop's logout) as the console does: a
  // call under way is hung up and logged, its cost waited for (SessionEnding), then the window
  // signs off and stops as "Exit" does, and Ended follows. Once only; nothing while ended.
  void EndSession();
  bool HasEnded() const { return ended; }

  // The network monitor, for tests that play its backend.
  NetworkMonitor* Network() { return network; }

  // The agent's callbacks as the window receives them, for tests that play the agent.
  DialerAgentUserInterface& AgentEvents() { return *bridge; }

 signals:
  // The window has signed off and stopped its back end; the application ends.
  void Ended();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void AssertWindowThread() const;

  void BuildMenus();
  void FollowCallLog();
  void ApplyColours();
  void SetPictures();
  void ConnectCommands();

  // Shows the agent's lines now.
  void RefreshStatus();
  // The agent reported a change: the lines are shown unless they are the ones shown already
  // (a keep-alive sent at rest reports one and changes nothing).
  void StatusReported();
  void ShowLines(const StatusLines& lines);
  bool TypeKeyInCall(const QKeyEvent& event);
  // The number box follows the call: an answered caller's number while it is up, and after it
  // ends the number that was on the line, without the tones sent during it.
  void FollowCallInNumberBox(const StatusLines& lines);
  // The status line from its text (the agent's, or as the user reads it), naming the caller of
  // an offered or answered incoming call.
  QString StatusShown(const StatusLines& lines, QString status) const;
  // Each line above the number box keeps one line's height while it is empty, so nothing below
  // moves when a line appears or goes (the duration and error lines at a call's start and end).
  void KeepLineHeights();
  void AskAboutCall();
  void OpenQuestion();
  void LogFinishedCalls();
  void ShowBalance(const StatusLines& lines);
  void ShowMessageBox(const QString& text);
  // The sound card's failures: one notice, not modal, that names each device that failed; the
  // call goes on silent.
  void ShowNoSoundNotice(const QString& message);
  void ShowVolume(int percent);

  void OnIvr();
  void OnAccountSettings();
  void OnSignOut();
  void OnContactListMenu(const QPoint& position);
  void OpenAccountDialog();
  // "About": the edition's about text, the program's name and version, its licence and the
  // operator's name.
  void ShowAbout();
  void OpenConnectionPanel();
  // "Setting → Audio": the devices chosen there are stored and used at once.
  void OpenAudioDialog();

  // What the dialog commands need of the window.
  QWidget* DialogParent() override { return this; }
  std::string NumberBoxText() const override;
  void SetNumberBoxText(const std::string& text) override;
  void FocusNumberBox() override;
  bool CallIsUp() const override;
  void Dial(const std::string& number) override;
  void HangUp() override;
  void SendSmsViaWebService(const std::string& user, const std::string& password,
                            const std::string& sender, const std::string& recipients,
                            const std::string& text) override;
  int SelectedContact() const;

  Context context;
  std::unique_ptr<Ui::CCorvaneDlg1> controls;
  // The address book and the call log, read once per change; the contact list, the number
  // box's drop-down (the log's newest distinct numbers) and the dialogs show them.
  ContactsModel contactsModel;
  CallLogModel callLogModel;
  RecentNumbersModel recentNumbers;
  FrontEndCore& core;
  AgentBridge* bridge;
  DesktopNotifier* notifier;
  WindowBackEnd* backEnd = nullptr;
  WindowCommands* windowCommands = nullptr;
  DialerOperations* agent = nullptr;
  SessionTickServer* tick = nullptr;
  QMenu* contactMenu = nullptr;
  QAction* muteAction = nullptr;
  QPointer<QMessageBox> question;
  QPointer<QMessageBox> noSoundNotice;
  QStringList noSoundDevices;  // the failures it names, as the audio engine said them
  IncomingCallController* incoming = nullptr;
  // The lines as ShowLines last showed them; empty once a line was changed by other means.
  std::optional<StatusLines> shownLines;
  bool callOnLine = false;      // the last lines showed a call up
  bool incomingOnLine = false;  // the call on the line, or offered, is an incoming one
  std::string numberOnLine;     // its number
  bool ended = false;
  bool exiting = false;
  std::unique_ptr<SessionEnding> ending;
  QTimer* endingTimer = nullptr;
  TrayPresence* tray = nullptr;
  NetworkMonitor* network = nullptr;
  QPointer<ConnectionPanel> connectionPanel;
  std::optional<bool> quitOnLastWindowClosed;  // the application's, while the tray holds it
};
