// DialerOperations: what a front end asks of the dialer agent, in the front end's terms.
//
// Each command is one of these calls, and what a front end shows comes from Lines, one
// snapshot of the agent taken under one hold of its lock. AgentOperations carries them to a
// real DialerAgent (and, when it has one, to its DialerSession: the tick is then the
// session's, so the session watch runs too, and the status line says when the watch is about
// to sign in again); tests hand the front ends a double.
//
// Threads: the front end's thread; Lines also from inside the agent's callbacks.
// Ownership: AgentOperations borrows the agent and the session.
#pragma once

#include <string>

#include "agent/dialer_agent.h"
#include "session/dialer_session.h"
#include "store/record_formats.h"

// Where the call stands as the front ends see it.
enum class CallPhase {
  kIdle,     // no call: registered or not
  kCalling,  // dialled, not answered yet
  kOffered,  // an incoming call waits for an answer
  kUp,       // connected, either way
};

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
  // sign-in waiting; the front end may tick slowly.
  bool resting = false;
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
  // The speaker volume, 0 to 100 per cent, for what is played from now on.
  virtual void SetSpeakerVolume(int percent) = 0;
  virtual void Tick() = 0;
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
  // An agent without a session: the tick is the agent's alone and the volume goes nowhere.
  explicit AgentOperations(DialerAgent& agent) : agent_(agent) {}

  void SignIn(const AccountRecord& account) override;
  bool Stop() override { return agent_.Stop(); }
  void Dial(const std::string& number) override;
  void HangUp() override { agent_.HangUp(); }
  void AnswerCall() override { agent_.AnswerCall(); }
  void RejectCall() override { agent_.RejectCall(); }
  void SendDtmf(const std::string& key) override { agent_.SendDtmf(key.c_str()); }
  void SetMuted(bool muted) override { agent_.SetMuted(muted); }
  void SetSpeakerVolume(int percent) override;
  void Tick() override;
  void SendSms(const std::string& user, const std::string& password, const std::string& sender,
               const std::string& recipients, const std::string& message) override;
  std::string IvrNumber() override;
  StatusLines Lines() override;
  std::string CallNumber() override { return std::string(agent_.CallNumberText().View()); }
  ConnectionReport Connection() override { return agent_.Connection(); }

 private:
  DialerSession* session_ = nullptr;
  DialerAgent& agent_;
};
