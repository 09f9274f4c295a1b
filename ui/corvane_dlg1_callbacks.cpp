// The main window's reactions to the agent: each callback posts its work to the window's
// thread; the work refreshes the lines, asks about an offered call, logs a finished call or
// shows a message.
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMetaObject>
#include <ctime>

#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "ui/colour_controls.h"
#include "ui/corvane_dlg1.h"
#include "ui/look.h"
#include "ui/pictures.h"
#include "ui_main_window.h"

namespace {

// Each new status line, for whoever runs the window from a script (the demo, its test).
Q_LOGGING_CATEGORY(windowLog, "corvane.window", QtInfoMsg)

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// The call is queued even when the caller is already on the window's thread, so posted work never
// runs inside the agent's own callback. Because the window is the receiver, Qt drops work still
// waiting when the window is destroyed, which is why the lambdas may capture this.
void CCorvaneDlg1::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void CCorvaneDlg1::StatusChanged() {
  // Raised once from inside the agent's construction, before the window holds it.
  if (agent == nullptr) return;
  // One refresh reads every line, so changes that arrive before it runs need no more.
  if (refreshPending.exchange(true)) return;
  Post([this] {
    // The flag is cleared before the lines are read. A change that arrives during RefreshStatus
    // then posts another refresh; cleared afterwards, that change would be swallowed and the
    // window would stay out of date.
    refreshPending = false;
    WakeTick();
    RefreshStatus();
  });
}

void CCorvaneDlg1::IncomingCall() {
  Post([this] {
    WakeTick();
    AskAboutCall();
  });
}

void CCorvaneDlg1::CallFinished(int32_t) {
  Post([this] { LogFinishedCall(); });
}

void CCorvaneDlg1::ShowMessage(FixedBuffer, FixedBuffer text, int32_t, int32_t) {
  ShowText(std::string(text.View()));
}

void CCorvaneDlg1::ShowText(const std::string& text) {
  // The text is captured by value because the caller's string may be gone by the time the posted
  // work runs.
  Post([this, text] { ShowMessageBox(Q(text)); });
}

void CCorvaneDlg1::RefreshStatus() {
  AssertWindowThread();
  if (agent == nullptr) return;
  const StatusLines lines = agent->Lines();
  controls->errorLine->clear();
  setWindowTitle(lines.title.empty() ? QString(kApplicationName) : Q(lines.title));
  // '#' is removed before the comparison below, so the new text is compared with what the label
  // really holds and an unchanged status is not logged again.
  const QString status = Q(lines.status).remove(QLatin1Char('#'));
  if (status != controls->statusLine->text())
    qCInfo(windowLog, "status: %s", qUtf8Printable(status));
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
  // This has to follow the balance, duration and error updates above, since it decides each line's
  // visibility from the text the label now holds.
  CollapseEmptyLines();
  // The caller gave up before the question was answered: nothing is left to answer.
  if (questionOpen && !lines.callOffered && question) {
    notifier->Show("missed", "Missed call", offeredBy, {}, false);
    // done() emits finished at once, so AnswerQuestion(false) runs inside this call. It stops the
    // ring and withdraws the "call" notification, then finds no offer left and so does not reject
    // anything.
    question->done(QMessageBox::NoButton);
  }
}

void CCorvaneDlg1::CollapseEmptyLines() {
  for (QLabel* line : {controls->balanceLine, controls->durationLine, controls->errorLine}) {
    line->setVisible(!line->text().isEmpty());
  }
}

void CCorvaneDlg1::AskAboutCall() {
  AssertWindowThread();
  // The offer is read again because this work was queued and the caller may have gone meanwhile. A
  // second IncomingCall while the question is open adds no second box or ring.
  if (questionOpen || agent == nullptr || !agent->Lines().callOffered) return;
  questionOpen = true;
  // Sampled before the box is shown, because showing it can change which window is active.
  const bool away = !isActiveWindow();
  // Kept for the missed-call notice, which is sent once the offer is over, when the agent's line
  // need no longer name this caller.
  offeredBy = agent->Lines().remoteParty;
  ringTone = backEnd->MakeRingTone();
  ringTone->Play();
  question = new QMessageBox(QMessageBox::Question, kApplicationName,
                             QStringLiteral("Do you want to recieve the call?"),
                             QMessageBox::Yes | QMessageBox::No, this);
  question->setObjectName(QStringLiteral("incomingCallQuestion"));
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setWindowModality(Qt::ApplicationModal);
  // Only Yes accepts; any other result, such as the box being closed, counts as a refusal.
  connect(question, &QMessageBox::finished, this,
          [this](int button) { AnswerQuestion(button == QMessageBox::Yes); });
  question->show();
  if (away) {
    notifier->Show("call", "Incoming call", offeredBy,
                   {{"answer", "Answer"}, {"reject", "Reject"}, {"default", "Show"}}, true);
  }
}

// A choice made in the notification ends the question box instead of calling the agent, so it
// takes the same path as a click in the box: "answer" gives done(Yes), then finished, then
// AnswerQuestion(true). A late click, after the question has closed, does nothing. "default"
// brings the window up whatever the tag.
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
  // Cleared before anything else, so a repeated finish returns above and the agent gets at most
  // one answer per question.
  questionOpen = false;
  notifier->Withdraw("call");
  if (ringTone) ringTone->Stop();
  ringTone.reset();
  // The caller can give up between the last refresh and the click. Asking the agent now keeps both
  // AnswerCall and RejectCall away from a call that is no longer offered.
  const bool stillOffered = agent->Lines().callOffered;
  if (!stillOffered) return;
  if (answer) {
    agent->AnswerCall();
  } else {
    agent->RejectCall();
  }
}

