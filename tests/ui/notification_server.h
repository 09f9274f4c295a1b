// A stand-in freedesktop notification server for the tests, on its own bus connection: it
// records each Notify and CloseNotification, and emits ActionInvoked as a user's choice would.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

// Qt exports the public slots under the interface named in Q_CLASSINFO, so their names and
// argument types form the D-Bus contract and cannot change freely. Client calls land in notices
// and closed, and Invoke sends a signal the other way. Nothing arrives until Register has
// succeeded.
class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notice {
    uint id;
    uint replaces;
    QString summary, body;
    QStringList actions;
    QVariantMap hints;
  };

  // A connection with its own name is separate from the process's default one, so server and
  // client can share a process and still talk over the bus.
  NotificationServer()
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                           QStringLiteral("notification-server"))) {}
  ~NotificationServer() override {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
  }

  bool Register() {
    // The object is exported before the name is claimed, so whoever finds the name finds an object
    // that answers. If either step fails, the result is false.
    return bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                               QDBusConnection::ExportAllSlots) &&
           bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  void Invoke(uint id, const QString& key) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << key;
    bus_.send(signal);
  }

  std::vector<Notice> notices;
  std::vector<uint> closed;

 public slots:
  uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
    // A nonzero replaces keeps its id: calls with 0, 0 and 1 return 1, 2 and 1. Numbering starts
    // at 1 because 0 means that nothing is replaced.
    const uint id = replaces != 0 ? replaces : ++lastId_;
    notices.push_back({id, replaces, summary, body, actions, hints});
    return id;
  }
  void CloseNotification(uint id) { closed.push_back(id); }
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

 private:
  QDBusConnection bus_;
  uint lastId_ = 0;
};
