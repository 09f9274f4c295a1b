/*
 * Runs the dialer's main window: it builds the menus, ties buttons and keys to commands, and shows
 * contacts, recent numbers, volume and account. The constructor wires the widgets and signals;
 * Adopt must then bring the agent and the command objects before any command runs, and
 * OnInitDialog gives the window its colours, pictures and size. Calls, tones and mute go to the
 * agent, while signing in, volume and the session's end go through core. Every way out ends in
 * EndApplication, which acts once and emits Ended.
 */
#include "ui/main_window.h"

#include "foundation/clock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "dialogs/audio_dialog.h"
#include "foundation/clock.h"
#include "foundation/corvane_version.h"
#include "store/account_store.h"
#include "store/call_log_store.h"
#include "store/contact_store.h"
#include "store/edition.h"
#include "ui/accessibility.h"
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
    {kKey1Id, "1", kKey1Picture, "key1"},         {kKey2Id, "2", kKey2Picture, "key2"},
    {kKey3Id, "3", kKey3Picture, "key3"},         {kKey3Id + 1, "4", kKey3Picture + 1, "key4"},
    {kKey3Id + 2, "5", kKey3Picture + 2, "key5"}, {kKey3Id + 3, "6", kKey3Picture + 3, "key6"},
    {kKey3Id + 4, "7", kKey3Picture + 4, "key7"}, {kKey3Id + 5, "8", kKey3Picture + 5, "key8"},
    {kKey3Id + 6, "9", kKey9Picture, "key9"},     {kKeyStarId, "*", kKeyStarPicture, "keyStar"},
    {kKey0Id, "0", kKey0Picture, "key0"},         {kKeyHashId, "#", kKeyHashPicture, "keyHash"},
};
namespace {

// The window's opening size in dialog units. OnInitDialog turns it into pixels with the current
// font and enlarges it where the contents need more.
constexpr QSize kLayoutDialogUnits{205, 310};
// How long a key typed on the keyboard shows its button pressed.
constexpr int kKeyShownDownMs = 120;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The number box's text: a key typed into it goes to typed first, which takes it or leaves it
// to the box. Keys typed while the box's completion list is open come here too, through it.
class NumberEdit final : public QLineEdit {
 public:
  explicit NumberEdit(std::function<bool(const QKeyEvent&)> typed) : typed_(std::move(typed)) {}