// The record takes the number box, the clock and the agent's duration text as they are when this
// queued work runs; the seconds passed to CallFinished are not used. A failed append ends here, so
// no cost is stored for a call missing from the log.
void CCorvaneDlg1::LogFinishedCall() {
  AssertWindowThread();
  callRecord = MakeCallLogEntry(NumberBoxText(), std::time(nullptr), agent->Lines().duration);
  const StoreResult appended = AppendCallLog(context.dataFolder, callRecord);
  if (!appended) {
    ShowMessageBox(Q(appended.message));
    return;
  }
  StoreCallCost(balanceWatch->CallLogged(callRecord));
}

void CCorvaneDlg1::ShowBalance(const StatusLines& lines) {
  controls->balanceLine->setText(Q(lines.balance));
  const BalanceWatch::Observation seen = balanceWatch->Observe(lines);
  // Qt does not re-evaluate style rules when a dynamic property changes, hence the explicit
  // Restyle, done only when the value flips.
  if (controls->balanceLine->property("low").toBool() != seen.low) {
    controls->balanceLine->setProperty("low", seen.low);
    Restyle(*controls->balanceLine);
  }
  // low drives the line's look on every refresh, while fellLow alone sends the notice.
  if (seen.fellLow) notifier->Show("balance", "Low balance", lines.balance, {}, false);
  StoreCallCost(seen.cost);
}

// Costs come from two places, a logged call and a balance refresh; an empty optional means that
// neither has settled one yet.
void CCorvaneDlg1::StoreCallCost(const std::optional<BalanceWatch::CallCost>& cost) {
  if (!cost) return;
  const StoreResult stored = AppendCallCost(context.dataFolder, cost->record, cost->cost);
  if (!stored) ShowMessageBox(Q(stored.message));
}

void CCorvaneDlg1::ShowMessageBox(const QString& text) {
  AssertWindowThread();
  // A failure that repeats (every retry of a request) shows one box until it is closed.
  for (const QMessageBox* open : findChildren<QMessageBox*>(QStringLiteral("messageBox"))) {
    if (open->text() == text) return;
  }
  auto* box =
      new QMessageBox(QMessageBox::Information, kApplicationName, text, QMessageBox::Ok, this);
  // The search above finds open boxes by this name. The incoming-call question has another name,
  // so it is never taken for a message.
  box->setObjectName(QStringLiteral("messageBox"));
  // Deleting the box on close also removes it from the window's children, so the same text can be
  // shown again later.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
}
