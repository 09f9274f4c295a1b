#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolButton>

#include "dialogs/audio_dialog.h"
#include "foundation/corvane_version.h"
#include "store/account_store.h"
#include "store/call_log_store.h"
#include "store/contact_store.h"
#include "store/edition.h"
#include "ui/account_dialog.h"
#include "ui/dial_link.h"
#include "ui/pictures.h"
#include "ui/window_log.h"
#include "ui_main_window.h"
#include "widgets/colour_controls.h"
#include "widgets/dialog_units.h"
#include "widgets/look.h"

Q_LOGGING_CATEGORY(windowLog, "corvane.window")

const KeypadKey kKeypad[12] = {
    {1020, "1", 156, "key1"},    {1021, "2", 159, "key2"}, {1011, "3", 160, "key3"},
    {1012, "4", 161, "key4"},    {1013, "5", 162, "key5"}, {1014, "6", 163, "key6"},
    {1015, "7", 164, "key7"},    {1016, "8", 165, "key8"}, {1017, "9", 166, "key9"},
    {1022, "*", 170, "keyStar"}, {1010, "0", 158, "key0"}, {1023, "#", 157, "keyHash"},
};

namespace {

constexpr int kTickMs = 50;
// While nothing is under way (signed in and idle, or signed out) the tick rests at a second: the
// agent then only waits for the soft-switch, whose messages come as callbacks, and a callback, a
// command or a call wakes the tick at once.
constexpr int kRestingTickMs = 1000;
constexpr QSize kLayoutDialogUnits{205, 310};

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The contact list's rows: each contact's name after three spaces, with no colour of its own.
class IndentedNames final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const QVariant shown = QIdentityProxyModel::data(index, role);
    if (role != Qt::DisplayRole || index.column() != 0) return shown;
    return QStringLiteral("   ") + shown.toString();
  }
};

}  // namespace

CCorvaneDlg1::CCorvaneDlg1(Context windowContext, QWidget* parent)
    : QDialog(parent),
      context(std::move(windowContext)),
      controls(new Ui::CCorvaneDlg1),
      contactsModel(context.dataFolder),
      callLogModel(context.dataFolder),
      recentNumbers(callLogModel),
      core(context.dataFolder, [this](const std::string& text) { bridge->ShowText(text); }),
      bridge(std::make_unique<AgentBridge>(core)) {
  LoadWindowResources();
  UseCorvaneLook();
  controls->setupUi(this);
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(kApplicationName);
  BuildMenus();
  auto* names = new IndentedNames(this);
  names->setSourceModel(&contactsModel);
  controls->contactList->setModel(names);
  ConnectCommands();
  FollowCallLog();
  notifier = context.notifier ? context.notifier() : std::make_unique<DbusNotifier>();
  notifier->SetActionHandler([this](const std::string& tag, const std::string& key) {
    if (incoming) incoming->NotificationAction(tag, key);
  });
  connect(bridge.get(), &AgentBridge::statusChanged, this, &CCorvaneDlg1::RefreshStatus,
          Qt::QueuedConnection);
  connect(bridge.get(), &AgentBridge::incomingCall, this, &CCorvaneDlg1::AskAboutCall,
          Qt::QueuedConnection);
  connect(bridge.get(), &AgentBridge::callFinished, this, &CCorvaneDlg1::LogFinishedCalls,
          Qt::QueuedConnection);
  connect(bridge.get(), &AgentBridge::message, this, &CCorvaneDlg1::ShowMessageBox,
          Qt::QueuedConnection);
  tickTimer->setObjectName(QStringLiteral("tickTimer"));
  connect(tickTimer, &QTimer::timeout, this, [this] {
    agent->Tick();
    PaceTick();
  });
}

CCorvaneDlg1::~CCorvaneDlg1() {
  if (quitOnLastWindowClosed) QApplication::setQuitOnLastWindowClosed(*quitOnLastWindowClosed);
  tickTimer->stop();
  if (incoming) incoming->Stop();
  // The saving thread may still report through the bridge.
  core.FlushSaves();
  backEnd.reset();
}