 protected:
  // When typed_ takes the key, the base class must not see it: TypeKeyInCall has already added the
  // character to the box, and passing the event on would show it twice.
  void keyPressEvent(QKeyEvent* event) override {
    if (typed_(*event)) {
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

 private:
  std::function<bool(const QKeyEvent&)> typed_;
};

// The contact list's rows: each contact's name after three spaces, with no colour of its own.
class IndentedNames final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  // Changes the display text of the first column only; other roles and columns pass through from
  // the source. "Ann" is shown as "   Ann", so code that needs the real name must read the
  // contacts model, not this one.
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
      core(context.core),
      bridge(&context.bridge),
      notifier(&context.notifier) {
  LoadWindowResources();
  UseCorvaneLook();
  UseWindowAccessibility();
  controls->setupUi(this);
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(kApplicationName);
  // Needs setupUi to have run, since it hangs the menu bar on the window's layout and puts the
  // mute button into the form's volume row.
  BuildMenus();
  auto* names = new IndentedNames(this);
  names->setSourceModel(&contactsModel);
  // Must come before ConnectCommands: setModel gives the list a new selection model, and a
  // connection made to the earlier one would never report a choice.
  controls->contactList->setModel(names);
  ConnectCommands();
  // Replaces the number box's edit line, so whatever is set on that line, such as the name below,
  // has to follow this call.
  FollowCallLog();
  // The box's edit line is what a screen reader lands on; it carries the box's name.
  controls->numberBox->lineEdit()->setAccessibleName(controls->numberBox->accessibleName());
  // Queued, so the slot runs later from the window's event loop whichever thread emits the signal,
  // and never inside the emitter's own call.
  connect(bridge, &AgentBridge::statusChanged, this, &CCorvaneDlg1::StatusReported,
          Qt::QueuedConnection);
  connect(bridge, &AgentBridge::incomingCall, this, &CCorvaneDlg1::AskAboutCall,
          Qt::QueuedConnection);
  connect(bridge, &AgentBridge::callFinished, this, &CCorvaneDlg1::LogFinishedCalls,
          Qt::QueuedConnection);
  connect(bridge, &AgentBridge::message, this, &CCorvaneDlg1::ShowMessageBox, Qt::QueuedConnection);
  // A file refused at the first reading is told once the window is up; later ones as they come.
  for (const std::string* refusal : {&contactsModel.Refusal(), &callLogModel.Refusal()}) {
    if (!refusal->empty()) {
      QMetaObject::invokeMethod(
          this, [this, text = Q(*refusal)] { ShowMessageBox(text); }, Qt::QueuedConnection);
    }
  }
  connect(&contactsModel, &ContactsModel::Refused, this, &CCorvaneDlg1::ShowMessageBox,
          Qt::QueuedConnection);
  connect(&callLogModel, &CallLogModel::Refused, this, &CCorvaneDlg1::ShowMessageBox,
          Qt::QueuedConnection);
}

CCorvaneDlg1::~CCorvaneDlg1() {
  // The setting belongs to the whole application, so the value Adopt found is put back. It is
  // empty when Adopt changed nothing.
  if (quitOnLastWindowClosed) QApplication::setQuitOnLastWindowClosed(*quitOnLastWindowClosed);
}

// Takes the parts that are made after the window. Without a back end agent stays null, and
// TypeKeyInCall then leaves every key to the box. A tray that is present needs a back end beside
// it, because its settings are read here.
void CCorvaneDlg1::Adopt(const Parts& parts) {
  backEnd = parts.backEnd;
  agent = backEnd != nullptr ? &backEnd->Operations() : nullptr;
  windowCommands = parts.commands;
  incoming = parts.incoming;
  tray = parts.tray;
  network = parts.network;
  tick = parts.tick;
  // A dialog closed while the window sits in the tray must not end the application.
  if (tray != nullptr && tray->Present() && backEnd->Settings().closeToTray &&
      !quitOnLastWindowClosed) {
    // Saved only the first time. A second Adopt would otherwise store the false set below as the
    // application's own value, and the destructor would put that back.
    quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
  }
}

void CCorvaneDlg1::OnInitDialog() {
  AssertWindowThread();
  setWindowIcon(QIcon(QStringLiteral(":/icon/corvane.svg")));
  ApplyColours();
  ShowVolume(core.SpeakerVolume());
  RefreshContactList();
  // Comes before the resize below, because the buttons' minimum sizes set here count in
  // minimumSizeHint.
  SetPictures();
  KeepLineHeights();
  // Qt hides a window whose flags change, so it has to be shown after this.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // Takes the largest width and the largest height of the three. If the dialog units give 400 x
  // 600 pixels, the contents need 420 x 580 and the menu bar is 450 wide, the window opens at 450
  // x 600.
  resize(DialogUnitsToPixels(fontMetrics(), kLayoutDialogUnits.width(), kLayoutDialogUnits.height())
             .expandedTo(minimumSizeHint())
             .expandedTo({layout()->menuBar()->sizeHint().width(), 0}));
}

// Every menu and item has a mnemonic, unique within its menu (the bar's among the window's own);
// the shortcuts a user looks for show beside their items.
void CCorvaneDlg1::BuildMenus() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("menuBar"));
  layout()->setMenuBar(bar);
  // Adds one item whose slot is a member function or a lambda; either way the window is the
  // receiver, so the connection ends with it. The shortcut works anywhere in the window with the
  // menu closed, and an empty one leaves the item without a key.
  const auto add = [this](QMenu* menu, const QString& text, const char* name, auto slot,
                          QKeySequence shortcut = {}) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromUtf8(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  QMenu* dialer = bar->addMenu(tr("&Dialer"));
  dialer->setObjectName(QStringLiteral("dialerMenu"));
  add(dialer, tr("&Sign Out"), "signOutAction", &CCorvaneDlg1::OnSignOut);
  add(dialer, tr("C&onnection"), "connectionAction", &CCorvaneDlg1::OpenConnectionPanel);
  add(dialer, tr("&Reconnect"), "reconnectMenuAction", &CCorvaneDlg1::SignIn,
      QKeySequence(Qt::CTRL | Qt::Key_R));
  dialer->addSeparator();
  add(dialer, tr("E&xit"), "exitAction", &CCorvaneDlg1::ExitApplication,
      QKeySequence(Qt::CTRL | Qt::Key_Q));
  QMenu* contact = bar->addMenu(tr("&Contact"));
  contact->setObjectName(QStringLiteral("contactMenuBarMenu"));
  add(contact, tr("&IVR"), "ivrAction", &CCorvaneDlg1::OnIvr);
  // windowCommands is not set yet while the menus are built. The lambda reads it when the item is
  // chosen, which must be after Adopt.
  add(
      contact, tr("&Add New"), "addContactAction", [this] { windowCommands->AddNewContact(); },
      QKeySequence(Qt::CTRL | Qt::Key_N));
  add(
      contact, tr("&Save"), "saveContactAction", [this] { windowCommands->SaveNumberAsContact(); },
      QKeySequence(Qt::CTRL | Qt::Key_S));
  contact->addSeparator();
  add(
      contact, tr("&Contacts"), "contactsAction", [this] { windowCommands->OpenContacts(); },
      QKeySequence(Qt::CTRL | Qt::Key_K));
  add(
      contact, tr("Call &Log"), "callLogAction", [this] { windowCommands->OpenCallLog(); },
      QKeySequence(Qt::CTRL | Qt::Key_L));
  add(contact, tr("S&MS"), "smsAction", [this] { windowCommands->OpenSms(); });
  QMenu* setting = bar->addMenu(tr("Se&tting"));
  setting->setObjectName(QStringLiteral("settingMenu"));
  add(setting, tr("&Account"), "accountAction", &CCorvaneDlg1::OnAccountSettings);
  add(setting, tr("A&udio"), "audioAction", &CCorvaneDlg1::OpenAudioDialog);
  QAction* reconnect = bar->addAction(tr("&Reconnect"));
  reconnect->setObjectName(QStringLiteral("reconnectAction"));
  connect(reconnect, &QAction::triggered, this, &CCorvaneDlg1::SignIn);
  // Mute sits beside the volume, where the keyboard and a screen reader reach it.
  muteAction = new QAction(tr("Mute"), this);
  muteAction->setObjectName(QStringLiteral("muteAction"));
  muteAction->setCheckable(true);
  // No call can be up while the window is being built.
  muteAction->setEnabled(false);
  muteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  muteAction->setShortcutContext(Qt::WindowShortcut);
  muteAction->setToolTip(tr("Silence the microphone during a call (Ctrl+M)"));
  addAction(muteAction);
  // triggered comes only from the user's action, not from setChecked, so code that sets the check
  // mark does not send another mute to the agent.
  connect(muteAction, &QAction::triggered, this, &CCorvaneDlg1::ToggleMute);
  auto* muteButton = new QToolButton(this);
  muteButton->setObjectName(QStringLiteral("muteButton"));
  muteButton->setProperty(look::kPartProperty, QStringLiteral("mute"));
  muteButton->setDefaultAction(muteAction);
  muteButton->setFocusPolicy(Qt::TabFocus);
  muteButton->setAccessibleName(tr("Mute"));
  controls->volumeRowLayout->addWidget(muteButton);
  setTabOrder(controls->volumeSlider, muteButton);

  contactMenu = new QMenu(this);
  contactMenu->setObjectName(QStringLiteral("contactMenu"));
  contactMenu->setTitle(tr("Call"));
  // The row is read when the item is chosen, not when the menu opens.
  add(contactMenu, tr("&Call"), "contactMenuCall",
      [this] { windowCommands->CallContact(SelectedContact()); });
  contactMenu->addAction(tr("&Edit"))->setObjectName(QStringLiteral("contactMenuEdit"));
  add(contactMenu, tr("&Delete"), "contactMenuDelete",
      [this] { windowCommands->DeleteContact(SelectedContact()); });
}

void CCorvaneDlg1::ConnectCommands() {
  connect(controls->aboutButton, &QAbstractButton::clicked, this, &CCorvaneDlg1::ShowAbout);
  for (const KeypadKey& key : kKeypad) {
    // The object names in kKeypad must match the buttons of the form. findChild returns null for a
    // name it does not find, and SetPictures and TypeKeyInCall use the result without a check.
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
  // While the slider is dragged, valueChanged sets the volume at each step, and the release
  // reports once that it has settled. OnVolumeChanged reports it for changes without a drag.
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
  for (const auto& [control, part] :
       {std::pair<QWidget*, const char*>{controls->userNameLine, "user"},
        {controls->balanceLine, "balance"},
        {controls->durationLine, "duration"},
        {controls->statusLine, "status"},
        {controls->footerLine, "footer"},
        {controls->linkLine, "link"},
        {controls->numberBox, "number"},
        {controls->contactList, "contacts"}}) {
    // Qt does not look again at style rules that select by a property when the property changes,
    // so each control is restyled after it gets its part name.
    control->setProperty(look::kPartProperty, QString::fromUtf8(part));
    Restyle(*control);
  }
  controls->userNameLine->SetTextColour(QColor(look::kInk));
  controls->userNameLine->SetBackgroundColour(QColor(look::kTheme));
}

// The keys and the call row share the extra room of a larger window in equal shares, each key
// row as much as the call row; the tool row keeps its height. Each picture fills its button
// (SetPicture), so it grows with it.
void CCorvaneDlg1::SetPictures() {
  for (int i = 0; i < controls->windowLayout->count(); ++i) {
    const QLayout* row = controls->windowLayout->itemAt(i)->layout();
    // The keypad's grid sits in a widget of its own, which keeps it left to right.
    if (controls->windowLayout->itemAt(i)->widget() == controls->keypad) {
      // The keypad holds four key rows, so 4 against the call row's 1 makes all five equal: 500
      // pixels for the two, spacing aside, split into 400 and 100, which is 100 for each row.
      controls->windowLayout->setStretch(i, 4);
    }
    if (row == controls->callRowLayout) controls->windowLayout->setStretch(i, 1);
  }
  for (int i = 0; i < 4; ++i) controls->keypadLayout->setRowStretch(i, 1);
  // The three buttons of the call row get the same shares as the three keypad columns, so they
  // widen together.
  for (int i = 0; i < 3; ++i) {
    controls->keypadLayout->setColumnStretch(i, 1);
    controls->callRowLayout->setStretch(i, 1);
  }
  const QSize key = DialogUnitsToPixels(fontMetrics(), 40, 20);
  const QSize tool = QSize(key.height(), key.height());
  // Gives a button its least size and its picture. A key or call-row button may grow both ways; a
  // tool button starts from a square as high as a key, and its height is then fixed so that only
  // its width can grow.
  const auto place = [&](QAbstractButton& button, int picture, bool grows) {
    const QSize least = (grows ? key : tool) + kPictureFrame;
    button.setMinimumSize(least);
    if (!grows) button.setFixedHeight(least.height());
    SetPicture(button, picture);
  };
  for (const KeypadKey& keypadKey : kKeypad) {
    place(*findChild<QAbstractButton*>(QString::fromUtf8(keypadKey.objectName)), keypadKey.picture,
          true);
  }
  place(*controls->saveContactButton, kSaveContactPicture, true);
  place(*controls->callButton, kCallPicture, true);
  place(*controls->deleteLastButton, kDeleteLastPicture, true);
  for (const auto& [button, picture] : {std::pair{controls->aboutButton, kAboutPicture},
                                        {controls->contactButton, kContactsPicture},
                                        {controls->callLogButton, kCallLogPicture},
                                        {controls->toolsButton, kToolsPicture},
                                        {controls->reconnectButton, kReconnectPicture},
                                        {controls->smsButton, kSmsPicture}}) {
    place(*button, picture, false);
  }
}

// Reached from the Reconnect commands and after the account dialog. The old balance and error go
// before core signs in, so they never stand beside the new user name. A message from the account
// does not stop the name from being shown; the name is set first and the message follows.
void CCorvaneDlg1::SignIn() {
  AssertWindowThread();
  controls->balanceLine->clear();
  controls->errorLine->clear();
  shownLines.reset();
  const LoadedAccount account = core.SignIn();
  qCInfo(windowLog) << "signing in";
  controls->userNameLine->setText(Q(account.record.userName));
  if (!account.message.empty()) ShowMessageBox(Q(account.message));
}

void CCorvaneDlg1::DialOrHangUp() {
  AssertWindowThread();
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
  // Sends the opposite of the muted state in the snapshot, not the action's check mark, which Qt
  // has already flipped when this runs. Without a call nothing is sent, but the status is still
  // refreshed.
  if (lines.callUp) agent->SetMuted(!lines.muted);
  RefreshStatus();
}

// Each change goes to core at once, but it counts as settled only when no drag is under way. An
// arrow key settles at once; a drag from 40 to 60 settles once, at its release.
void CCorvaneDlg1::OnVolumeChanged(int percent) {
  AssertWindowThread();
  core.SetSpeakerVolume(percent);
  controls->volumeLine->setText(tr("&Volume %1 %").arg(percent));
  if (!controls->volumeSlider->isSliderDown()) core.SpeakerVolumeSettled();
}

void CCorvaneDlg1::ShowVolume(int percent) {
  // Without the blocker, setting the slider would run OnVolumeChanged and send the value just read
  // from core back to it. That is also why the label is written here by hand.
  const QSignalBlocker quiet(controls->volumeSlider);
  controls->volumeSlider->setValue(percent);
  // Reads the value back because the slider keeps it within its range: on one that ends at 100, a
  // volume of 130 is labelled 100.
  controls->volumeLine->setText(tr("&Volume %1 %").arg(controls->volumeSlider->value()));
}

void CCorvaneDlg1::TakeDialLink(const std::string& link) {
  AssertWindowThread();
  if (const std::string problem = DialLinkProblem(link); !problem.empty()) {
    ShowMessageBox(Q(problem));
    return;
  }
  const std::string number = DialLinkNumber(link);
  // A link without a number leaves the box and the window as they were.
  if (number.empty()) return;
  SetNumberBoxText(number);
  ShowFromTray();
  const StatusLines lines = core.Lines();
  // The box is filled before this, since DialOrHangUp is given no number. With a call up or
  // offered, the number only waits in the box and the user decides.
  if (backEnd->Settings().dialLinksAtOnce && !lines.callUp && !lines.callOffered) DialOrHangUp();
}

// The common path of a clicked key and of one typed during a call. The caption joins the box's
// text in either state, but the tone goes out only while a call is up: "5" turns "12" into "125"
// and, during a call, also sends the tone for 5. An unknown id does nothing.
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
  // An editable box given a model takes its first row as its text, at once and after every
  // reset of the model; the box starts empty, and a new reading of the log (here or in the
  // call-log dialog) leaves the typed number alone.
  QComboBox* box = controls->numberBox;
  auto* edit = new NumberEdit([this](const QKeyEvent& event) { return TypeKeyInCall(event); });
  // The box takes ownership of the new edit line and deletes the one it had, so a pointer to the
  // earlier line must not be kept.
  box->setLineEdit(edit);
  const auto keep = [box](const QString& text) {
    // The index goes first, because changing it also changes the text; the text set after it is
    // the one that stays.
    box->setCurrentIndex(-1);
    box->setEditText(text);
  };
  box->setModel(&recentNumbers);
  keep({});
  // Shared by the two lambdas below, which outlive this function: one stores the text just before
  // a reset and the other puts it back.
  auto typed = std::make_shared<QString>();
  connect(&recentNumbers, &QAbstractItemModel::modelAboutToBeReset, this,
          [box, typed] { *typed = box->currentText(); });
  // Connected after setModel, so the box's own handling of the reset has run when keep restores
  // the text. A half-typed number thus survives a new row at the top of the log.
  connect(&recentNumbers, &QAbstractItemModel::modelReset, this, [keep, typed] { keep(*typed); });
}

// During a call a key typed on the keyboard is the keypad's key: the box shows it and the agent
// sends its tone, and its button shows the press. While idle the box takes it as any text.
bool CCorvaneDlg1::TypeKeyInCall(const QKeyEvent& event) {
  // Ctrl, Alt and Meta combinations stay shortcuts, while Shift is let through because many
  // keyboards need it for * and #. Keys without a single character, such as the arrows, are left
  // alone. The agent is checked before the lines are asked, as it is null until Adopt.
  if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0 ||
      event.text().size() != 1 || agent == nullptr || !core.Lines().callUp) {
    return false;
  }
  const std::string typed = event.text().toStdString();
  for (const KeypadKey& key : kKeypad) {
    if (typed != key.caption) continue;
    KeyPressed(key.id);
    auto* button = findChild<QAbstractButton*>(QString::fromUtf8(key.objectName));
    button->setDown(true);
    // The button is the timer's context, so nothing runs if it is deleted within those
    // milliseconds.
    QTimer::singleShot(kKeyShownDownMs, button, [button] { button->setDown(false); });
    return true;
  }
  // A character the keypad does not have, such as a letter, goes on to the box as ordinary text
  // even during a call.
  return false;
}

void CCorvaneDlg1::ReloadNumberList() {
  AssertWindowThread();
  callLogModel.Reload();
}

void CCorvaneDlg1::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // Only Enter in the number box dials. Either the box or its edit line may hold the focus, so
      // both are compared. The event is accepted in any case, which keeps QDialog from pressing a
      // default button.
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
      // Serves keys typed while the focus is outside the number box. The box tries TypeKeyInCall
      // itself and accepts what it takes, so such a key does not come up to here and its tone is
      // sent once.
      if (TypeKeyInCall(*event)) {
        event->accept();
        return;
      }
      QDialog::keyPressEvent(event);
  }
}

