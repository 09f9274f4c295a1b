#include "session/session_watch.h"

#include <algorithm>

#include "foundation/core_log.h"
#include "session/session_phase.h"

namespace {

constexpr int32_t kInternetError = 1;
constexpr int32_t kVpnNotFound = 7;

// A call of either way exists in an online session: dialled, in progress, offered or up.
bool CallIsUp(int32_t callState) {
  return PhaseOf(kOnline, callState).call != CallPhase::kIdle;
}

}  // namespace

SessionWatch::SessionWatch(DialerAgent& agent, const MonotonicClock& clock,
                           std::function<void()> signIn, std::function<void()> statusChanged,
                           bool enabled)
    : agent_(agent),
      clock_(clock),
      signIn_(std::move(signIn)),
      statusChanged_(std::move(statusChanged)),
      enabled_(enabled) {}

void SessionWatch::Tick() {
  if (!enabled_) return;
  const int64_t now = clock_.NowMs();
  const bool clockJumped = lastTickMs_ >= 0 && now - lastTickMs_ > kClockJumpMs;
  lastTickMs_ = now;

  if (signInDueMs_ >= 0) {
    if (now < signInDueMs_) {
      // The countdown shows whole seconds: each new one is a new status line.
      const int64_t secondsLeft = (signInDueMs_ - now + 999) / 1000;
      if (secondsLeft != shownSecondsLeft_) {
        shownSecondsLeft_ = secondsLeft;
        statusChanged_();
      }
      return;
    }
    signInDueMs_ = -1;
    // A call placed or taken while the sign-in waited is never cut off by it.
    if (agent_.ConnectionStateValue() == kOnline && CallIsUp(agent_.SessionImage().state)) {
      statusChanged_();
      return;
    }
    registeringSinceMs_ = -1;
    ++signIns_;
    CORVANE_LOG(kSession, kInfo, "session watch: signing in again");
    signIn_();
    statusChanged_();
    if (agent_.ConnectionStateValue() != kOffline) failureHandled_ = false;
    return;
  }
  if (SessionLooksDead(now, clockJumped)) ScheduleSignIn(now);
}

int64_t SessionWatch::RestingDueInMs() const {
  if (!enabled_) return -1;
  if (signInDueMs_ >= 0) return std::max<int64_t>(signInDueMs_ - clock_.NowMs(), 0);
  const DialerAgent::Health health = agent_.SessionHealth();
  if (health.connectionState != kOnline) return -1;
  const int64_t silentTooLongMs =
      2 * static_cast<int64_t>(health.keepAlivePeriod) * 1000 - health.silenceMs + 1;
  return std::clamp<int64_t>(silentTooLongMs, 0, kRestingLookMs);
}

bool SessionWatch::NetworkChanged() {
  if (!enabled_) return false;
  if (signInDueMs_ >= 0) return true;
  const int32_t connection = agent_.ConnectionStateValue();
  if (connection == kOffline) {
    const int32_t status = agent_.ConnectionStatusValue();
    if (status != kInternetError && status != kVpnNotFound) return false;
  } else if (connection == kOnline && CallIsUp(agent_.SessionImage().state)) {
    return false;
  }
  ScheduleSignIn(clock_.NowMs());
  return true;
}

bool SessionWatch::SessionLooksDead(int64_t nowMs, bool clockJumped) {
  const DialerAgent::Health health = agent_.SessionHealth();
  // Something was heard: the next silence of a call gets its keep-alive again.
  if (health.silenceMs < kProbeSilentCallMs) silentCallProbed_ = false;

  if (health.connectionState == kOffline) {
    registeringSinceMs_ = -1;
    // A sign-in that failed for want of a relay or a portal, once, however quickly it failed: it
    // may have started and ended between two ticks. The user's own cancellation and the
    // operator's refusals stay as they are.
    const int32_t status = health.connectionStatus;
    if (failureHandled_ || (status != kInternetError && status != kVpnNotFound)) return false;
    failureHandled_ = true;
    return true;
  }
  failureHandled_ = false;
  if (health.connectionState != kOnline) return false;

  const int32_t state = health.callState;
  if (CallIsUp(state)) {
    const bool silenceEndsIt =
        state == kConnected || state == kIncomingConnected || state == kCalling;
    if (!silenceEndsIt) return false;
    if (health.silenceMs >= kSilentCallMs) {
      CORVANE_LOG(kSession, kInfo, "session watch: nothing heard for %lld ms; the call is ended",
                  static_cast<long long>(health.silenceMs));
      agent_.EndSilentCall();
      return true;
    }
    if (health.silenceMs >= kProbeSilentCallMs && !silentCallProbed_) {
      silentCallProbed_ = true;
      agent_.SendKeepAliveNow();
    }
    return false;
  }
  if (state == kRegistered) pauseMs_ = kFirstPauseMs;
  if (clockJumped) {
    CORVANE_LOG(kSession, kInfo, "session watch: the clock jumped (a suspend?)");
    return true;
  }
  if (state == kRegistering) {
    if (registeringSinceMs_ < 0) registeringSinceMs_ = nowMs;
    return nowMs - registeringSinceMs_ >= kRegisteringLimitMs;
  }
  registeringSinceMs_ = -1;
  const int64_t keepAliveMs = static_cast<int64_t>(health.keepAlivePeriod) * 1000;
  return state == kRegistered && health.silenceMs > 2 * keepAliveMs;
}

void SessionWatch::ScheduleSignIn(int64_t nowMs) {
  CORVANE_LOG(kSession, kInfo, "session watch: signing in again in %lld ms",
              static_cast<long long>(pauseMs_));
  signInDueMs_ = nowMs + pauseMs_;
  shownSecondsLeft_ = (pauseMs_ + 999) / 1000;
  pauseMs_ = pauseMs_ * 2 > kLongestPauseMs ? kLongestPauseMs : pauseMs_ * 2;
  statusChanged_();
}

std::string SessionWatch::StatusText() const {
  if (signInDueMs_ < 0) return {};
  const int64_t left = signInDueMs_ - clock_.NowMs();
  return "Reconnecting in " + std::to_string(left > 0 ? (left + 999) / 1000 : 0) + " s";
}
