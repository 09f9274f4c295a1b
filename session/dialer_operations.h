// DialerOperations: what a front end asks of the dialer agent, in the front end's terms.
//
// Each command is one of these calls, and what a front end shows comes from Lines, one
// snapshot of the agent taken under one hold of its lock. AgentOperations carries them to a
// real DialerAgent and, when it has one, to its DialerSession: each command then wakes the
// session's tick, the volume is the session's, and the status line says when the session watch
// is about to sign in again. Which operation the phase allows, and when the session rests, is
// the phase rule's (session_phase.h). Tests hand the front ends a double.
//
// Threads: the front end's thread; Lines also from inside the agent's callbacks.
// Ownership: AgentOperations borrows the agent and the session.
#pragma once

#include <atomic>
#include <string>

#include "agent/dialer_agent.h"
#include "audio/speaker_volume.h"
#include "session/dialer_session.h"
#include "session/session_phase.h"
#include "store/record_formats.h"

// The front end's lines as the agent composes them; status still carries its '#' markers.
struct StatusLines {
  std::string title{};
  std::string footer{};
  std::string status{};
  std::string error{};
  std::string balance{};
  std::string duration{};
  std::string remoteParty{};    // the other party's number, as the soft-switch named it
  std::string callNumber{};     // the number called, or the caller's for an incoming call
  unsigned balanceReplies = 0;  // counts the operator's balance replies
  bool registered = false;      // signed in: the soft-switch took the registration
  bool callUp = false;          // the Call button hangs up (the agent's CallButtonMode "end")
  bool muted = false;           // the call sends silence in place of the microphone
  bool callOffered = false;     // an incoming call waits for an answer
  CallPhase phase = CallPhase::kIdle;
  // Nothing is under way: signed in and idle, or signed out, with no voice flowing and no
  // sign-in waiting (SessionPhase::resting).
  bool resting = false;
  // The agent's connection state and the session image's call state, for the phase rule.
  int32_t connectionState = 0;
  int32_t callState = 0;
  // Milliseconds until the duration line shows its next second.
  int32_t durationTurnsInMs = 1000;

  bool operator==(const StatusLines&) const = default;
};

// The lines of an agent copied under its lock.
StatusLines LinesOf(const AgentLines& agent);

class DialerOperations {
 public:
  virtual ~DialerOperations() = default;
  virtual void SignIn(const AccountRecord& account) = 0;
  // Ends a call and the registration; true when an unregistration image was queued.
  virtual bool Stop() = 0;
  virtual void Dial(const std::string& number) = 0;
  virtual void HangUp() = 0;
  virtual void AnswerCall() = 0;
  virtual void RejectCall() = 0;
  virtual void SendDtmf(const std::string& key) = 0;
  virtual void SetMuted(bool muted) = 0;
  // The speaker volume, 0 to 100 per cent (brought into it), for what is played from now on.
  virtual void SetSpeakerVolume(int percent) = 0;
  virtual int SpeakerVolume() = 0;
  virtual void SendSms(const std::string& user, const std::string& password,
                       const std::string& sender, const std::string& recipients,
                       const std::string& message) = 0;
  virtual std::string IvrNumber() = 0;
  virtual StatusLines Lines() = 0;
  // The number of the call under way or, from inside CallFinished, of the one that has just
  // ended: the caller's for an incoming call, else the one dialled. Any thread.
  virtual std::string CallNumber() = 0;
  virtual ConnectionReport Connection() = 0;
};

class AgentOperations final : public DialerOperations {
 public:
  explicit AgentOperations(DialerSession& session) : session_(&session), agent_(session.Agent()) {}
  // An agent without a session (tests): nothing plays, so the volume is only noted here.
  explicit AgentOperations(DialerAgent& agent) : agent_(agent) {}

  void SignIn(const AccountRecord& account) override;
  bool Stop() override;
  void Dial(const std::string& number) override;
  void HangUp() override;
  void AnswerCall() override;
  void RejectCall() override;
  void SendDtmf(const std::string& key) override { agent_.SendDtmf(key.c_str()); }
  void SetMuted(bool muted) override { agent_.SetMuted(muted); }
  void SetSpeakerVolume(int percent) override;
  int SpeakerVolume() override;
  void SendSms(const std::string& user, const std::string& password, const std::string& sender,
               const std::string& recipients, const std::string& message) override;
  std::string IvrNumber() override;
  StatusLines Lines() override;
  std::string CallNumber() override { return std::string(agent_.CallNumberText().View()); }
  ConnectionReport Connection() override { return agent_.Connection(); }

 private:
  void WakeTick() {
    if (session_ != nullptr) session_->WakeTick();
  }

  DialerSession* session_ = nullptr;
  DialerAgent& agent_;
  std::atomic<int> unplayedVolume_{kFullSpeakerVolume};
};
