/*
 * Make learns the number of the MANAGER atom once, and the filter then compares the type of client
 * messages with it. A match only schedules the callback; the event itself goes on to Qt in every
 * case.
 */
#include "ui/x11_tray_watch.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>

X11TrayWatch* X11TrayWatch::Make(QObject& parent, std::function<void()> managerAnnounced) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (connection == nullptr) return nullptr;
  constexpr char kManager[] = "MANAGER";
  // This waits for the server's answer. The 0 asks for the atom to be created if no client has
  // named it yet, so a tray started later uses the same number.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(kManager), kManager), nullptr);
  if (reply == nullptr) return nullptr;
  const uint32_t atom = reply->atom;
  // An xcb reply belongs to its caller, so the atom is copied out first.
  std::free(reply);
  if (atom == XCB_ATOM_NONE) return nullptr;
  auto* watch = new X11TrayWatch(parent, atom, std::move(managerAnnounced));
  qGuiApp->installNativeEventFilter(watch);
  return watch;
}

X11TrayWatch::X11TrayWatch(QObject& parent, uint32_t managerAtom,
                           std::function<void()> managerAnnounced)
    : QObject(&parent), managerAtom_(managerAtom), managerAnnounced_(std::move(managerAnnounced)) {}

X11TrayWatch::~X11TrayWatch() {
  // qGuiApp is null once the application object is gone, which a longer-lived parent can bring
  // about.
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool X11TrayWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The message is sent by the tray (SendEvent), which sets the top bit of the type.
  if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = static_cast<const xcb_client_message_event_t*>(message);
  if (client->type != managerAtom_) return false;
  // Qt's own tray tracking sees the message after this filter: the look waits until it has.
  QTimer::singleShot(0, this, managerAnnounced_);
  return false;
}