bool CCorvaneDlg1::OnInitDialog() {
  AssertWindowThread();
  setWindowIcon(QIcon(QStringLiteral(":/icon/corvane.svg")));
  ApplyColours();
  backEnd = context.backEnd(*bridge, [this](const std::string& text) { bridge->ShowText(text); });
  agent = &backEnd->Operations();
  core.Attach(*agent, backEnd->Settings());
  incoming = std::make_unique<IncomingCallController>(*agent, *notifier, QuestionWindow());
  bridge->SetAgentReady();
  ShowVolume(core.SpeakerVolume());
  backEnd->SetReconnect([this] { SignIn(); });
  windowCommands = std::make_unique<WindowCommands>(context.dataFolder, backEnd->Settings(),
                                                    static_cast<WindowCommandHost&>(*this),
                                                    contactsModel, callLogModel);
  if (!backEnd->Start()) {
    const QString text = QStringLiteral("Ineternet error !!!\nExiting app.");
    qCCritical(windowLog).noquote() << text;
    QMessageBox::critical(this, kApplicationName, text);
    EndApplication();
    return false;
  }
  const bool trayAvailable =
      context.trayAvailable ? context.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
  tray = std::make_unique<TrayPresence>(
      trayAvailable, windowIcon(),
      TrayPresence::Commands{[this] { ShowFromTray(); },
                             [this] {
                               ShowFromTray();
                               windowCommands->OpenCallLog();
                             },
                             [this] { SignIn(); }, [this] { ExitApplication(); }});
  // A dialog closed while the window sits in the tray must not end the application.
  if (tray->Present() && backEnd->Settings().closeToTray) {
    quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
  }
  network = std::make_unique<NetworkMonitor>([this] { backEnd->NetworkChanged(); },
                                             backEnd->WatchesNetwork());
  RefreshContactList();
  SetPictures();
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  resize(DialogUnitsToPixels(fontMetrics(), kLayoutDialogUnits.width(), kLayoutDialogUnits.height())
             .expandedTo(minimumSizeHint())
             .expandedTo({layout()->menuBar()->sizeHint().width(), 0}));
  SignIn();
  tickTimer->start(kTickMs);
  return true;
}

void CCorvaneDlg1::BuildMenus() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("menuBar"));
  layout()->setMenuBar(bar);
  const auto add = [this](QMenu* menu, const char* text, const char* name, auto slot) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(name));
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  QMenu* dialer = bar->addMenu(QStringLiteral("Dialer"));
  add(dialer, "&Sign Out", "signOutAction", &CCorvaneDlg1::OnSignOut);
  add(dialer, "Connection", "connectionAction", &CCorvaneDlg1::OpenConnectionPanel);
  add(dialer, "Exit", "exitAction", &CCorvaneDlg1::ExitApplication);
  QMenu* contact = bar->addMenu(QStringLiteral("Contact"));
  add(contact, "IVR", "ivrAction", &CCorvaneDlg1::OnIvr);
  add(contact, "Add New", "addContactAction", [this] { windowCommands->AddNewContact(); });
  add(contact, "Save", "saveContactAction", [this] { windowCommands->SaveNumberAsContact(); });
  QMenu* setting = bar->addMenu(QStringLiteral("Setting"));
  add(setting, "Account", "accountAction", &CCorvaneDlg1::OnAccountSettings);
  add(setting, "Audio", "audioAction", &CCorvaneDlg1::OpenAudioDialog);
  QAction* reconnect = bar->addAction(QStringLiteral("Reconnect"));
  reconnect->setObjectName(QStringLiteral("reconnectAction"));
  connect(reconnect, &QAction::triggered, this, &CCorvaneDlg1::SignIn);
  // A menu bar does not draw an item's checked state; a tool button at its end does.
  muteAction = new QAction(QStringLiteral("Mute"), this);
  muteAction->setObjectName(QStringLiteral("muteAction"));
  muteAction->setCheckable(true);
  muteAction->setEnabled(false);
  muteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  muteAction->setShortcutContext(Qt::WindowShortcut);
  connect(muteAction, &QAction::triggered, this, &CCorvaneDlg1::ToggleMute);
  auto* muteButton = new QToolButton(bar);
  muteButton->setObjectName(QStringLiteral("muteButton"));
  muteButton->setDefaultAction(muteAction);
  muteButton->setFocusPolicy(Qt::NoFocus);
  bar->setCornerWidget(muteButton);

  contactMenu = new QMenu(this);
  contactMenu->setObjectName(QStringLiteral("contactMenu"));
  contactMenu->setTitle(QStringLiteral("Call"));
  add(contactMenu, "Call", "contactMenuCall",
      [this] { windowCommands->CallContact(SelectedContact()); });
  contactMenu->addAction(QStringLiteral("Edit"))->setObjectName(QStringLiteral("contactMenuEdit"));
  add(contactMenu, "Delete", "contactMenuDelete",
      [this] { windowCommands->DeleteContact(SelectedContact()); });
}

