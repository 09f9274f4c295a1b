#include "ui/corvane_app.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <utility>

#include "foundation/core_log.h"
#include "store/data_folder.h"
#include "ui/account_dialog.h"
#include "ui/core_log_bridge.h"
#include "ui/dial_link.h"
#include "ui/pictures.h"
#include "ui/window_log.h"
#include "widgets/look.h"

namespace {

QString Receiver(const QObject* receiver) {
  if (receiver == nullptr) return QStringLiteral("nothing");
  return QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') +
         receiver->objectName();
}

// Drops an exception that escapes an event handler, logging it; the event counts as not handled.
class CorvaneApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    // An exception that escapes a handler is dropped, as the window's message loop drops it,
    // but not without a trace.
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& caught) {
      qCCritical(windowLog) << "dropped an exception from" << Receiver(receiver) << ":"
                            << caught.what();
    } catch (...) {
      qCCritical(windowLog) << "dropped an exception from" << Receiver(receiver);
    }
    return false;
  }
};

std::string BuiltInRingTone() {
  QFile tone(QStringLiteral(":/sounds/ring.wav"));
  if (!tone.open(QIODevice::ReadOnly)) return {};
  return tone.readAll().toStdString();
}

}  // namespace

CCorvaneApp::CCorvaneApp(int& argc, char** argv, Context appContext)
    : context(std::move(appContext)) {
  if (QCoreApplication::instance() == nullptr) {
    ownedApplication = std::make_unique<CorvaneApplication>(argc, argv);
  }
  for (int i = 1; i < argc; ++i) {
    if (IsDialLink(argv[i])) link = argv[i];
  }
  // The core's log goes into Qt's, at the levels CORVANE_LOG chooses.
  InstallCoreLogBridge();
  if (const std::string problem = ConfigureLogFromEnvironment(); !problem.empty()) {
    qCWarning(windowLog).noquote() << QString::fromStdString(problem);
  }
  translations = std::make_unique<Translations>(QLocale::system(), TranslationsFolder());
  LoadWindowResources();
  UseCorvaneLook();
  QApplication::setApplicationName(kApplicationName);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/corvane.svg")));
}

CCorvaneApp::~CCorvaneApp() = default;

bool CCorvaneApp::HandOver() {
  const LinkDelivery delivery =
      LinkReceiver::Deliver(context.runtimeFolder, context.dataFolder, link);
  switch (delivery.outcome) {
    case LinkDelivery::Outcome::kNobody:
      return false;
    case LinkDelivery::Outcome::kTaken:
      handedOver = 0;
      return true;
    case LinkDelivery::Outcome::kRefused:
    case LinkDelivery::Outcome::kNoAnswer:
      std::fprintf(stderr, "corvane: %s\n", delivery.reason.c_str());
      handedOver = 1;
      return true;
  }
  return false;
}

std::string CCorvaneApp::TakeLaterLink(const std::string& later) {
  CCorvaneDlg1* window = MainWindow();
  if (later.empty()) {
    // A start without a link: the window that runs comes to the front.
    if (window != nullptr) {
      window->showNormal();
      window->raise();
      window->activateWindow();
    }
    return {};
  }
  std::string refusal = DialLinkProblem(later);
  if (refusal.empty() && DialLinkNumber(later).empty()) refusal = "The link carries no number";
  if (window == nullptr) {
    // The account dialog is still open: the window takes the link once it opens.
    if (refusal.empty()) link = later;
    return refusal;
  }
  window->TakeDialLink(later);
  return refusal;
}

