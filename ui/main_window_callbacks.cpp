// The main window's reactions to the agent, on the window's thread as the bridge delivers them:
// refresh the lines, ask about an offered call, log the finished calls, show a message.
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

#include "ui/accessibility.h"
#include "ui/main_window.h"
#include "ui/pictures.h"
#include "ui/window_log.h"
#include "ui_main_window.h"
#include "widgets/colour_controls.h"
#include "widgets/look.h"
#include "widgets/message_boxes.h"
#include "widgets/shown_texts.h"

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

void CCorvaneDlg1::RefreshStatus() {
  AssertWindowThread();
  if (agent == nullptr) return;
  bridge->StatusTaken();
  ShowLines(core.Lines());
}

void CCorvaneDlg1::StatusReported() {
  AssertWindowThread();
  if (agent == nullptr) return;
  bridge->StatusTaken();
  const StatusLines lines = core.Lines();
  // When the duration line turns its second is no line of its own.
  StatusLines compared = lines;
  if (shownLines) compared.durationTurnsInMs = shownLines->durationTurnsInMs;
  if (shownLines && compared == *shownLines) {
    // The call log may have been written since (a finished call's record is saved apart).
    if (!lines.callUp) ReloadNumberList();
    return;
  }
  ShowLines(lines);
}

void CCorvaneDlg1::ShowLines(const StatusLines& lines) {
  shownLines = lines;
  // The error line is set once below: emptying it first would lay out and paint the window,
  // and announce the line, on every refresh.
  setWindowTitle(lines.title.empty() ? QString(kApplicationName) : Q(lines.title));
  FollowCallInNumberBox(lines);
  // The log keeps the agent's own English; the window shows the user's language.
  const QString status = StatusShown(lines, ShownText(lines.status));
  if (status != controls->statusLine->text()) {
    qCInfo(windowLog).noquote() << "status:" << StatusShown(lines, Q(lines.status));
  }
  ShowAnnounced(*controls->statusLine, status);
  if (tray) tray->ShowState(lines.registered, status);
  controls->callButton->setAccessibleName(lines.callUp ? tr("Hang up") : tr("Call"));
  ShowAnnounced(*controls->errorLine, ShownText(lines.error));
  if (!lines.callUp) {
    SetPicture(*controls->callButton, kCallPicture);
    ReloadNumberList();
  } else {
    SetPicture(*controls->callButton, kHangUpPicture);
  }
  ShowBalance(lines);
  controls->durationLine->setText(
      ShownText(lines.duration) +
      (lines.callUp && lines.muted ? QStringLiteral("  ") + tr("Muted") : QString()));
  muteAction->setEnabled(lines.callUp);
  muteAction->setChecked(lines.callUp && lines.muted);
  controls->footerLine->setText(Q(lines.footer));
  if (incoming) incoming->LinesChanged(lines);
}

void CCorvaneDlg1::FollowCallInNumberBox(const StatusLines& lines) {
  if (lines.callOffered) incomingOnLine = true;
  if (lines.callUp) {
    const bool starts = !callOnLine;
    callOnLine = true;
    if (lines.callNumber.empty()) return;
    numberOnLine = lines.callNumber;
    if (starts && TrimmedNumber(NumberBoxText()) != numberOnLine) SetNumberBoxText(numberOnLine);
    return;
  }
  if (!lines.callOffered) incomingOnLine = false;
  if (!callOnLine) return;
  callOnLine = false;
  if (!numberOnLine.empty()) SetNumberBoxText(numberOnLine);
  numberOnLine.clear();
}

QString CCorvaneDlg1::StatusShown(const StatusLines& lines, QString status) const {
  if (!incomingOnLine || lines.callNumber.empty() || !(lines.callOffered || lines.callUp)) {
    return status;
  }
  if (!status.isEmpty() && !status.endsWith(QLatin1Char(' '))) status += QLatin1Char(' ');
  return status + Q(lines.callNumber);
}

void CCorvaneDlg1::KeepLineHeights() {
  for (QLabel* line : {static_cast<QLabel*>(controls->userNameLine), controls->balanceLine,
                       controls->durationLine, controls->errorLine, controls->statusLine}) {
    line->ensurePolished();
    const QMargins margins = line->contentsMargins();
    line->setMinimumHeight(line->fontMetrics().height() + margins.top() + margins.bottom() +
                           2 * line->margin());
  }
}

void CCorvaneDlg1::AskAboutCall() {
  AssertWindowThread();
  if (incoming) incoming->Offered(core.Lines());
}