void CCorvaneDlg1::ConnectCommands() {
  connect(controls->aboutButton, &QAbstractButton::clicked, this, &CCorvaneDlg1::ShowAbout);
  for (const KeypadKey& key : kKeypad) {
    auto* button = findChild<QAbstractButton*>(QString::fromUtf8(key.objectName));
    connect(button, &QAbstractButton::clicked, this, [this, id = key.id] { KeyPressed(id); });
  }
  connect(controls->callButton, &QAbstractButton::clicked, this, &CCorvaneDlg1::DialOrHangUp);
  connect(controls->deleteLastButton, &QAbstractButton::clicked, this, [this] {
    std::string number = NumberBoxText();
    if (!number.empty()) number.pop_back();
    SetNumberBoxText(number);
  });
  connect(controls->saveContactButton, &QAbstractButton::clicked, this,
          [this] { windowCommands->SaveNumberAsContact(); });
  connect(controls->contactButton, &QAbstractButton::clicked, this,
          [this] { windowCommands->OpenContacts(); });
  connect(controls->callLogButton, &QAbstractButton::clicked, this,
          [this] { windowCommands->OpenCallLog(); });
  connect(controls->toolsButton, &QAbstractButton::clicked, this, &CCorvaneDlg1::OnAccountSettings);
  connect(controls->reconnectButton, &QAbstractButton::clicked, this, &CCorvaneDlg1::SignIn);
  connect(controls->smsButton, &QAbstractButton::clicked, this,
          [this] { windowCommands->OpenSms(); });
  connect(controls->volumeSlider, &QAbstractSlider::valueChanged, this,
          &CCorvaneDlg1::OnVolumeChanged);
  connect(controls->volumeSlider, &QAbstractSlider::sliderReleased, this,
          [this] { core.SpeakerVolumeSettled(); });
  connect(controls->contactList, &QWidget::customContextMenuRequested, this,
          &CCorvaneDlg1::OnContactListMenu);
  connect(controls->contactList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { windowCommands->ContactChosen(SelectedContact()); });
}

// The colours and fonts come from the application's style sheet (widgets/look.h); the user-name
// line's own colours are set to agree with it.
void CCorvaneDlg1::ApplyColours() {
  controls->userNameLine->SetTextColour(QColor(look::kInk));
  controls->userNameLine->SetBackgroundColour(QColor(look::kTheme));
}

// The keys and the call row share the extra room of a larger window; the tool row keeps its
// height. Each picture fills its button (SetPicture), so it grows with it.
void CCorvaneDlg1::SetPictures() {
  const QSize key = DialogUnitsToPixels(fontMetrics(), 40, 20);
  const QSize tool = QSize(key.height(), key.height());
  const QSize frame(8, 6);  // the style sheet's border and padding around a picture
  const auto place = [&](QAbstractButton& button, int picture, bool grows) {
    const QSize least = (grows ? key : tool) + frame;
    button.setMinimumSize(least);
    if (grows) {
      button.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
      button.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      button.setFixedHeight(least.height());
    }
    SetPicture(button, picture);
  };
  for (const KeypadKey& keypadKey : kKeypad) {
    place(*findChild<QAbstractButton*>(QString::fromUtf8(keypadKey.objectName)), keypadKey.picture,
          true);
  }
  place(*controls->saveContactButton, 167, true);
  place(*controls->callButton, kCallPicture, true);
  place(*controls->deleteLastButton, 169, true);
  for (const auto& [button, picture] : {std::pair{controls->aboutButton, 148},
                                        {controls->contactButton, 153},
                                        {controls->callLogButton, 152},
                                        {controls->toolsButton, 155},
                                        {controls->reconnectButton, 176},
                                        {controls->smsButton, 179}}) {
    place(*button, picture, false);
  }
}