void CCorvaneDlg1::closeEvent(QCloseEvent* event) {
  // Hides the window instead of ending only while a tray is present and the setting asks for it. A
  // chosen Exit or an application that has already ended goes through to the real close.
  if (!exiting && !ended && tray && tray->Present() && backEnd->Settings().closeToTray) {
    hide();
    event->ignore();
    return;
  }
  EndApplication();
  event->accept();
}

void CCorvaneDlg1::ExitApplication() {
  // Set before close(), whose closeEvent would otherwise only hide the window when there is a
  // tray.
  exiting = true;
  close();
}

void CCorvaneDlg1::OpenConnectionPanel() {
  AssertWindowThread();
  // Made at the first use and kept, so a later opening shows the same panel where the user left
  // it. The lambda asks the agent for the connection each time it is called.
  if (!connectionPanel) {
    connectionPanel = new ConnectionPanel([this] { return agent->Connection(); }, this);
    // Centred over the window at the size its rows take, not at the size it had before its
    // rows were filled in.
    connectionPanel->Refresh();
    connectionPanel->adjustSize();
    connectionPanel->move(geometry().center() - connectionPanel->rect().center());
  }
  connectionPanel->show();
  connectionPanel->raise();
  connectionPanel->activateWindow();
}

void CCorvaneDlg1::ShowAbout() {
  AssertWindowThread();
  QMessageBox box(QMessageBox::NoIcon, tr("About %1").arg(kApplicationName),
                  QStringLiteral("%1 %2").arg(kApplicationName, kCorvaneVersion), QMessageBox::Ok,
                  this);
  box.setObjectName(QStringLiteral("aboutBox"));
  box.setIconPixmap(windowIcon().pixmap(64, 64));
  box.setInformativeText(
      tr("The softphone for the prepaid calling service of %1.\n\nLicence: %2.")
          .arg(QString::fromUtf8(kEditionOperatorName), QString::fromUtf8(kEditionLicence)));
  box.exec();
}