void CCorvaneDlg1::OpenQuestion() {
  const QString text = tr("Do you want to recieve the call?");
  qCInfo(windowLog).noquote() << "incoming call:" << text;
  question = new QMessageBox(QMessageBox::Question, kApplicationName, text,
                             QMessageBox::Yes | QMessageBox::No, this);
  question->setObjectName(QStringLiteral("incomingCallQuestion"));
  // Who is calling, where the soft-switch says.
  const StatusLines lines = core.Lines();
  const std::string& caller = lines.callNumber.empty() ? lines.remoteParty : lines.callNumber;
  if (!caller.empty()) question->setInformativeText(Q(caller));
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setWindowModality(Qt::ApplicationModal);
  connect(question, &QMessageBox::finished, this,
          [this](int button) { incoming->Answered(button == QMessageBox::Yes, core.Lines()); });
  question->show();
}

IncomingCallController::Window CCorvaneDlg1::QuestionWindow() {
  return {
      .active = [this] { return isActiveWindow(); },
      .ask = [this] { OpenQuestion(); },
      .closeQuestion =
          [this] {
            if (question) question->done(QMessageBox::NoButton);
          },
      .chooseInQuestion =
          [this](bool yes) {
            if (question) question->done(yes ? QMessageBox::Yes : QMessageBox::No);
          },
      .show = [this] { ShowFromTray(); },
      .makeRingTone = [this] { return backEnd->MakeRingTone(); },
  };
}

void CCorvaneDlg1::LogFinishedCalls() {
  AssertWindowThread();
  for (const CallLogEntry& record : core.LogFinishedCalls()) {
    qCInfo(windowLog).noquote() << "call finished:" << Q(record.number) << Q(record.duration);
  }
}

void CCorvaneDlg1::ShowBalance(const StatusLines& lines) {
  const QString balance = ShownText(lines.balance);
  if (balance != controls->balanceLine->text()) {
    qCInfo(windowLog).noquote() << "balance:" << Q(lines.balance);
  }
  ShowAnnounced(*controls->balanceLine, balance);
  // The snapshot that brought these lines has told the core's balance watch already.
  const FrontEndCore::BalanceNews seen = core.TakeBalanceNews();
  if (controls->balanceLine->property("low").toBool() != seen.low) {
    controls->balanceLine->setProperty("low", seen.low);
    Restyle(*controls->balanceLine);
  }
  if (seen.fellLow) {
    notifier->Show("balance", tr("Low balance").toStdString(), lines.balance, {}, false);
  }
}

void CCorvaneDlg1::ShowMessageBox(const QString& message) {
  AssertWindowThread();
  qCInfo(windowLog).noquote() << "message:" << message;
  if (message == QLatin1String(kNoRecorderText) || message == QLatin1String(kNoPlayerText)) {
    ShowNoSoundNotice(message);
    return;
  }
  const QString text = ShownText(message.toStdString());
  // A failure that repeats (every retry of a request) shows one box until it is closed.
  for (const QMessageBox* open : findChildren<QMessageBox*>(QStringLiteral("messageBox"))) {
    if (open->text() == text) return;
  }
  auto* box =
      new QMessageBox(QMessageBox::Information, kApplicationName, text, QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("messageBox"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
}

void CCorvaneDlg1::ShowNoSoundNotice(const QString& message) {
  // One notice names every device that failed, the recorder first.
  if (!noSoundNotice) noSoundDevices.clear();
  if (noSoundDevices.contains(message)) return;
  noSoundDevices << message;
  std::sort(noSoundDevices.begin(), noSoundDevices.end(), [](const QString& a, const QString& b) {
    return (a == QLatin1String(kNoRecorderText)) > (b == QLatin1String(kNoRecorderText));
  });
  QStringList shown;
  for (const QString& device : noSoundDevices) shown << ShownText(device.toStdString());
  const QString text = shown.join(QLatin1Char('\n'));
  if (noSoundNotice) {
    noSoundNotice->setText(text);
    ShowTextChange(*noSoundNotice);
    return;
  }
  noSoundNotice =
      new QMessageBox(QMessageBox::Warning, kApplicationName, text, QMessageBox::Ok, this);
  noSoundNotice->setObjectName(QStringLiteral("noSoundNotice"));
  noSoundNotice->setInformativeText(tr("Calls go on without sound."));
  noSoundNotice->setAttribute(Qt::WA_DeleteOnClose);
  noSoundNotice->setWindowModality(Qt::NonModal);
  // It takes neither the keyboard nor the keypad: the typing goes on in the window, and the box
  // stands beside the window where the screen has room, else over the window's top.
  noSoundNotice->setAttribute(Qt::WA_ShowWithoutActivating);
  noSoundNotice->adjustSize();
  const QRect frame = frameGeometry();
  const QRect room = screen() != nullptr ? screen()->availableGeometry() : QRect();
  const QSize size = noSoundNotice->frameGeometry().size().expandedTo(noSoundNotice->size());
  QPoint at(frame.right() + 8, frame.top());
  if (!room.contains(QRect(at, size))) at = QPoint(frame.left() - 8 - size.width(), frame.top());
  if (!room.contains(QRect(at, size)))
    at = QPoint(frame.center().x() - size.width() / 2, frame.top());
  noSoundNotice->move(at);
  noSoundNotice->show();
}
