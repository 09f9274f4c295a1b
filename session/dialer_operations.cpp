#include "session/dialer_operations.h"

#include <cstdlib>

StatusLines LinesOf(const AgentLines& agent) {
  StatusLines lines;
  lines.title = TextOf(agent.title);
  lines.footer = TextOf(agent.footer);
  lines.status = TextOf(agent.status);
  lines.error = TextOf(agent.error);
  lines.balance = TextOf(agent.balance);
  lines.duration = TextOf(agent.duration);
  lines.remoteParty = TextOf(agent.remoteParty);
  lines.callNumber = TextOf(agent.callNumber);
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
  agent_.Start(std::atoi(account.operatorCode.c_str()), BufferOf(account.userName),
               FixedBuffer::Secret(account.password), BufferOf(account.callerId),
               FixedBuffer("balanceurl"), 0, 5060, FixedBuffer("123456789"));
  WakeTick();
}

bool AgentOperations::Stop() {
  const bool signingOff = agent_.Stop();
  WakeTick();
  return signingOff;
}

void AgentOperations::Dial(const std::string& number) {
  agent_.Dial(BufferOf(number));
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
  agent_.SendSmsViaWebService(BufferOf(user), FixedBuffer::Secret(password), BufferOf(sender),
                              BufferOf(recipients), BufferOf(message));
}

std::string AgentOperations::IvrNumber() {
  return TextOf(agent_.IvrNumber());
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
