// SoftSwitch: the lab's stand-in for the operator's soft-switch behind the relays.
//
// It takes the chunks the relays receive (wrapped text messages and media frames), issues
// tickets, checks registrations against the configured accounts, acknowledges and answers
// images, answers channel tests, routes calls to the test numbers and between registered
// dialers, bridges or echoes their media, plays the announcement, charges connected time to
// the caller's balance and records keys. Everything it sends goes out through the
// RelayTransport it is given; time comes from the clock it is given, and Tick() runs its timers
// (ringing, refusals, billing, announcement bundles, image repeats).
//
// Threads: not thread-safe. One thread at a time calls every operation (the Lab holds its lock
// around each call). The SoftSwitch owns its accounts, registrations and call records; the
// clock, transport and log belong to the caller and must outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/fixed_buffer.h"
#include "lab/lab_config.h"
#include "lab/lab_log.h"
#include "lab/lab_messages.h"

enum class ChannelKind { Udp, Test, Tcp };

// Where a chunk came from and where a reply goes: relay 0…2, the kind of port, and the peer
// (a UDP address and port, or the number of a TCP connection).
struct ChannelRef {
  int relay = 0;
  ChannelKind kind = ChannelKind::Udp;
  uint32_t address = 0;  // host byte order
  uint16_t port = 0;
  uint64_t connection = 0;

  bool operator==(const ChannelRef&) const = default;
  std::string Describe() const;
};

class RelayTransport {
 public:
  virtual ~RelayTransport() = default;
  // Sends bytes as one datagram or one write on the channel; never blocks.
  virtual void Send(const ChannelRef& channel, const FixedBuffer& bytes) = 0;
};

// Call states and reasons as the dialer numbers them.
enum CallState : uint32_t {
  kStateRegistering = 1,
  kStateRegistered = 2,
  kStateUnregistered = 3,
  kStateCalling = 4,
  kStateRinging = 5,
  kStateConnected = 6,
  kStateCallProgress = 7,
  kStateIncomingRinging = 9,
  kStateIncomingConnected = 10,
};

enum CallReason : uint32_t {
  kReasonNone = 0,
  kReasonBusy = 1,             // "VPN Busy": the callee is busy or declined
  kReasonCancelled = 2,        // "Call cancelled": the caller gave up while it rang
  kReasonDisconnected = 3,     // "Call disconnected": the other side hung up
  kReasonInvalidUser = 6,      // "Invalid username"
  kReasonInvalidPassword = 7,  // "Invalid username/pwd\nChange Settings"
  kReasonNoBalance = 8,        // "Insufficient balance"
  kReasonNotFound = 13,        // "Callee not found"
  kReasonNoAnswer = 15,        // "No reply from SIP Switch"
};

struct RegistrationInfo {
  std::string user;
  std::string callerId;
  std::string deviceId;
  uint32_t sessionId = 0;
  uint32_t userKey = 0;
  uint32_t state = 0;
  std::string channel;
  std::string mediaChannel;
  int callId = 0;
  std::string sipText;  // as the registration image carried it
};

struct CallInfo {
  int id = 0;
  std::string kind;
  std::string caller;  // user name, or "lab" for a call the lab placed
  std::string callee;  // user name, or empty for a test number
  std::string number;
  std::string phase;  // ringing, connected, ended
  uint32_t endReason = 0;
  int64_t connectedMs = 0;
  int64_t charged = 0;  // ten-thousandths
  std::string keys;
  // The voice the lab received from the call's dialers while it was connected: payload bytes a
  // second, from the first media frame to the last (0 until two have come), and the largest
  // payload of one frame.
  int64_t voiceBytesPerSecond = 0;
  int largestPayload = 0;
};

class SoftSwitch {
 public:
  // relayPrefix and relayKey wrap every text reply; announcement holds 10-byte coded frames,
  // played in a loop (empty: SilenceFrames() are played).
  SoftSwitch(const LabConfig& config, FixedBuffer relayPrefix, FixedBuffer relayKey,
             FixedBuffer announcement, const MonotonicClock& clock, RelayTransport& transport,
             LabLog& log);

  void OnChunk(const ChannelRef& from, const FixedBuffer& chunk);
  void Tick();

  // Rings the registered user (by user name or caller id) with an incoming call from `from`;
  // once answered the lab echoes the user's voice. False with a reason when it cannot.
  bool StartIncomingCall(const std::string& user, const std::string& from, std::string& error);
  // Ends the user's current call from the far side.
  bool HangUpUser(const std::string& user, std::string& error);

  // While set, every call a dialer places, whatever the number, rings for ring_ms, is answered
  // and echoes the caller's voice, and is hung up from the far side after `seconds` connected,
  // the caller getting `reason`. Billing and the balance check stay as for any call.
  struct AnswerEveryCall {
    int64_t seconds = 0;
    uint32_t reason = 0;
  };
  void SetAnswerEveryCall(std::optional<AnswerEveryCall> answer) { answerEveryCall_ = answer; }
  const std::optional<AnswerEveryCall>& AnswersEveryCall() const { return answerEveryCall_; }

  std::vector<RegistrationInfo> Registrations() const;
  std::vector<CallInfo> Calls() const;
  std::optional<int64_t> Balance(const std::string& user) const;
  bool SetBalance(const std::string& user, int64_t amount);
  std::vector<std::pair<std::string, int64_t>> Balances() const;

