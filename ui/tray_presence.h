// TrayPresence: the dialer's icon in the desktop's system tray, where there is one.
//
// The icon shows whether the dialer is registered (in colour) or not (greyed), with the status
// line as its tooltip; its menu offers Show, Call log, Reconnect and Exit, and a click on it
// shows the window. The menu is the top-level widget named "trayMenu". Where the desktop has no
// tray nothing is made and Present() is false, so the window behaves as it always did, until a
// tray appears and the window calls Join.
//
// Threads: the window's thread. Ownership: owns its icon and menu; the window owns it and
// hands in what its menu items do.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSystemTrayIcon;

class TrayPresence : public QObject {
  Q_OBJECT

 public:
  struct Commands {
    std::function<void()> show, callLog, reconnect, exit;
  };

  // available: whether the desktop has a tray (QSystemTrayIcon::isSystemTrayAvailable).
  TrayPresence(bool available, QIcon icon, Commands commands);
  ~TrayPresence() override;

  // The tray has appeared since: the icon and its menu are made now (once).
  void Join();

  bool Present() const { return tray_ != nullptr; }
  void ShowState(bool registered, const QString& status);

 private:
  QIcon icon_;
  QIcon greyed_;
  Commands commands_;
  QMenu menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  bool registered_ = false;
};
