/*
 * Sends notifications to the desktop's server over D-Bus and turns the server's signals back into
 * a tag and key for the handler. Nothing here waits: Show sends its request and the server's id
 * arrives later, to be stored under the tag in shown_. That id is what lets a later Show replace
 * the notification, Withdraw close it and a signal find its tag. The per-tag count in generation_
 * decides whether an arriving id is still wanted.
 */
#include "ui/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

DbusNotifier::DbusNotifier(QDBusConnection bus) : bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(OnActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(OnClosed(uint, uint)));
}

void DbusNotifier::Show(const std::string& tag, const std::string& summary, const std::string& body,
                        const std::vector<Action>& actions, bool urgent) {
  if (!bus_.isConnected()) return;
  QStringList actionList;
  // Keys and labels alternate in one flat list: "answer", "Answer", "reject", "Reject".
  for (const Action& action : actions) actionList << Q(action.key) << Q(action.label);
  QVariantMap hints;
  // The server expects the urgency as a byte, so the type is spelled out; a plain int would travel
  // as a 32-bit integer.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(urgent ? 2 : 1));
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("corvane"));
  const auto known = shown_.find(tag);
  // Zero asks for a new notification. Two quick Shows of a new tag both send 0, as no id is known
  // yet; the first reply then carries generation 1 against a current 2 and its notification is
  // closed.
  const uint replaces = known == shown_.end() ? 0 : known->second;
  QDBusMessage notify =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // Bodies carry the operator's texts (a caller's number, the balance line); servers that read
  // markup in bodies must show them as they are.
  notify << QStringLiteral("Corvane") << replaces << QStringLiteral("corvane") << Q(summary)
         << Q(body).toHtmlEscaped() << actionList << hints << (urgent ? 0 : -1);
  const unsigned generation = ++generation_[tag];
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, tag, generation](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<uint> reply = *finished;
            if (reply.isError()) return;
            // Withdrawn or shown anew while the server answered: this one is stale.
            if (generation_[tag] != generation) {
              Close(reply.value());
              return;
            }
            shown_[tag] = reply.value();
          });
}

void DbusNotifier::Withdraw(const std::string& tag) {
  // Bumped even when no id is known, because a Notify may still be awaiting its reply, and that
  // reply must then close its notification.
  ++generation_[tag];
  const auto known = shown_.find(tag);
  if (known == shown_.end()) return;
  const uint id = known->second;
  // Forgotten before the close request goes out, so the server's NotificationClosed for this id
  // finds no tag.
  shown_.erase(known);
  Close(id);
}

void DbusNotifier::Close(uint id) {
  QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                      QStringLiteral("CloseNotification"));
  close << id;
  bus_.asyncCall(close);
}

// An empty result means the id is not one held here; the server's signals may concern other
// programs' notifications, and both slots ignore those.
std::string DbusNotifier::TagOf(uint id) const {
  for (const auto& [tag, shownId] : shown_) {
    if (shownId == id) return tag;
  }
  return {};
}

void DbusNotifier::OnActionInvoked(uint id, const QString& key) {
  const std::string tag = TagOf(id);
  if (!tag.empty()) ActionChosen(tag, key.toStdString());
}

void DbusNotifier::OnClosed(uint id, uint) {
  const std::string tag = TagOf(id);
  // Once the server has closed it, the id must not be used as a replacement target, so the next
  // Show of this tag starts a new one.
  if (!tag.empty()) shown_.erase(tag);
}