void CCorvaneDlg1::PaceTick() {
  const int interval = agent->Lines().resting ? kRestingTickMs : kTickMs;
  if (tickTimer->interval() != interval) tickTimer->setInterval(interval);
}

void CCorvaneDlg1::WakeTick() {
  if (tickTimer->isActive() && tickTimer->interval() != kTickMs) tickTimer->start(kTickMs);
}

void CCorvaneDlg1::SignIn() {
  AssertWindowThread();
  WakeTick();
  controls->balanceLine->clear();
  controls->errorLine->clear();
  CollapseEmptyLines();
  const LoadedAccount account = core.SignIn();
  qCInfo(windowLog) << "signing in";
  controls->userNameLine->setText(Q(account.record.userName));
  if (!account.message.empty()) ShowMessageBox(Q(account.message));
}

void CCorvaneDlg1::DialOrHangUp() {
  AssertWindowThread();
  WakeTick();
  windowCommands->DialOrHangUp();
}

bool CCorvaneDlg1::CallIsUp() const {
  return agent->Lines().callUp;
}

void CCorvaneDlg1::Dial(const std::string& number) {
  agent->Dial(number);
}

void CCorvaneDlg1::HangUp() {
  agent->HangUp();
}

void CCorvaneDlg1::SendSmsViaWebService(const std::string& user, const std::string& password,
                                        const std::string& sender, const std::string& recipients,
                                        const std::string& text) {
  agent->SendSms(user, password, sender, recipients, text);
}

void CCorvaneDlg1::FocusNumberBox() {
  controls->numberBox->setFocus();
}

void CCorvaneDlg1::ToggleMute() {
  AssertWindowThread();
  const StatusLines lines = core.Lines();
  if (lines.callUp) agent->SetMuted(!lines.muted);
  RefreshStatus();
}

void CCorvaneDlg1::OnVolumeChanged(int percent) {
  AssertWindowThread();
  core.SetSpeakerVolume(percent);
  controls->volumeLine->setText(QStringLiteral("Volume %1 %").arg(percent));
  if (!controls->volumeSlider->isSliderDown()) core.SpeakerVolumeSettled();
}

void CCorvaneDlg1::ShowVolume(int percent) {
  const QSignalBlocker quiet(controls->volumeSlider);
  controls->volumeSlider->setValue(percent);
  controls->volumeLine->setText(QStringLiteral("Volume %1 %").arg(controls->volumeSlider->value()));
}

void CCorvaneDlg1::TakeDialLink(const std::string& link) {
  AssertWindowThread();
  if (const std::string problem = DialLinkProblem(link); !problem.empty()) {
    ShowMessageBox(Q(problem));
    return;
  }
  const std::string number = DialLinkNumber(link);
  if (number.empty()) return;
  SetNumberBoxText(number);
  ShowFromTray();
  const StatusLines lines = core.Lines();
  if (backEnd->Settings().dialLinksAtOnce && !lines.callUp && !lines.callOffered) DialOrHangUp();
}

void CCorvaneDlg1::KeyPressed(int keyId) {
  AssertWindowThread();
  for (const KeypadKey& key : kKeypad) {
    if (key.id != keyId) continue;
    SetNumberBoxText(NumberBoxText() + key.caption);
    if (core.Lines().callUp) agent->SendDtmf(key.caption);
  }
}

void CCorvaneDlg1::RefreshContactList() {
  AssertWindowThread();
  contactsModel.Reload();
}

void CCorvaneDlg1::FollowCallLog() {
  controls->numberBox->setModel(&recentNumbers);
  // A new reading of the log (here or in the call-log dialog) leaves the typed number alone.
  auto typed = std::make_shared<QString>();
  connect(&recentNumbers, &QAbstractItemModel::modelAboutToBeReset, this,
          [this, typed] { *typed = controls->numberBox->currentText(); });
  connect(&recentNumbers, &QAbstractItemModel::modelReset, this,
          [this, typed] { controls->numberBox->setEditText(*typed); });
}

