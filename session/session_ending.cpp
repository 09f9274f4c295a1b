#include "session/session_ending.h"

void SessionEnding::Begin(int64_t nowMs) {
  if (deadlineMs_) return;
  deadlineMs_ = nowMs + kCostWaitMs;
  const StatusLines lines = core_.Lines();
  callWasUp_ = lines.callUp;
  repliesAtHangUp_ = lines.balanceReplies;
  switch (lines.phase) {
    case CallPhase::kIdle:
      return;
    case CallPhase::kOffered:
      core_.Agent().RejectCall();
      return;
    default:
      core_.Agent().HangUp();
  }
}

bool SessionEnding::Done(int64_t nowMs) {
  if (!deadlineMs_) return false;
  if (nowMs >= *deadlineMs_) return true;
  const StatusLines lines = core_.Lines();
  if (lines.phase != CallPhase::kIdle) return false;
  // The first balance reply after a connected call is the one that tells what it cost.
  return !callWasUp_ || lines.balanceReplies != repliesAtHangUp_;
}
