// The main window's reactions to the agent, on the window's thread as the bridge delivers them:
// refresh the lines, ask about an offered call, log the finished calls, show a message.
#include <QMessageBox>

#include "ui/colour_controls.h"
#include "ui/main_window.h"
#include "ui/pictures.h"
#include "ui/window_log.h"
#include "ui_main_window.h"

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

void CCorvaneDlg1::RefreshStatus() {
  AssertWindowThread();
  if (agent == nullptr) return;
  bridge->StatusTaken();
  const StatusLines lines = core.Lines();
  controls->errorLine->clear();
  setWindowTitle(lines.title.empty() ? QString(kApplicationName) : Q(lines.title));
  const QString status = Q(lines.status);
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
  // The caller gave up before the question was answered: nothing is left to answer.
  if (questionOpen && !lines.callOffered && question) {
    notifier->Show("missed", "Missed call", offeredBy, {}, false);
    question->done(QMessageBox::NoButton);
  }
}

void CCorvaneDlg1::AskAboutCall() {
  AssertWindowThread();
  if (questionOpen || agent == nullptr) return;
  const StatusLines lines = core.Lines();
  if (!lines.callOffered) return;
  questionOpen = true;
  const bool away = !isActiveWindow();
  offeredBy = lines.remoteParty;
  qCInfo(windowLog).noquote() << "incoming call from" << Q(offeredBy)
                              << "- Do you want to recieve the call?";
  ringTone = backEnd->MakeRingTone();
  ringTone->Play();
  question = new QMessageBox(QMessageBox::Question, kApplicationName,
                             QStringLiteral("Do you want to recieve the call?"),
                             QMessageBox::Yes | QMessageBox::No, this);
  question->setObjectName(QStringLiteral("incomingCallQuestion"));
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setWindowModality(Qt::ApplicationModal);
  connect(question, &QMessageBox::finished, this,
          [this](int button) { AnswerQuestion(button == QMessageBox::Yes); });
  question->show();
  if (away) {
    notifier->Show("call", "Incoming call", offeredBy,
                   {{"answer", "Answer"}, {"reject", "Reject"}, {"default", "Show"}}, true);
  }
}

void CCorvaneDlg1::OnNotificationAction(const std::string& tag, const std::string& key) {
  AssertWindowThread();
  if (key == "default") {
    ShowFromTray();
    return;
  }
  if (tag != "call" || !questionOpen || !question) return;
  if (key == "answer") question->done(QMessageBox::Yes);
  if (key == "reject") question->done(QMessageBox::No);
}

void CCorvaneDlg1::AnswerQuestion(bool answer) {
  AssertWindowThread();
  if (!questionOpen) return;
  questionOpen = false;
  notifier->Withdraw("call");
  if (ringTone) ringTone->Stop();
  ringTone.reset();
  const bool stillOffered = core.Lines().callOffered;
  if (!stillOffered) return;
  if (answer) {
    agent->AnswerCall();
  } else {
    agent->RejectCall();
  }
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
  QPalette colours = controls->balanceLine->palette();
  colours.setColor(QPalette::WindowText, seen.low ? Qt::red : Qt::white);
  controls->balanceLine->setPalette(colours);
  controls->balanceLine->setProperty("low", seen.low);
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
