#include "ui/desktop_dialer.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>

#include "ui/main_window.h"
#include "ui/window_log.h"
#include "ui/x11_tray_watch.h"

DesktopDialer::DesktopDialer(Context context)
    : context_(std::move(context)),
      core_(context_.dataFolder, [this](const std::string& text) { bridge_.ShowText(text); }),
      bridge_(core_) {}

DesktopDialer::~DesktopDialer() {
  // The view goes first; then nothing may tick or ring, and the saving thread, which reports
  // through the bridge, finishes before the back end and the bridge go.
  window_.reset();
  if (tick_) tick_->Stop();
  if (incoming_) incoming_->Stop();
  core_.FlushSaves();
}

bool DesktopDialer::Open() {
  notifier_ = context_.notifier ? context_.notifier() : std::make_unique<DbusNotifier>();
  backEnd_ = context_.backEnd(bridge_, [this](const std::string& text) { bridge_.ShowText(text); });
  DialerOperations& operations = backEnd_->Operations();
  core_.Attach(operations, backEnd_->Settings());
  window_ = std::make_unique<CCorvaneDlg1>(
      CCorvaneDlg1::Context{context_.dataFolder, core_, bridge_, *notifier_});
  CCorvaneDlg1* window = window_.get();
  commands_ = std::make_unique<WindowCommands>(context_.dataFolder, backEnd_->Settings(),
                                               window->CommandHost(), window->Contacts(),
                                               window->CallLog());
  incoming_ =
      std::make_unique<IncomingCallController>(operations, *notifier_, window->QuestionWindow());
  notifier_->SetActionHandler([this](const std::string& tag, const std::string& key) {
    incoming_->NotificationAction(tag, key);
  });
  bridge_.SetAgentReady();
  backEnd_->SetReconnect([window] { window->SignIn(); });
  tick_ = std::make_unique<SessionTickServer>(*backEnd_);
  CCorvaneDlg1::Parts parts{backEnd_.get(), commands_.get(), incoming_.get(),
                            nullptr,        nullptr,         tick_.get()};
  window->Adopt(parts);
  if (!backEnd_->Start()) {
    const QString text = CCorvaneDlg1::tr("Ineternet error !!!\nExiting app.");
    qCCritical(windowLog).noquote() << text;
    QMessageBox::critical(window, kApplicationName, text);
    window->EndApplication();
    return false;
  }
  tray_ = std::make_unique<TrayPresence>(
      false, QIcon(QStringLiteral(":/icon/corvane.svg")),
      TrayPresence::Commands{[window] { window->ShowFromTray(); },
                             [this, window] {
                               window->ShowFromTray();
                               commands_->OpenCallLog();
                             },
                             [window] { window->SignIn(); },
                             [window] { window->ExitApplication(); }});
  network_ = std::make_unique<NetworkMonitor>([this] { backEnd_->NetworkChanged(); },
                                              backEnd_->WatchesNetwork());
  parts.tray = tray_.get();
  parts.network = network_.get();
  parts_ = parts;
  window->Adopt(parts);
  JoinTray();
  if (!tray_->Present()) WatchForTray();
  window->OnInitDialog();
  window->SignIn();
  tick_->Start();
  return true;
}

void DesktopDialer::JoinTray() {
  if (tray_ == nullptr || tray_->Present()) return;
  const bool available =
      context_.trayAvailable ? context_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
  if (!available) return;
  tray_->Join();
  qCInfo(windowLog) << "joined the system tray";
  // With [ui] CloseToTray the close box now hides the window to the tray.
  window_->Adopt(parts_);
}

void DesktopDialer::WatchForTray() {
  trayWatch_ = std::make_unique<QObject>();
  // A desktop's tray host registers on the session bus; a stand-in tray check (tests) has no
  // bus to watch, and opening one would start Qt's D-Bus thread for nothing.
  QDBusConnection bus =
      context_.trayAvailable ? QDBusConnection(QString()) : QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    auto* host =
        new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                QDBusServiceWatcher::WatchForRegistration, trayWatch_.get());
    QObject::connect(host, &QDBusServiceWatcher::serviceRegistered, trayWatch_.get(),
                     [this] { JoinTray(); });
  }
  QObject::connect(qApp, &QGuiApplication::screenAdded, trayWatch_.get(), [this] { JoinTray(); });
  // An X desktop's tray announces itself to every client when it starts.
  if (!context_.trayAvailable) X11TrayWatch::Make(*trayWatch_, [this] { JoinTray(); });
}
