// CCorvaneApp: the desktop application object.
//
// It owns the Qt application (unless one exists already, as in tests), finds the data
// folder, shows the account dialog (unless told not to), and then puts the dialer together
// (DesktopDialer: the back end, the controllers, the tray and the monitor) and opens its main
// window, whose life is the application's. One window runs per user and data folder: a start
// finds the instance already running (LinkReceiver) and hands it the tel: or callto: link of its
// arguments, or asks it to come to the front; it prints the instance's refusal and ends, with
// status 0 only when the link was taken. With no instance answering this start becomes it
// (taking the socket over), its window takes the link, and from then on it takes the links of
// later starts, answering each. An exception that escapes an event handler is dropped and the
// application goes on. The window and Qt's own
// texts are in the user's language where it has a translation (Translations), else in English.
//
// Run ends the session from outside the way the console does: SIGTERM, SIGINT and SIGHUP
// (SignalBridge, watched by a socket notifier on the event loop) and the desktop session
// manager's quit (commitDataRequest, the application's Quit event, aboutToQuit) all go to
// EndSession, which lets the main
// window hang up, log and cost the call, sign off and stop; the program then exits 0. A second
// signal ends the process at once. A signal while the account dialog is open closes it and
// ends the program before the main window opens.
//
// Threads: the main thread. Ownership: owns the Qt application it made, the translations and the
// dialer.
#pragma once

#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/signal_bridge.h"
#include "ui/desktop_dialer.h"
#include "ui/link_receiver.h"
#include "ui/main_window.h"
#include "ui/translations.h"

class CCorvaneApp {
 public:
  struct Context {
    std::filesystem::path dataFolder;  // empty: the user's application-data folder
    BackEndFactory backEnd;            // empty: the real dialer over the data folder
    QString runtimeFolder;   // where instances meet (LinkReceiver); empty: each runs alone
    bool askAccount = true;  // show the account dialog before the main window
  };

  CCorvaneApp(int& argc, char** argv, Context context);
  ~CCorvaneApp();

  // The start-up sequence; false when no window opened: none could, or another instance runs
  // (HandedOver, with the exit status for what became of this start's link).
  bool InitInstance();
  bool HandedOver() const { return handedOver.has_value(); }
  int ExitInstance() { return 0; }
  // InitInstance, the event loop until the main window ends, ExitInstance.
  int Run();

  CCorvaneDlg1* MainWindow() const { return dialer ? dialer->Window() : nullptr; }

  // The session ends as EndSession says, the application once the window has stopped.
  void EndSession();

 private:
  // EndSession, then the event loop until the main window has stopped (bounded), for the
  // session manager's calls, after which the application may be gone.
  void EndSessionAndWait();
  void WatchSignals();

  std::unique_ptr<QApplication> ownedApplication;
  std::unique_ptr<Translations> translations;
  Context context;
  std::unique_ptr<DesktopDialer> dialer;
  // Hands this start's link to the instance running, if one answers; false when none does.
  bool HandOver();
  // A link of a later start: "" once taken, else the refusal.
  std::string TakeLaterLink(const std::string& later);

  std::string link;               // the link of the arguments, until the window takes it
  std::optional<int> handedOver;  // the exit status once another instance has been given the start
  std::unique_ptr<LinkReceiver> linkReceiver;
  std::unique_ptr<SignalBridge> signalBridge;
  // The context of what ends the session from outside (the notifier on the bridge's pipe, the
  // session manager's calls); it goes first, before the bridge and the dialer.
  class QuitWatch : public QObject {
   public:
    explicit QuitWatch(CCorvaneApp& app) : app_(app) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    CCorvaneApp& app_;
  };
  std::unique_ptr<QuitWatch> endingWatch;
  bool endingBeforeWindow = false;  // asked to end while no main window was open
};
