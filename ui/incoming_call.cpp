/*
 * Turns the repeated reports of a waiting call into one question, one ring tone and at most one
 * "call" notification. questionOpen_ is the gate: Offered sets it and Answered alone clears it.
 * LinesChanged closes the question but leaves the flag set, so that withdrawing the notification
 * and stopping the tone stay in Answered.
 */
#include "ui/incoming_call.h"

#include <QCoreApplication>

namespace {

// The notifications' words in the user's language.
std::string T(const char* english) {
  return QCoreApplication::translate("IncomingCallController", english).toStdString();
}

}  // namespace

IncomingCallController::IncomingCallController(DialerOperations& agent, DesktopNotifier& notifier,
                                               Window window)
    : agent_(agent), notifier_(notifier), window_(std::move(window)) {}

void IncomingCallController::Offered(const StatusLines& lines) {
  if (questionOpen_ || !lines.callOffered) return;
  questionOpen_ = true;
  // Read before the question opens, so the notification depends on where the user was when the
  // call came.
  const bool away = !window_.active();
  offeredBy_ = lines.remoteParty;
  ringTone_ = window_.makeRingTone();
  ringTone_->Play();
  window_.ask();
  if (away) {
    notifier_.Show("call", T(QT_TRANSLATE_NOOP("IncomingCallController", "Incoming call")),
                   offeredBy_,
                   {{"answer", T(QT_TRANSLATE_NOOP("IncomingCallController", "Answer"))},
                    {"reject", T(QT_TRANSLATE_NOOP("IncomingCallController", "Reject"))},
                    {"default", T(QT_TRANSLATE_NOOP("IncomingCallController", "Show"))}},
                   true);
  }
}

void IncomingCallController::LinesChanged(const StatusLines& lines) {
  if (!questionOpen_ || lines.callOffered) return;
  notifier_.Show("missed", T(QT_TRANSLATE_NOOP("IncomingCallController", "Missed call")),
                 offeredBy_, {}, false);
  window_.closeQuestion();
}

void IncomingCallController::Answered(bool yes, const StatusLines& lines) {
  if (!questionOpen_) return;
  // Cleared first, so a second report of the same answer returns at the check above.
  questionOpen_ = false;
  notifier_.Withdraw("call");
  Stop();
  if (!lines.callOffered) return;
  if (yes) {
    agent_.AnswerCall();
  } else {
    agent_.RejectCall();
  }
}

void IncomingCallController::NotificationAction(const std::string& tag, const std::string& key) {
  if (key == "default") {
    window_.show();
    return;
  }
  // Answer and Reject count only while their question is open; a late click does nothing.
  if (tag != "call" || !questionOpen_) return;
  if (key == "answer") window_.chooseInQuestion(true);
  if (key == "reject") window_.chooseInQuestion(false);
}

void IncomingCallController::Stop() {
  // A second call finds ringTone_ empty and does nothing.
  if (ringTone_) ringTone_->Stop();
  ringTone_.reset();
}
