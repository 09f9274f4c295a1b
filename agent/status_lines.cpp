// The status lines the front ends show, composed from the agent's state and its text tables.
#include "agent/dialer_agent.h"
#include "foundation/token_readers.h"

namespace {

FixedBuffer Entry(const FixedBuffer& table, int index) {
  FixedBuffer out;
  // A negative index reads entry 0 of the table.
  TextField(out, table, index < 0 ? 0 : index);
  return out;
}

}  // namespace

FixedBuffer DialerAgent::TitleText() const {
  std::lock_guard guard(agentLock);
  return dialerName;
}

FixedBuffer DialerAgent::FooterText() const {
  std::lock_guard guard(agentLock);
  return footerText;
}

FixedBuffer DialerAgent::StatusLineText() const {
  std::lock_guard guard(agentLock);
  // Until the agent is online the call state is not looked at; the line comes from the session
  // table.
  if (connectionState != kOnline) return Entry(sessionStateTexts, connectionState);
  if (imageState == kIncomingCall) {
    FixedBuffer line = Entry(callStateTexts, kIncomingCall);
    line.Append(" ");
    line.Append(remoteParty);
    return line;
  }
  // Once awaitingFirstVoice is cleared, the line reads as ringing although imageState itself is
  // still kCalling.
  if (imageState == kCalling && !awaitingFirstVoice) return Entry(callStateTexts, kRinging);
  return Entry(callStateTexts, imageState);
}

FixedBuffer DialerAgent::ErrorLineText() const {
  std::lock_guard guard(agentLock);
  if (connectionState == kOnline) {
    // An answered call carries reason 10 on the wire; it is no error while that call is up.
    if (imageState == kIncomingConnected && imageReason == 10) return FixedBuffer();
    return Entry(callEndTexts, imageReason);
  }
  // Entry 8 of the session error texts is only the placeholder "Custom message", so the agent's
  // own text takes its place.
  if (connectionStatus == 8) return customMessage;
  return Entry(sessionErrorTexts, connectionStatus);
}

FixedBuffer DialerAgent::BalanceLineText() const {
  std::lock_guard guard(agentLock);
  return connectionState == kOnline ? balanceText : FixedBuffer();
}

FixedBuffer DialerAgent::DurationLineText() const {
  std::lock_guard guard(agentLock);
  if (connectionState != kOnline) return FixedBuffer();
  int32_t s;
  // A call that is up is measured against the clock, so the line grows with every query.
  // Afterwards the line stays at the length of the last call, and it is empty when the end time is
  // not later than the start time.
  if (imageState == kConnected || imageState == kIncomingConnected) {
    s = ClockSeconds() - callStartTime;
  } else if (callEndTime > callStartTime) {
    s = callEndTime - callStartTime;
  } else {
    return FixedBuffer();
  }
  FixedBuffer line;
  // 3725 seconds give 3725 / 3600 = 1, 125 / 60 = 2 and a rest of 5, shown as 01:02:05; 3599
  // seconds still take the short form, 59:59.
  if (s >= 3600) {
    line.AppendFormat("%s %02d:%02d:%02d", durationLabel.Ptr(), s / 3600, (s % 3600) / 60, s % 60);
  } else {
    line.AppendFormat("%s %02d:%02d", durationLabel.Ptr(), s / 60, s % 60);
  }
  return line;
}

FixedBuffer DialerAgent::CallButtonMode() const {
  std::lock_guard guard(agentLock);
  // kIncomingCall and kIncomingRinging are left out on purpose of the mode: in those states the
  // button still says "call".
  const bool inCall = imageState == kCalling || imageState == kRinging ||
                      imageState == kConnected || imageState == kIncomingConnected;
  return FixedBuffer(inCall ? "end" : "call");
}

FixedBuffer DialerAgent::CallNumberText() const {
  std::lock_guard guard(agentLock);
  const bool incoming = imageState == kIncomingCall || imageState == kIncomingRinging ||
                        imageState == kIncomingConnected;
  return incoming ? remoteParty : dialledNumber;
}

AgentLines DialerAgent::Lines() const {
  // Held across all the calls below, so that every line describes the same moment. Those methods
  // lock agentLock again on this thread, so it must remain a mutex that its owner can lock
  // repeatedly.
  std::lock_guard guard(agentLock);
  AgentLines lines;
  lines.title = TitleText();
  lines.footer = FooterText();
  lines.status = StatusLineText();
  lines.error = ErrorLineText();
  lines.balance = BalanceLineText();
  lines.duration = DurationLineText();
  lines.remoteParty = remoteParty;
  lines.callNumber = CallNumberText();
  lines.callButtonEnd = CallButtonMode().Compare(FixedBuffer("end")) == 0;
  lines.muted = IsMuted();
  lines.connectionState = connectionState;
  lines.callState = imageState;
  lines.balanceReplies = balanceReplies;
  // The unsigned cast keeps the result within 0 to 999; a signed remainder would be negative for a
  // negative clock value.
  lines.msIntoSecond = static_cast<int32_t>(static_cast<uint32_t>(ClockMs()) % 1000);
  return lines;
}
