/*
 * Passes the window's operations on to the agent and gathers the agent's texts and states into one
 * StatusLines value. Strings are converted to and from the agent's FixedBuffer at this boundary,
 * so callers deal only in std::string. Lines also takes in the session's reconnect state, which
 * overrides part of what the agent reports.
 */
#include "ui/dialer_operations.h"

#include <cstdlib>

namespace {

FixedBuffer Buffer(const std::string& text) {
  return FixedBuffer(text.data(), static_cast<int>(text.size()));
}

std::string Text(const FixedBuffer& buffer) {
  return std::string(buffer.View());
}

}  // namespace

void AgentOperations::SignIn(const AccountRecord& account) {
  // The operator code as a number: its leading decimal digits, 0 when there are none.
  agent_.Start(std::atoi(account.operatorCode.c_str()), Buffer(account.userName),
               Buffer(account.password), Buffer(account.callerId), FixedBuffer("balanceurl"), 0,
               5060, FixedBuffer("123456789"));
}

void AgentOperations::Dial(const std::string& number) {
  agent_.Dial(Buffer(number));
}

void AgentOperations::SendSms(const std::string& user, const std::string& password,
                              const std::string& sender, const std::string& recipients,
                              const std::string& message) {
  agent_.SendSmsViaWebService(Buffer(user), Buffer(password), Buffer(sender), Buffer(recipients),
                              Buffer(message));
}

std::string AgentOperations::IvrNumber() {
  return Text(agent_.IvrNumber());
}

// Each call builds a fresh snapshot from separate agent queries; nothing is cached, so a caller
// that needs consistent values should keep one result.
StatusLines AgentOperations::Lines() {
  StatusLines lines;
  lines.title = Text(agent_.TitleText());
  lines.footer = Text(agent_.FooterText());
  const std::string reconnecting = session_.ReconnectStatus();
  // While a reconnect text exists it replaces the agent's status line, and it also keeps resting
  // false below.
  lines.status = reconnecting.empty() ? Text(agent_.StatusLineText()) : reconnecting;
  lines.error = Text(agent_.ErrorLineText());
  lines.balance = Text(agent_.BalanceLineText());
  lines.duration = Text(agent_.DurationLineText());
  lines.remoteParty = Text(agent_.RemotePartyText());
  lines.balanceReplies = agent_.BalanceReplies();
  lines.callUp = Text(agent_.CallButtonMode()) == "end";
  lines.muted = agent_.IsMuted();
  const int32_t callState = agent_.CallStateValue();
  // Being online is not enough. Three call states are ruled out rather than one required, so a
  // line that is ringing or in a call still counts as registered.
  lines.registered = agent_.ConnectionStateValue() == kOnline && callState != kIdle &&
                     callState != kRegistering && callState != kUnregistered;
  lines.callOffered = callState == kIncomingCall || callState == kIncomingRinging;
  const int32_t connection = agent_.ConnectionStateValue();
  // Offline rests whatever the call state, but online rests only in kRegistered. Active media or a
  // pending reconnect prevents both: online and registered with media still running is not
  // resting.
  lines.resting = (connection == kOffline || (connection == kOnline && callState == kRegistered)) &&
                  !agent_.MediaActive() && reconnecting.empty();
  return lines;
}