bool CCorvaneApp::InitInstance() {
  if (context.dataFolder.empty()) {
    const DataFolderLookup lookup = FindDataFolder();
    if (!lookup.Found()) {
      qCCritical(windowLog).noquote() << "message:" << QString::fromStdString(lookup.message);
      QMessageBox::critical(nullptr, kApplicationName, QString::fromStdString(lookup.message));
      return false;
    }
    context.dataFolder = lookup.folder;
  }
  if (HandOver()) return false;
  linkReceiver = std::make_unique<LinkReceiver>(
      context.runtimeFolder, context.dataFolder,
      [this](const std::string& later) { return TakeLaterLink(later); });
  // Two starts at once: the one that lost the socket hands over to the one that won it, once
  // that one listens.
  if (linkReceiver->Listen() == LinkReceiver::Listening::kAnotherRuns) {
    const QDeadlineTimer deadline(kLinkWaitMs);
    while (!HandOver()) {
      if (deadline.hasExpired()) {
        std::fprintf(stderr, "corvane: another Corvane is starting for this data folder\n");
        handedOver = 1;
        return false;
      }
      QThread::msleep(50);
    }
    return false;
  }
  if (!context.backEnd)
    context.backEnd = SessionBackEndFactory(context.dataFolder, BuiltInRingTone());

  if (context.askAccount) {
    CorvaneSetting settings(context.dataFolder);
    settings.exec();
  }
  if (endingBeforeWindow) return false;

  dialer =
      std::make_unique<DesktopDialer>(DesktopDialer::Context{context.dataFolder, context.backEnd});
  const bool opened = dialer->Open();
  QObject::connect(dialer->Window(), &CCorvaneDlg1::Ended, qApp, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  if (!opened) return false;
  dialer->Window()->show();
  if (!link.empty()) dialer->Window()->TakeDialLink(std::exchange(link, {}));
  return true;
}

void CCorvaneApp::EndSession() {
  if (CCorvaneDlg1* window = MainWindow()) {
    window->EndSession();
    return;
  }
  // The account dialog (or nothing yet) is open: it closes, and no window follows.
  endingBeforeWindow = true;
  if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
}

bool CCorvaneApp::QuitWatch::eventFilter(QObject* watched, QEvent* event) {
  // The application's quit (the session manager's, or anyone's) comes as a Quit event, which
  // would close the window at once; while the session is still up it ends the session instead,
  // and the window's Ended quits again once it has.
  if (watched != qApp || event->type() != QEvent::Quit) return false;
  CCorvaneDlg1* window = app_.MainWindow();
  if (window != nullptr && window->HasEnded()) return false;
  app_.EndSession();
  return true;
}

void CCorvaneApp::EndSessionAndWait() {
  EndSession();
  if (MainWindow() == nullptr || MainWindow()->HasEnded()) return;
  QEventLoop loop;
  QObject::connect(MainWindow(), &CCorvaneDlg1::Ended, &loop, &QEventLoop::quit);
  QTimer::singleShot(SessionEnding::kCostWaitMs + 2000, &loop, &QEventLoop::quit);
  loop.exec();
}

void CCorvaneApp::WatchSignals() {
  endingWatch = std::make_unique<QuitWatch>(*this);
  qApp->installEventFilter(endingWatch.get());
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, endingWatch.get(),
                   [this](QSessionManager&) { EndSessionAndWait(); });
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, endingWatch.get(),
                   [this] { EndSessionAndWait(); });
  // Restarted calls: the toolkit and the sound server's client wait in calls on many threads.
  signalBridge = std::make_unique<SignalBridge>(SignalBridge::Calls::kRestart);
  if (!signalBridge->Installed()) {
    qCWarning(windowLog) << "signals end the program at once: their handlers cannot be set";
    return;
  }
  auto* notifier =
      new QSocketNotifier(signalBridge->Fd(), QSocketNotifier::Read, endingWatch.get());
  QObject::connect(notifier, &QSocketNotifier::activated, endingWatch.get(), [this, notifier] {
    // Only the first signal comes this way; a second one ends the process in its handler.
    notifier->setEnabled(false);
    qCInfo(windowLog) << "signal: ending the session";
    EndSession();
  });
}

int CCorvaneApp::Run() {
  WatchSignals();
  if (!InitInstance()) return handedOver ? *handedOver : endingBeforeWindow ? 0 : 1;
  QApplication::exec();
  return ExitInstance();
}
