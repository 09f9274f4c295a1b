// DesktopNotifier: the desktop's notifications, as the window uses them.
//
//   window ──Show(tag, …)/Withdraw(tag)──▶ DesktopNotifier ──▶ notification server
//   window ◀──onAction(tag, key)─────────── (the user chose an action, e.g. "answer")
//
// A tag names what a notification is about ("call", "missed", "balance"); showing a tag again
// replaces that tag's notification. DbusNotifier speaks org.freedesktop.Notifications on the
// session bus; without a bus or a server its notifications go nowhere and nothing waits for
// them. Tests give the window a double.
//
// Threads: the window's thread. Ownership: DbusNotifier borrows its bus connection (Qt's
// shared handle) and owns its pending calls.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

class DesktopNotifier {
 public:
  struct Action {
    std::string key;
    std::string label;
  };
  using ActionHandler = std::function<void(const std::string& tag, const std::string& key)>;

  virtual ~DesktopNotifier() = default;
  virtual void Show(const std::string& tag, const std::string& summary, const std::string& body,
                    const std::vector<Action>& actions, bool urgent) = 0;
  virtual void Withdraw(const std::string& tag) = 0;
  void SetActionHandler(ActionHandler handler) { onAction_ = std::move(handler); }

 protected:
  void ActionChosen(const std::string& tag, const std::string& key) const {
    if (onAction_) onAction_(tag, key);
  }

 private:
  ActionHandler onAction_;
};

class DbusNotifier final : public QObject, public DesktopNotifier {
  Q_OBJECT

 public:
  explicit DbusNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

  void Show(const std::string& tag, const std::string& summary, const std::string& body,
            const std::vector<Action>& actions, bool urgent) override;
  void Withdraw(const std::string& tag) override;

 private slots:
  void OnActionInvoked(uint id, const QString& key);
  void OnClosed(uint id, uint reason);

 private:
  std::string TagOf(uint id) const;
  void Close(uint id);

  QDBusConnection bus_;
  std::map<std::string, uint> shown_;  // tag -> the server's id of its notification
  // Bumped on every Show and Withdraw of a tag, so a late reply cannot revive a withdrawn one.
  std::map<std::string, unsigned> generation_;
};
