// DesktopDialer: the desktop dialer put together, outside the window that shows it.
//
//   FrontEndCore ◀── AgentBridge (the agent's callbacks) ◀── back end (poller, audio, agent)
//        ▲                                                      ▲ served tick (SessionTickServer)
//   CCorvaneDlg1 (shows, turns the user's actions into operations) ──▶ WindowCommands,
//        IncomingCallController, TrayPresence, NetworkMonitor, DesktopNotifier
//
// Open builds the back end (through the factory it is given), the front-end core and the bridge,
// the window, then the window's commands, the incoming-call controller, the tray and the network
// monitor, and hands them to the window; it starts the back end, lets the window show itself,
// signs in and starts serving the session's tick. A tray that was not there at the start is
// joined when it appears. The application object makes one; tests make
// one over a fake back end.
//
// Threads: the application's main thread. Ownership: owns every part; the window borrows them,
// and is destroyed first.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>

#include "session/front_end_core.h"
#include "ui/agent_bridge.h"
#include "ui/desktop_notifier.h"
#include "ui/incoming_call.h"
#include "ui/main_window.h"
#include "ui/network_monitor.h"
#include "ui/session_tick_server.h"
#include "ui/tray_presence.h"
#include "ui/window_back_end.h"
#include "ui/window_commands.h"

class DesktopDialer {
 public:
  struct Context {
    std::filesystem::path dataFolder;
    BackEndFactory backEnd;
    // The desktop's notifications; empty: the session bus's notification server.
    std::function<std::unique_ptr<DesktopNotifier>()> notifier = {};
    // Whether the desktop has a system tray; empty: ask Qt.
    std::function<bool()> trayAvailable = {};
  };

  explicit DesktopDialer(Context context);
  ~DesktopDialer();
  DesktopDialer(const DesktopDialer&) = delete;
  DesktopDialer& operator=(const DesktopDialer&) = delete;

  // Builds and starts every part and opens the window (not yet shown: the caller shows it).
  // False when the socket poller cannot start; the user has been told, and the window's Ended
  // follows.
  bool Open();
  CCorvaneDlg1* Window() const { return window_.get(); }
  // Joins the desktop's system tray if it is there now and was not at the start; called when a
  // tray may have appeared.
  void JoinTray();

 private:
  // A tray that appears later (a panel started after the dialer) says so: a tray host registers
  // on the session bus, an X desktop's tray broadcasts its MANAGER message (X11TrayWatch), or a
  // new screen comes; the dialer looks again only then, and never while it rests.
  void WatchForTray();

  Context context_;
  FrontEndCore core_;
  AgentBridge bridge_;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::unique_ptr<WindowBackEnd> backEnd_;
  std::unique_ptr<SessionTickServer> tick_;
  std::unique_ptr<WindowCommands> commands_;
  std::unique_ptr<IncomingCallController> incoming_;
  std::unique_ptr<TrayPresence> tray_;
  std::unique_ptr<NetworkMonitor> network_;
  // What tells of a tray that was not there at the start; it does nothing once one is joined.
  std::unique_ptr<QObject> trayWatch_;
  CCorvaneDlg1::Parts parts_;
  std::unique_ptr<CCorvaneDlg1> window_;
};
