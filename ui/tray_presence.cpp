/*
 * Puts the dialer into the system tray and shows its registration there. Join builds the menu and
 * the icon once, from the constructor or later when a tray appears; until then ShowState returns
 * at once and remembers nothing.
 */
#include "ui/tray_presence.h"

#include <QSystemTrayIcon>

namespace {

constexpr int kPictureSize = 64;

}  // namespace

TrayPresence::TrayPresence(bool available, QIcon icon, Commands commands)
    : icon_(std::move(icon)), commands_(std::move(commands)) {
  if (available) Join();
}

void TrayPresence::Join() {
  if (tray_) return;
  menu_.setObjectName(QStringLiteral("trayMenu"));
  greyed_ = QIcon(icon_.pixmap(kPictureSize, kPictureSize, QIcon::Disabled));
  const auto add = [this](const QString& text, const char* name, const std::function<void()>& run) {
    QAction* action = menu_.addAction(text);
    action->setObjectName(QString::fromUtf8(name));
    connect(action, &QAction::triggered, this, [run] { run(); });
  };
  add(tr("&Show"), "trayShowAction", commands_.show);
  add(tr("Call &log"), "trayCallLogAction", commands_.callLog);
  add(tr("&Reconnect"), "trayReconnectAction", commands_.reconnect);
  menu_.addSeparator();
  add(tr("E&xit"), "trayExitAction", commands_.exit);
  // Starts greyed to match registered_, which is false until ShowState is told otherwise.
  tray_ = std::make_unique<QSystemTrayIcon>(greyed_);
  tray_->setContextMenu(&menu_);
  tray_->setToolTip(QStringLiteral("Corvane"));
  connect(tray_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) commands_.show();
          });
  tray_->show();
}

// Defined here, where QSystemTrayIcon is a complete type, as unique_ptr needs to delete it. tray_
// is declared after menu_, so the icon is destroyed before the menu it points to.
TrayPresence::~TrayPresence() = default;

void TrayPresence::ShowState(bool registered, const QString& status) {
  if (!tray_) return;
  if (registered != registered_) {
    registered_ = registered;
    tray_->setIcon(registered ? icon_ : greyed_);
  }
  const QString tip =
      status.isEmpty() ? QStringLiteral("Corvane") : QStringLiteral("Corvane: ") + status;
  if (tray_->toolTip() != tip) tray_->setToolTip(tip);
}