void CCorvaneDlg1::ReloadNumberList() {
  AssertWindowThread();
  callLogModel.Reload();
}

void CCorvaneDlg1::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      QWidget* focus = focusWidget();
      if (focus == controls->numberBox || focus == controls->numberBox->lineEdit()) DialOrHangUp();
      event->accept();
      return;
    }
    case Qt::Key_Escape:
      // The main window stays open: only the close box and "Exit" end the application.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CCorvaneDlg1::closeEvent(QCloseEvent* event) {
  if (!exiting && !ended && tray && tray->Present() && backEnd->Settings().closeToTray) {
    hide();
    event->ignore();
    return;
  }
  EndApplication();
  event->accept();
}

void CCorvaneDlg1::ExitApplication() {
  exiting = true;
  close();
}

void CCorvaneDlg1::OpenConnectionPanel() {
  AssertWindowThread();
  if (!connectionPanel) {
    connectionPanel = new ConnectionPanel([this] { return agent->Connection(); }, this);
  }
  connectionPanel->show();
  connectionPanel->raise();
  connectionPanel->activateWindow();
}

void CCorvaneDlg1::ShowAbout() {
  AssertWindowThread();
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About %1").arg(kApplicationName),
                  QStringLiteral("%1 %2").arg(kApplicationName, kCorvaneVersion), QMessageBox::Ok,
                  this);
  box.setObjectName(QStringLiteral("aboutBox"));
  box.setIconPixmap(windowIcon().pixmap(64, 64));
  box.setInformativeText(
      QStringLiteral("The softphone for the prepaid calling service of %1.\n\nLicence: %2.")
          .arg(QString::fromUtf8(kEditionOperatorName), QString::fromUtf8(kEditionLicence)));
  box.exec();
}

void CCorvaneDlg1::ShowFromTray() {
  showNormal();
  raise();
  activateWindow();
}

void CCorvaneDlg1::EndApplication() {
  if (ended) return;
  ended = true;
  tickTimer->stop();
  if (incoming) incoming->Stop();
  if (backEnd) backEnd->Stop();
  emit Ended();
}

void CCorvaneDlg1::OnIvr() {
  agent->Dial(agent->IvrNumber());
}

void CCorvaneDlg1::OpenAccountDialog() {
  CorvaneSetting dialog(context.dataFolder, this);
  dialog.exec();
}

void CCorvaneDlg1::OpenAudioDialog() {
  AssertWindowThread();
  const std::unique_ptr<AudioDialogDevices> devices = backEnd->AudioDevices();
  if (devices == nullptr) return;
  AudioDialog dialog(context.dataFolder, backEnd->Settings(), *devices, this);
  if (dialog.exec() == QDialog::Accepted) backEnd->UseAudioDevices(dialog.Chosen());
}

void CCorvaneDlg1::OnAccountSettings() {
  OpenAccountDialog();
  SignIn();
}

void CCorvaneDlg1::OnSignOut() {
  agent->Stop();
  qCInfo(windowLog) << "signing out";
  const StoreResult erased = EraseAccount(context.dataFolder);
  if (!erased) ShowMessageBox(Q(erased.message));
  OpenAccountDialog();
  SignIn();
}

void CCorvaneDlg1::OnContactListMenu(const QPoint& position) {
  if (!controls->contactList->rect().contains(position)) return;
  contactMenu->popup(controls->contactList->mapToGlobal(position));
}

int CCorvaneDlg1::SelectedContact() const {
  return controls->contactList->SelectedRow();
}

std::string CCorvaneDlg1::NumberBoxText() const {
  return controls->numberBox->currentText().toStdString();
}

void CCorvaneDlg1::SetNumberBoxText(const std::string& text) {
  controls->numberBox->setEditText(Q(text));
}

void CCorvaneDlg1::AssertWindowThread() const {
  if (QThread::currentThread() != thread()) {
    qFatal("CCorvaneDlg1 touched from a thread other than the window's");
  }
}
