// SessionEnding: a front end's session ended from outside — a signal, the desktop's session
// manager logging out — as a user who hangs up and then quits would end it.
//
//   Begin ──▶ the call under way hung up (the final image; an offered call refused)
//         ──▶ the agent reports the end: the call's record, with the length it had
//         ──▶ the balance the agent fetches after a call ──▶ its cost, kept by the core
//   Done ──▶ true once the call has ended and its cost is known, or kCostWaitMs have passed
//        ──▶ the front end signs off and stops as its quit does
//
// Done reads the lines through the core (the snapshot that lets the balance watch store the
// cost), so a front end that polls Done needs nothing else to have the cost written. A session
// with no call is done at once; a call that never went up has no cost to wait for.
//
// Threads: the front end's thread. Ownership: borrows the core, which must outlive it.
#pragma once

#include <cstdint>
#include <optional>

#include "session/front_end_core.h"

class SessionEnding {
 public:
  // How long the ending waits for the call to end and for the balance that tells its cost.
  static constexpr int64_t kCostWaitMs = 3000;

  explicit SessionEnding(FrontEndCore& core) : core_(core) {}

  // Hangs up the call under way, if any; nowMs starts the wait. Once only.
  void Begin(int64_t nowMs);
  bool Begun() const { return deadlineMs_.has_value(); }
  // True when the front end may sign off.
  bool Done(int64_t nowMs);

 private:
  FrontEndCore& core_;
  std::optional<int64_t> deadlineMs_;
  bool callWasUp_ = false;
  unsigned repliesAtHangUp_ = 0;
};