 private:
  enum class CallKind { Echo, Announcement, Refused, NoAnswer, User, FromLab };
  enum class CallPhase { Ringing, Connected, Ended };

  struct Ticket {
    uint32_t number = 0;
    std::string text;
    uint32_t userKey = 0;
    int64_t issuedMs = 0;
  };

  struct PendingImage {
    ServerImage image;
    uint32_t dialerStateAtSend = 0;
    int repeatsLeft = 0;
    int64_t dueMs = 0;
  };

  struct Registration {
    std::string user;
    std::string callerId;
    std::string deviceId;
    std::string sipText;
    uint32_t userKey = 0;
    uint32_t sessionId = 0;
    uint32_t lastDialerSequence = 0;  // the newest image the dialer sent
    uint32_t sequence = 0;            // the newest sequence either side used
    uint32_t state = 0;               // the dialer's call state as far as the lab knows it
    ChannelRef textChannel;
    std::optional<ChannelRef> mediaChannel;
    std::optional<PendingImage> pending;
    int callId = 0;
    uint8_t mediaCounter = 0;
  };

  struct Call {
    int id = 0;
    CallKind kind = CallKind::Echo;
    CallPhase phase = CallPhase::Ringing;
    uint32_t callerKey = 0;  // 0 when the lab is the caller
    uint32_t calleeKey = 0;  // 0 for a test number
    std::string callerUser;
    std::string calleeUser;
    std::string number;
    uint32_t refuseReason = 0;
    uint32_t endReason = 0;
    int64_t eventMs = 0;
    int64_t connectedMs = 0;
    int64_t endedMs = 0;
    int64_t paidUntilMs = 0;
    int64_t nextBundleMs = 0;
    int64_t charged = 0;
    int announcementPos = 0;
    std::optional<AnswerEveryCall> hangUpAfter;  // set when answerEveryCall_ took the call
    // The connected call's voice from its dialers (see CallInfo).
    int64_t voiceBytes = 0;
    int64_t firstVoiceBytes = 0;
    int64_t firstVoiceMs = -1;
    int64_t lastVoiceMs = -1;
    int largestPayload = 0;
  };

  struct KeyPress {
    int callId = 0;
    std::string user;
    char key = 0;
  };

  void OnMessage(const ChannelRef& from, const FixedBuffer& body);
  void OnMedia(const ChannelRef& from, const FixedBuffer& frameBytes);
  void OnGetTicket(const ChannelRef& from, const ClientMessage& m);
  void OnRegImage(const ChannelRef& from, const ClientMessage& m);
  void OnImage(const ChannelRef& from, const ClientMessage& m);
  void OnAck(const ClientMessage& m);
  void OnDtmf(const ClientMessage& m);
  void OnChannelTest(const ChannelRef& from, const ClientMessage& m);

  void ApplyDialerState(Registration& reg, const ClientMessage& m);
  void StartOutgoingCall(Registration& reg, const std::string& number);
  void Refuse(Call& call, Registration& caller, uint32_t reason);
  void Ring(Call& call, Registration& caller, CallKind kind, int64_t forMs);
  void ConnectCall(Call& call);
  void EndCall(Call& call, uint32_t callerReason, uint32_t calleeReason,
               const Registration* endedBy);
  void EndCallFromDialer(Registration& reg, Call& call);
  void RemoveRegistration(uint32_t userKey);
  void RunCallTimers(Call& call, int64_t now);
  void SendAnnouncementBundle(Call& call);
  void ForwardMedia(Registration& to, const FixedBuffer& codedFrames);

  void SendText(const ChannelRef& channel, const FixedBuffer& bracketed);
  void SendImage(Registration& reg, uint32_t state, uint32_t reason,
                 const std::string& otherParty = {}, uint32_t duration = 0);
  void SendAck(const ChannelRef& channel, const ClientMessage& m);

  Registration* FindRegistration(uint32_t userKey);
  Registration* FindRegistrationOfUser(const std::string& user);
  Registration* FindRegistrationByNumber(const std::string& number);
  Call* CurrentCall(const Registration& reg);
  Call* FindCall(int id);
  LabAccount* FindAccount(const std::string& user);
  bool CanPay(const std::string& user) const;
  bool Charge(Call& call);
  std::string TicketText();
  bool UserKeyInUse(uint32_t userKey) const;
  uint32_t ServerTime() const;
  std::string CallerNumber(const Registration& reg) const;
  void Log(const std::string& text);

  const LabConfig config_;
  const FixedBuffer relayPrefix_;
  const FixedBuffer relayKey_;
  const FixedBuffer announcement_;
  const MonotonicClock& clock_;
  RelayTransport& transport_;
  LabLog& log_;
  const int64_t startMs_;

  std::vector<LabAccount> accounts_;
  std::map<uint32_t, Ticket> tickets_;
  std::map<uint32_t, Registration> registrations_;  // by user key
  std::vector<Call> calls_;
  std::vector<KeyPress> keys_;
  std::mt19937 random_;
  uint32_t nextTicketNumber_ = 5001;
  uint32_t nextSessionId_ = 101;
  int nextCallId_ = 1;
  std::optional<AnswerEveryCall> answerEveryCall_;
};
