/*
 * Turns two state numbers, the connection's and the call's, into what a front end may show and do.
 * PhaseOf derives the flags and the call's stage; PhaseRefusal decides operation by operation and
 * asks PhaseOf only about answer and reject. Both work from their arguments alone, so no order of
 * calls matters.
 */
#include "session/session_phase.h"

#include "agent/dialer_agent.h"

SessionPhase PhaseOf(int32_t connectionState, int32_t callState) {
  SessionPhase phase;
  const bool online = connectionState == kOnline;
  // Stays true during a call, since only three call states rule it out; an online state not named
  // here counts as registered too.
  phase.registered =
      online && callState != kIdle && callState != kRegistering && callState != kUnregistered;
  // Read from the call state alone, even when not online, while phase.call becomes kOffered only
  // online. PhaseRefusal therefore adds its own online test.
  phase.offered = callState == kIncomingCall || callState == kIncomingRinging;
  if (online) {
    switch (callState) {
      case kCalling:
      case kRinging:
      case kCallProgress:
        phase.call = CallPhase::kCalling;
        break;
      case kIncomingCall:
      case kIncomingRinging:
        phase.call = CallPhase::kOffered;
        break;
      case kConnected:
      case kIncomingConnected:
        phase.call = CallPhase::kUp;
        break;
      default:
        break;
    }
  }
  // A connection that is neither offline nor online, such as an unfinished sign-in, does not count
  // as resting.
  phase.resting = connectionState == kOffline || (online && callState == kRegistered);
  return phase;
}

std::string PhaseRefusal(PhaseOperation operation, int32_t connectionState, int32_t callState) {
  const bool online = connectionState == kOnline;
  switch (operation) {
    case PhaseOperation::kDial:
    case PhaseOperation::kIvr:
      if (connectionState == kOffline) return "not signed in";
      if (!online) return "the sign-in is not finished";
      switch (callState) {
        case kRegistered:
        case kCalling:
        case kRinging:
        case kConnected:
          return "";
        case kRegistering:
          return "the sign-in is not finished";
        case kIncomingCall:
        case kIncomingRinging:
          return "a call is offered; answer or reject it first";
        case kCallProgress:
        case kIncomingConnected:
          return "a call is under way; hang up first";
        default:
          return "not signed in";
      }
    case PhaseOperation::kDtmf:
      if (online && (callState == kConnected || callState == kIncomingConnected)) return "";
      return "no call is connected";
    case PhaseOperation::kMute:
      if (online && (callState == kCalling || callState == kRinging || callState == kConnected ||
                     callState == kIncomingConnected)) {
        return "";
      }
      return "no call is up";
    case PhaseOperation::kAnswer:
    case PhaseOperation::kReject:
      if (online && PhaseOf(connectionState, callState).offered) return "";
      return "no call is offered";
  }
  return "";
}
