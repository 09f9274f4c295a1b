// The main window's reactions to the agent, on the window's thread as the bridge delivers them:
// refresh the lines, ask about an offered call, log the finished calls, show a message.
#include <QMessageBox>

#include "ui/main_window.h"
#include "ui/pictures.h"
#include "ui/window_log.h"
#include "ui_main_window.h"
#include "widgets/colour_controls.h"
#include "widgets/look.h"

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

void CCorvaneDlg1::RefreshStatus() {
  AssertWindowThread();
  if (agent == nullptr) return;
  bridge->StatusTaken();
  WakeTick();
  const StatusLines lines = core.Lines();
  controls->errorLine->clear();
  setWindowTitle(lines.title.empty() ? QString(kApplicationName) : Q(lines.title));
  const QString status = Q(lines.status);
  if (status != controls->statusLine->text()) qCInfo(windowLog).noquote() << "status:" << status;
  controls->statusLine->setText(status);
  if (tray) tray->ShowState(lines.registered, status);
  controls->callButton->setAccessibleName(QStringLiteral("Call"));
  controls->errorLine->setText(Q(lines.error));
  if (!lines.callUp) {
    SetPicture(*controls->callButton, kCallPicture);
    ReloadNumberList();
  } else {
    SetPicture(*controls->callButton, kHangUpPicture);
  }
  ShowBalance(lines);
  controls->durationLine->setText(
      Q(lines.duration) + (lines.callUp && lines.muted ? QStringLiteral("  Muted") : QString()));
  muteAction->setEnabled(lines.callUp);
  muteAction->setChecked(lines.callUp && lines.muted);
  controls->footerLine->setText(Q(lines.footer));
  CollapseEmptyLines();
  if (incoming) incoming->LinesChanged(lines);
}

void CCorvaneDlg1::CollapseEmptyLines() {
  for (QLabel* line : {controls->balanceLine, controls->durationLine, controls->errorLine}) {
    line->setVisible(!line->text().isEmpty());
  }
}

void CCorvaneDlg1::AskAboutCall() {
  AssertWindowThread();
  WakeTick();
  if (incoming) incoming->Offered(core.Lines());
}

void CCorvaneDlg1::OpenQuestion() {
  const QString text = QStringLiteral("Do you want to recieve the call?");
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
  controls->balanceLine->setText(Q(lines.balance));
  const BalanceWatch::Observation seen = core.ObserveBalance(lines);
  if (controls->balanceLine->property("low").toBool() != seen.low) {
    controls->balanceLine->setProperty("low", seen.low);
    Restyle(*controls->balanceLine);
  }
  if (seen.fellLow) notifier->Show("balance", "Low balance", lines.balance, {}, false);
}

void CCorvaneDlg1::ShowMessageBox(const QString& text) {
  AssertWindowThread();
  qCInfo(windowLog).noquote() << "message:" << text;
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
