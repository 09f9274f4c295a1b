#include "ui/incoming_call.h"

IncomingCallController::IncomingCallController(DialerOperations& agent, DesktopNotifier& notifier,
                                               Window window)
    : agent_(agent), notifier_(notifier), window_(std::move(window)) {}

void IncomingCallController::Offered(const StatusLines& lines) {
  if (questionOpen_ || !lines.callOffered) return;
  questionOpen_ = true;
  const bool away = !window_.active();
  offeredBy_ = lines.remoteParty;
  ringTone_ = window_.makeRingTone();
  ringTone_->Play();
  window_.ask();
  if (away) {
    notifier_.Show("call", "Incoming call", offeredBy_,
                   {{"answer", "Answer"}, {"reject", "Reject"}, {"default", "Show"}}, true);
  }
}

void IncomingCallController::LinesChanged(const StatusLines& lines) {
  if (!questionOpen_ || lines.callOffered) return;
  notifier_.Show("missed", "Missed call", offeredBy_, {}, false);
  window_.closeQuestion();
}

void IncomingCallController::Answered(bool yes, const StatusLines& lines) {
  if (!questionOpen_) return;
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
  if (tag != "call" || !questionOpen_) return;
  if (key == "answer") window_.chooseInQuestion(true);
  if (key == "reject") window_.chooseInQuestion(false);
}

void IncomingCallController::Stop() {
  if (ringTone_) ringTone_->Stop();
  ringTone_.reset();
}