void CCorvaneDlg1::ShowFromTray() {
  // Brings back a minimised window as well as a hidden one.
  showNormal();
  raise();
  activateWindow();
}

// Reached from closeEvent and from EndSession's timer. The flag is set before anything stops, so a
// second arrival returns at once. The tick stops first, so that it no longer fires while the ring
// tone and the back end are stopped, and Ended goes out last. The null checks let the window close
// even without its parts.
void CCorvaneDlg1::EndApplication() {
  if (ended) return;
  ended = true;
  if (tick) tick->Stop();
  if (incoming) incoming->Stop();
  if (backEnd) backEnd->Stop();
  emit Ended();
}

// Ends the session without blocking: SessionEnding begins here and a timer asks it until it is
// done, because the queued signals can arrive only while the event loop runs. A second request
// during the wait, or one after the end, does nothing.
void CCorvaneDlg1::EndSession() {
  AssertWindowThread();
  if (ended || ending) return;
  qCInfo(windowLog) << "ending the session";
  ending = std::make_unique<SessionEnding>(core);
  const SteadyClock clock;
  ending->Begin(clock.NowMs());
  // The callbacks of the call's end and of the balance come as queued signals meanwhile.
  endingTimer = new QTimer(this);
  endingTimer->setObjectName(QStringLiteral("endingTimer"));
  connect(endingTimer, &QTimer::timeout, this, [this] {
    // The time must come from the same kind of clock as the one given to Begin, since the two are
    // measured against each other.
    if (!ending->Done(SteadyClock().NowMs())) return;
    endingTimer->stop();
    // Called directly, because a queued callFinished may still be waiting, and the calls should be
    // logged before EndApplication stops the back end.
    LogFinishedCalls();
    EndApplication();
  });
  endingTimer->start(50);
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
  // Declared before the dialog, which borrows the devices, so they are destroyed after it. Without
  // devices no dialog opens.
  const std::unique_ptr<AudioDialogDevices> devices = backEnd->AudioDevices();
  if (devices == nullptr) return;
  AudioDialog dialog(context.dataFolder, backEnd->Settings(), *devices, this);
  if (dialog.exec() == QDialog::Accepted) backEnd->UseAudioDevices(dialog.Chosen());
}

void CCorvaneDlg1::OnAccountSettings() {
  OpenAccountDialog();
  // Signs in again whether the dialog was accepted or cancelled.
  SignIn();
}

void CCorvaneDlg1::OnSignOut() {
  // The agent stops before its account is erased. If the erasing fails the user is told, and the
  // account dialog and a new sign-in follow all the same.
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
  // thread() is the thread this window lives in, the only one that may touch its widgets. qFatal
  // ends the process, so a method called straight from another thread stops here before it changes
  // anything.
  if (QThread::currentThread() != thread()) {
    qFatal("CCorvaneDlg1 touched from a thread other than the window's");
  }
}
