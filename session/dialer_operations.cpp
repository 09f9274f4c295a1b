#include "session/dialer_operations.h"

#include <cstdlib>

namespace {

FixedBuffer Buffer(const std::string& text) {
  return FixedBuffer(text.data(), static_cast<int>(text.size()));
}

std::string Text(const FixedBuffer& buffer) {
  return std::string(buffer.View());
}

}  // namespace

StatusLines LinesOf(const AgentLines& agent) {
  StatusLines lines;
  lines.title = Text(agent.title);
  lines.footer = Text(agent.footer);
  lines.status = Text(agent.status);
  lines.error = Text(agent.error);
  lines.balance = Text(agent.balance);
  lines.duration = Text(agent.duration);
  lines.remoteParty = Text(agent.remoteParty);
  lines.callNumber = Text(agent.callNumber);
  lines.balanceReplies = agent.balanceReplies;
  lines.callUp = agent.callButtonEnd;
  lines.muted = agent.muted;
  const SessionPhase phase = PhaseOf(agent.connectionState, agent.callState);
  lines.registered = phase.registered;
  lines.callOffered = phase.offered;
  lines.phase = phase.call;
  lines.resting = phase.resting;
  lines.connectionState = agent.connectionState;
  lines.callState = agent.callState;
  lines.durationTurnsInMs = 1000 - agent.msIntoSecond;
  return lines;
}

void AgentOperations::SignIn(const AccountRecord& account) {
  // The operator code as a number: its leading decimal digits, 0 when there are none.
  agent_.Start(std::atoi(account.operatorCode.c_str()), Buffer(account.userName),
               FixedBuffer::Secret(account.password), Buffer(account.callerId),
               FixedBuffer("balanceurl"), 0, 5060, FixedBuffer("123456789"));
  WakeTick();
}

bool AgentOperations::Stop() {
  const bool signingOff = agent_.Stop();
  WakeTick();
  return signingOff;
}

void AgentOperations::Dial(const std::string& number) {
  agent_.Dial(Buffer(number));
  WakeTick();
}

void AgentOperations::HangUp() {
  agent_.HangUp();
  WakeTick();
}

void AgentOperations::AnswerCall() {
  agent_.AnswerCall();
  WakeTick();
}

void AgentOperations::RejectCall() {
  agent_.RejectCall();
  WakeTick();
}

void AgentOperations::SetSpeakerVolume(int percent) {
  if (session_ != nullptr) {
    session_->SetSpeakerVolume(percent);
  } else {
    unplayedVolume_ = ClampSpeakerVolume(percent);
  }
}

int AgentOperations::SpeakerVolume() {
  return session_ != nullptr ? session_->SpeakerVolume() : unplayedVolume_.load();
}

void AgentOperations::SendSms(const std::string& user, const std::string& password,
                              const std::string& sender, const std::string& recipients,
                              const std::string& message) {
  agent_.SendSmsViaWebService(Buffer(user), FixedBuffer::Secret(password), Buffer(sender),
                              Buffer(recipients), Buffer(message));
}

std::string AgentOperations::IvrNumber() {
  return Text(agent_.IvrNumber());
}

StatusLines AgentOperations::Lines() {
  // The watch's status is read before the agent's lock is taken: the watch asks the agent.
  const std::string reconnecting = session_ != nullptr ? session_->ReconnectStatus() : "";
  StatusLines lines = LinesOf(agent_.Lines());
  if (!reconnecting.empty()) {
    lines.status = reconnecting;
    lines.resting = false;
  }
  return lines;
}
