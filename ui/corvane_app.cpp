#include "ui/corvane_app.h"

#include <QFile>
#include <QMessageBox>
#include <exception>
#include <utility>

#include "store/data_folder.h"
#include "ui/account_dialog.h"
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
  LoadWindowResources();
  UseCorvaneLook();
  QApplication::setApplicationName(kApplicationName);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/corvane.svg")));
}

CCorvaneApp::~CCorvaneApp() = default;

bool CCorvaneApp::InitInstance() {
  if (!link.empty() && LinkReceiver::Deliver(context.runtimeFolder, link)) {
    handedOver = true;
    return false;
  }
  linkReceiver =
      std::make_unique<LinkReceiver>(context.runtimeFolder, [this](const std::string& later) {
        if (mainWindow) {
          mainWindow->TakeDialLink(later);
        } else {
          link = later;
        }
      });
  linkReceiver->Listen();
  if (context.dataFolder.empty()) {
    const DataFolderLookup lookup = FindDataFolder();
    if (!lookup.Found()) {
      qCCritical(windowLog).noquote() << "message:" << QString::fromStdString(lookup.message);
      QMessageBox::critical(nullptr, kApplicationName, QString::fromStdString(lookup.message));
      return false;
    }
    context.dataFolder = lookup.folder;
  }
  if (!context.backEnd)
    context.backEnd = SessionBackEndFactory(context.dataFolder, BuiltInRingTone());

  if (context.askAccount) {
    CorvaneSetting settings(context.dataFolder);
    settings.exec();
  }

  mainWindow =
      std::make_unique<CCorvaneDlg1>(CCorvaneDlg1::Context{context.dataFolder, context.backEnd});
  QObject::connect(mainWindow.get(), &CCorvaneDlg1::Ended, qApp, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  if (!mainWindow->OnInitDialog()) return false;
  mainWindow->show();
  if (!link.empty()) mainWindow->TakeDialLink(std::exchange(link, {}));
  return true;
}

int CCorvaneApp::Run() {
  if (!InitInstance()) return handedOver ? 0 : 1;
  QApplication::exec();
  return ExitInstance();
}
