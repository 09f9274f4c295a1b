// X11TrayWatch: tells when a system tray starts on the X display the application is on.
//
// A tray of the X desktop (the freedesktop system tray protocol) takes its manager selection
// and broadcasts a MANAGER client message on the root window, which Qt's X connection receives;
// this filters Qt's X events for that message and calls back once the event is handled, so the
// dialer learns of a tray the moment it starts, without asking the display server in between.
// A MANAGER message of another manager (a window manager, a compositor) calls back too: the
// caller asks Qt whether a tray is there.
//
// Threads: the application's main thread. Ownership: made by Make as a child of the given
// parent, installed into the application until it is destroyed; borrows Qt's X connection.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>

class X11TrayWatch final : public QObject, public QAbstractNativeEventFilter {
 public:
  // Null where the application is not on an X display.
  static X11TrayWatch* Make(QObject& parent, std::function<void()> managerAnnounced);
  ~X11TrayWatch() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  X11TrayWatch(QObject& parent, uint32_t managerAtom, std::function<void()> managerAnnounced);

  const uint32_t managerAtom_;
  const std::function<void()> managerAnnounced_;
};
