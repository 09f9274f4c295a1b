// SessionWatch: brings the dialer back when its session has died without the agent noticing.
//
// The agent keeps a session Online for as long as nobody stops it, and ends a sign-in that
// found no relay or no portal with an error. The watch sits beside it and, from the front
// end's tick, looks for the signs of a dead session:
//
//   no call up:  the clock jumped (suspend and resume) │ keep-alives unanswered for two periods
//                │ still Registering after 20 s │ "VPN not found" or "Internet error"
//                  ─▶ one new sign-in, after a pause of 2 s doubling to 60 s
//   a call connected, or dialled and not answered at all: neither voice nor a message for 15 s
//                  ─▶ the call is ended as a hang-up ends it, then the sign-in follows
//                  (after 5 s of it an image goes out at once, as a keep-alive: a call may carry
//                  no voice at all, with no microphone on either side, and a soft-switch that
//                  still answers then keeps it up)
//   (a call that rings may ring on in silence for as long as the callee lets it)
//
// A session that reaches Registered resets the pause. The watch never acts on a sign-in the
// user cancelled or an account the operator refused.
//
// The front end also reports changes of the machine's network (NetworkChanged): a session that
// is up or under way, or one that failed for want of a relay or a portal, is then signed in
// afresh after the same pause, once however many changes arrive meanwhile, and never while a
// call is up.
//
// Threads: the front end's thread only (the one that ticks the agent). Borrows the agent and
// the clock (a clock that counts suspended time, BootClock in production); signIn is the front
// end's own (it reads the stored account afresh), statusChanged tells it to show StatusText,
// also each time the countdown passes a whole second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "agent/dialer_agent.h"
#include "foundation/clock.h"

class SessionWatch {
 public:
  static constexpr int64_t kClockJumpMs = 30000;
  static constexpr int64_t kRegisteringLimitMs = 20000;
  static constexpr int64_t kSilentCallMs = 15000;
  static constexpr int64_t kProbeSilentCallMs = 5000;
  static constexpr int64_t kFirstPauseMs = 2000;
  static constexpr int64_t kLongestPauseMs = 60000;

  SessionWatch(DialerAgent& agent, const MonotonicClock& clock, std::function<void()> signIn,
               std::function<void()> statusChanged, bool enabled = true);

  // How often a resting, registered session is looked at at the least: well inside
  // kClockJumpMs, so that a gap longer than that still means the clock jumped.
  static constexpr int64_t kRestingLookMs = 20000;

  // Run after every tick of the agent.
  void Tick();
  // While the session rests, how long until the watch has something to look at: a registered
  // session's silence reaching two keep-alive periods, and at least every kRestingLookMs; -1
  // when it waits for nothing (signed out, or the watch is off).
  int64_t RestingDueInMs() const;
  // The machine's network changed. True when a sign-in is now scheduled (or already was);
  // false while a call is up, when the watch is off, or when no session is there to renew.
  bool NetworkChanged();
  // What the status line should say while a sign-in waits ("Reconnecting in 4 s"), else empty.
  std::string StatusText() const;
  int SignInsStarted() const { return signIns_; }

 private:
  bool SessionLooksDead(int64_t nowMs, bool clockJumped);
  void ScheduleSignIn(int64_t nowMs);

  DialerAgent& agent_;
  const MonotonicClock& clock_;
  const std::function<void()> signIn_;
  const std::function<void()> statusChanged_;
  const bool enabled_;

  int64_t lastTickMs_ = -1;
  int64_t pauseMs_ = kFirstPauseMs;
  int64_t signInDueMs_ = -1;       // -1: none waits
  int64_t shownSecondsLeft_ = -1;  // the countdown's seconds as StatusText last said them
  int64_t registeringSinceMs_ = -1;
  bool silentCallProbed_ = false;  // this stretch of a call's silence has had its keep-alive
  // The failed sign-in now shown has been acted on; cleared once a session is seen under way.
  bool failureHandled_ = false;
  int signIns_ = 0;
};
