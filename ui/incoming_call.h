// IncomingCallController: what the window does about an offered call, without its widgets.
//
//   IncomingCall ──▶ Offered: one question (the window's Yes/No box), the ring tone, and a
//                    desktop notification with Answer / Reject when the window is not active
//   the question's answer, or the notification's action ──▶ Answered ──▶ AnswerCall/RejectCall
//   the lines show the offer gone before an answer ──▶ LinesChanged ──▶ "Missed call"
//
// The agent raises IncomingCall on every tick while a call waits; the user sees one question and
// hears one ring tone. The ring tone stops once the question is answered or the caller gives up.
// An answer that comes after the offer has gone does nothing.
//
// Threads: the window's thread. Ownership: borrows the agent and the notifier; owns the ring
// tone while it plays. The window owns the question's box and reports what was chosen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "session/dialer_operations.h"
#include "session/ring_tone.h"
#include "ui/desktop_notifier.h"

class IncomingCallController {
 public:
  // What the controller needs of the window.
  struct Window {
    std::function<bool()> active;                    // the window is the active one
    std::function<void()> ask;                       // opens the question box
    std::function<void()> closeQuestion;             // closes it with no answer
    std::function<void(bool yes)> chooseInQuestion;  // a notification's action, as a button
    std::function<void()> show;                      // brings the window to the front
    std::function<std::unique_ptr<RingTonePlayer>()> makeRingTone;
  };

  IncomingCallController(DialerOperations& agent, DesktopNotifier& notifier, Window window);

  // The agent said a call is offered; lines is a snapshot taken now.
  void Offered(const StatusLines& lines);
  // A new snapshot of the lines: a caller who gave up before the answer leaves a missed call.
  void LinesChanged(const StatusLines& lines);
  // The question was answered: Yes, or No (or closed).
  void Answered(bool yes, const StatusLines& lines);
  // A desktop notification's action.
  void NotificationAction(const std::string& tag, const std::string& key);
  bool QuestionOpen() const { return questionOpen_; }
  // The window closes: the ring tone stops.
  void Stop();

 private:
  DialerOperations& agent_;
  DesktopNotifier& notifier_;
  Window window_;
  bool questionOpen_ = false;
  std::string offeredBy_;
  std::unique_ptr<RingTonePlayer> ringTone_;
};
