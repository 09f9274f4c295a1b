/*
 * Plays the operator's side of a dialer's session, from ticket to registration to calls, driven by
 * received chunks, timer ticks and lab commands. A chunk is split into messages and media frames;
 * a dialer's image updates its registration and may start, answer or end a call, while media is
 * counted and echoed or bridged. Registrations and calls refer to each other by key and id and are
 * looked up at each use. State changes go to dialers as numbered images, which Tick repeats until
 * they are acknowledged, replaced or given up. Tick also moves ringing calls on, bills connected
 * ones and plays the announcement.
 */
#include "lab/soft_switch.h"

#include <algorithm>

#include "lab/lab_media.h"
#include "lab/lab_voice.h"
#include "provisioning/relay_wrapping.h"

namespace {

// An image goes out at 0 ms, again at about 2000 and 4000 ms, and is given up at about 6000 ms if
// no ack has come.
constexpr int kImageRepeatMs = 2000;
constexpr int kImageRepeats = 2;
constexpr int kTicketLifetimeMs = 60000;
constexpr int kMinuteMs = 60000;
// Twenty frames every 200 ms make one coded frame stand for 10 ms of sound, so these two values
// must change together or the announcement runs fast or slow.
constexpr int kBundleMs = 200;
constexpr int kFramesPerBundle = 20;
// Counts call records, live ones included; only ended calls at the front of the list are removed
// to get back to it.
constexpr size_t kCallHistory = 500;

const char* KindName(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Udp:
      return "udp";
    case ChannelKind::Test:
      return "test";
    case ChannelKind::Tcp:
      return "tcp";
  }
  return "?";
}

// Equal numbers are not "after", so a repeated image counts as old.
bool SequenceAfter(uint32_t a, uint32_t b) {
  return a > b;
}

}  // namespace

// Relays are numbered from 0 inside and from 1 in the text: relay 0 with TCP connection 4 gives
// "relay1/tcp#4". For UDP the address is split from its high byte down, so 0x7F000001 reads
// 127.0.0.1.
std::string ChannelRef::Describe() const {
  std::string text = "relay" + std::to_string(relay + 1) + "/" + KindName(kind);
  if (kind == ChannelKind::Tcp) return text + "#" + std::to_string(connection);
  return text + "/" + std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) +
         "." + std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255) + ":" +
         std::to_string(port);
}

// The accounts are copied out of the configuration because charging and SetBalance change them,
// while config_ stays as given. startMs_ fixes the zero point of ServerTime.
SoftSwitch::SoftSwitch(const LabConfig& config, FixedBuffer relayPrefix, FixedBuffer relayKey,
                       FixedBuffer announcement, const MonotonicClock& clock,
                       RelayTransport& transport, LabLog& log)
    : config_(config),
      relayPrefix_(std::move(relayPrefix)),
      relayKey_(std::move(relayKey)),
      announcement_(announcement.IsEmpty() ? SilenceFrames() : std::move(announcement)),
      clock_(clock),
      transport_(transport),
      log_(log),
      startMs_(clock.NowMs()),
      accounts_(config.accounts),
      random_(std::random_device{}()) {}

// One chunk can hold several messages and media frames, handled in the order they arrived. A chunk
// that yields no pieces is only logged.
void SoftSwitch::OnChunk(const ChannelRef& from, const FixedBuffer& chunk) {
  const auto pieces = SplitRelayChunk(chunk, relayPrefix_, relayKey_);
  if (pieces.empty()) {
    Log("<- " + from.Describe() + " unreadable chunk of " + std::to_string(chunk.Length()) +
        " bytes");
  }
  for (const auto& piece : pieces) {
    if (piece.isMedia) {
      OnMedia(from, piece.bytes);
    } else {
      OnMessage(from, piece.bytes);
    }
  }
}

void SoftSwitch::OnMessage(const ChannelRef& from, const FixedBuffer& body) {
  Log("<- " + from.Describe() + " [" + LoggableMessageText(body) + "]");
  const ClientMessage m = ParseClientMessage(body);
  switch (m.kind) {
    case ClientMessageKind::GetTicket:
      OnGetTicket(from, m);
      break;
    case ClientMessageKind::RegImage:
      OnRegImage(from, m);
      break;
    case ClientMessageKind::Image:
      OnImage(from, m);
      break;
    case ClientMessageKind::Ack:
      OnAck(m);
      break;
    case ClientMessageKind::Dtmf:
      OnDtmf(m);
      break;
    case ClientMessageKind::ChannelTest:
      OnChannelTest(from, m);
      break;
    case ClientMessageKind::Unknown:
      Log("   unknown message dropped");
      break;
  }
}

void SoftSwitch::OnGetTicket(const ChannelRef& from, const ClientMessage& m) {
  // A configured operator code of 0 accepts every dialer. A refused request gets no reply at all.
  if (config_.operatorCode != 0 && m.operatorCode != config_.operatorCode) {
    Log("   ticket refused: operator code " + std::to_string(m.operatorCode));
    return;
  }
  // Every request gets a ticket of its own; the dialer registers with the first that reaches it
  // and the others expire unused.
  Ticket t;
  t.number = nextTicketNumber_++;
  t.text = TicketText();
  t.userKey = DeriveUserKey(FixedBuffer(t.text.c_str()));
  t.issuedMs = clock_.NowMs();
  const Ticket* ticket = &(tickets_[t.number] = t);
  SendText(from, FormatTicket(ServerTime(), ticket->number, ticket->text));
}

void SoftSwitch::OnRegImage(const ChannelRef& from, const ClientMessage& m) {
  const auto ticket = tickets_.find(m.ticketNumber);
  // Number and key must belong to the same ticket. This comes before the check for an existing
  // registration, so a repeated registration needs its ticket too, and Tick keeps the ticket for
  // that reason.
  if (ticket == tickets_.end() || ticket->second.userKey != m.userKey) {
    Log("   registration dropped: unknown ticket or user key");
    return;
  }
  // The same key again means the dialer repeats its registration, perhaps over another relay. It
  // gets an ack and its text channel moves, but session, sequence numbers and any call stay as
  // they are.
  if (Registration* existing = FindRegistration(m.userKey)) {
    existing->textChannel = from;
    SendAck(from, m);
    return;
  }
  // The ack only confirms receipt and goes out before the account is checked, so a refused
  // registration is acknowledged too.
  SendAck(from, m);
  const LabAccount* account = FindAccount(m.userName);
  const uint32_t refusal = account == nullptr                ? kReasonInvalidUser
                           : account->password != m.password ? kReasonInvalidPassword
                                                             : kReasonNone;
  if (refusal != kReasonNone) {
    Log("   registration of " + m.userName + " refused, reason " + std::to_string(refusal));
    // No Registration exists to hold a pending image, so the refusal is built by hand, sent once
    // and never repeated. Its sequence is one above the dialer's own: an image numbered 7 is
    // answered with 8.
    ServerImage image;
    image.time = ServerTime();
    image.userKey = m.userKey;
    image.sequence = m.sequence + 1;
    image.state = kStateUnregistered;
    image.reason = refusal;
    SendText(from, FormatServerImage(image));
    return;
  }
  // A user has one registration at a time. Removing the older one also ends its call, so the other
  // side of that call is told before the new registration is stored.
  if (Registration* old = FindRegistrationOfUser(m.userName)) {
    Log("   " + m.userName + " registers again; the older registration is dropped");
    RemoveRegistration(old->userKey);
  }
  Registration reg;
  reg.user = m.userName;
  reg.callerId = m.callerId.empty() ? account->callerId : m.callerId;
  reg.deviceId = m.deviceId;
  reg.sipText = m.sipText;
  reg.userKey = m.userKey;
  reg.sessionId = nextSessionId_++;
  // Both counters start at the dialer's number, so the first image from here is numbered one above
  // it.
  reg.lastDialerSequence = m.sequence;
  reg.sequence = m.sequence;
  reg.state = kStateRegistering;
  reg.textChannel = from;
  // SendImage must get the stored copy: it raises the sequence and sets the pending image, which
  // would be lost on the local one.
  Registration& stored = registrations_[m.userKey] = reg;
  Log("   " + m.userName + " registered, session " + std::to_string(stored.sessionId));
  SendImage(stored, kStateRegistered, kReasonNone);
}

void SoftSwitch::OnImage(const ChannelRef& from, const ClientMessage& m) {
  Registration* reg = FindRegistration(m.userKey);
  if (reg == nullptr) {
    Log("   image for an unknown user key dropped");
    return;
  }
  // Replies follow the dialer to whichever channel its latest image used, even when the image
  // itself turns out to be old.
  reg->textChannel = from;
  // Acknowledged before the age check, so a dialer that missed the first ack and repeats its image
  // gets another, without the image being applied twice.
  SendAck(from, m);
  if (!SequenceAfter(m.sequence, reg->lastDialerSequence)) return;
  reg->lastDialerSequence = m.sequence;
  // Keeps the shared counter at or above both sides' numbers, so the next image sent from here is
  // newer than anything the dialer has sent.
  if (SequenceAfter(m.sequence, reg->sequence)) reg->sequence = m.sequence;
  if (reg->pending) {
    // The dialer's newer image crossed ours: when it still shows the state the dialer had when
    // ours went out, ours was dropped as old and goes again with a new number; otherwise the
    // dialer has moved on and ours is void.
    if (m.state == reg->pending->dialerStateAtSend) {
      // Due at once, with at least one repeat left even if the normal repeats were used up.
      // Sequence 0 marks the image for a fresh number, which Tick assigns when it sends it.
      reg->pending->dueMs = clock_.NowMs();
      reg->pending->repeatsLeft = std::max(reg->pending->repeatsLeft, 1);
      reg->pending->image.sequence = 0;
    } else {
      reg->pending.reset();
    }
  }
  reg->state = m.state;
  // Must stay the last step: an Unregistered image erases the registration that reg points to.
  ApplyDialerState(*reg, m);
}

void SoftSwitch::OnAck(const ClientMessage& m) {
  Registration* reg = FindRegistration(m.userKey);
  if (reg == nullptr || !reg->pending) return;
  // Only an ack for the newest image counts; a late ack for one already replaced leaves the
  // pending image to be repeated.
  if (m.sequence == reg->pending->image.sequence) reg->pending.reset();
}

void SoftSwitch::OnDtmf(const ClientMessage& m) {
  Registration* reg = FindRegistration(m.userKey);
  if (reg == nullptr) return;
  const Call* call = CurrentCall(*reg);
  // Keys pressed outside a call are stored with call id 0. Call ids start at 1, so Calls() shows
  // such keys under no call.
  keys_.push_back({call ? call->id : 0, reg->user, static_cast<char>(m.keyCode & 0xFF)});
}

void SoftSwitch::OnChannelTest(const ChannelRef& from, const ClientMessage& m) {
  Registration* reg = FindRegistration(m.userKey);
  if (reg == nullptr) {
    Log("   channel test for an unknown user key dropped");
    return;
  }
  // Until media arrives, the first channel test answered is the best guess of the voice path.
  if (!reg->mediaChannel) reg->mediaChannel = from;
  SendText(from, FormatChannelOk(ServerTime() / 1000, reg->sessionId, reg->userKey, m.channelId));
}

void SoftSwitch::OnMedia(const ChannelRef& from, const FixedBuffer& frameBytes) {
  int length = 0;
  const auto frame = ParseClientMediaFrame(frameBytes, length);
  if (!frame) return;
  Registration* reg = nullptr;
  for (auto& [key, r] : registrations_) {
    // A media frame is matched on the low 16 bits of both numbers: user key 0x12345678 matches a
    // frame carrying 0x5678. Both must agree for the frame to be accepted.
    if ((r.userKey & 0xFFFF) == frame->userKey && (r.sessionId & 0xFFFF) == frame->sessionId) {
      reg = &r;
    }
  }
  if (reg == nullptr) return;
  if (!reg->mediaChannel || !(*reg->mediaChannel == from)) {
    Log("   media of " + reg->user + " arrives on " + from.Describe());
  }
  // The voice path follows the latest accepted frame, replacing the guess made from a channel
  // test, and does so even when no call is connected.
  reg->mediaChannel = from;
  Call* call = CurrentCall(*reg);
  if (call == nullptr || call->phase != CallPhase::Connected) return;
  const int64_t now = clock_.NowMs();
  // -1 means no voice yet. The first frame's bytes are kept apart because Calls() leaves them out
  // of the rate: they were spoken before the measured time began.
  if (call->firstVoiceMs < 0) {
    call->firstVoiceMs = now;
    call->firstVoiceBytes = frame->payload.Length();
  }
  call->lastVoiceMs = now;
  call->voiceBytes += frame->payload.Length();
  call->largestPayload = std::max(call->largestPayload, frame->payload.Length());
  switch (call->kind) {
    // Both kinds have a single dialer, so the sender hears its own voice.
    case CallKind::Echo:
    case CallKind::FromLab:
      ForwardMedia(*reg, frame->payload);
      break;
    case CallKind::User: {
      // The sender may be either side, so the peer is whichever key is not its own. If the peer
      // has gone, the frame is dropped.
      const uint32_t peerKey = reg->userKey == call->callerKey ? call->calleeKey : call->callerKey;
      if (Registration* peer = FindRegistration(peerKey)) ForwardMedia(*peer, frame->payload);
      break;
    }
    // Voice on these calls is counted above but goes nowhere.
    case CallKind::Announcement:
    case CallKind::Refused:
    case CallKind::NoAnswer:
      break;
  }
}

void SoftSwitch::ApplyDialerState(Registration& reg, const ClientMessage& m) {
  Call* call = CurrentCall(reg);
  switch (m.state) {
    case kStateCalling:
      // A further Calling image for the same number belongs to the call already running; without
      // this check it would end that call and dial again.
      if (call != nullptr && call->callerKey == reg.userKey && call->number == m.number) return;
      // Dialing another number, or dialing during an incoming call, first ends the current call.
      // The old call must not be used after StartOutgoingCall, as adding a record can move the
      // others in memory.
      if (call != nullptr) EndCallFromDialer(reg, *call);
      StartOutgoingCall(reg, m.number);
      break;
    case kStateIncomingConnected:
      // Only the called side can answer, and only while the call rings; a late answer to a call
      // that has ended changes nothing.
      if (call != nullptr && call->calleeKey == reg.userKey && call->phase == CallPhase::Ringing) {
        ConnectCall(*call);
      }
      break;
    // Registered means the dialer is back to idle, so it covers hanging up, cancelling and
    // declining; EndCallFromDialer tells them apart by side and phase.
    case kStateRegistered:
      if (call != nullptr) EndCallFromDialer(reg, *call);
      break;
    case kStateUnregistered:
      Log("   " + reg.user + " signs off");
      RemoveRegistration(reg.userKey);
      break;
    default:
      break;
  }
}

// The call record is made and linked to the caller before the number is examined, so refused calls
// appear in the history as well. The checks run in order and the first that matches decides the
// outcome.
void SoftSwitch::StartOutgoingCall(Registration& reg, const std::string& number) {
  Call call;
  call.id = nextCallId_++;
  call.callerKey = reg.userKey;
  call.callerUser = reg.user;
  call.number = number;
  reg.callId = call.id;
  Call& c = calls_.emplace_back(call);
  Log("   call " + std::to_string(c.id) + ": " + reg.user + " dials " + number);
  // Comes before the number checks, so even the busy and not-found numbers are answered while this
  // is set.
  if (answerEveryCall_) {
    if (!CanPay(reg.user)) return Refuse(c, reg, kReasonNoBalance);
    c.hangUpAfter = answerEveryCall_;
    return Ring(c, reg, CallKind::Echo, config_.timings.ringMs);
  }
  const TestNumbers& n = config_.numbers;
  if (number == n.echo || number == n.announcement) {
    if (!CanPay(reg.user)) return Refuse(c, reg, kReasonNoBalance);
    return Ring(c, reg, number == n.echo ? CallKind::Echo : CallKind::Announcement,
                config_.timings.ringMs);
  }
  // The fixed-result numbers need no balance, as none of them leads to a connected call.
  if (number == n.busy) return Refuse(c, reg, kReasonBusy);
  if (number == n.notFound) return Refuse(c, reg, kReasonNotFound);
  if (number == n.noBalance) return Refuse(c, reg, kReasonNoBalance);
  if (number == n.noAnswer) return Ring(c, reg, CallKind::NoAnswer, config_.timings.noAnswerMs);
  Registration* callee = FindRegistrationByNumber(number);
  if (callee == nullptr) return Refuse(c, reg, kReasonNotFound);
  // Busy is decided before the balance, so a caller without money who dials an engaged user hears
  // busy. Dialing oneself also counts as busy.
  if (callee == &reg || CurrentCall(*callee) != nullptr) return Refuse(c, reg, kReasonBusy);
  if (!CanPay(reg.user)) return Refuse(c, reg, kReasonNoBalance);
  // The callee is linked only once the call can go ahead; a refused call therefore never touches
  // the other user's registration.
  c.calleeKey = callee->userKey;
  c.calleeUser = callee->user;
  callee->callId = c.id;
  Ring(c, reg, CallKind::User, config_.timings.ringTimeoutMs);
  SendImage(*callee, kStateIncomingRinging, kReasonNone, CallerNumber(reg));
}

// The caller first sees call progress, and the reason follows after refuseMs through
// RunCallTimers. Until then the phase stays Ringing, so the call still counts as current and can
// be cancelled.
void SoftSwitch::Refuse(Call& call, Registration& caller, uint32_t reason) {
  call.kind = CallKind::Refused;
  call.refuseReason = reason;
  call.eventMs = clock_.NowMs() + config_.timings.refuseMs;
  SendImage(caller, kStateCallProgress, kReasonNone);
}

// When the time is up, Echo and Announcement calls are answered, while NoAnswer and User calls end
// as unanswered; RunCallTimers chooses by kind.
void SoftSwitch::Ring(Call& call, Registration& caller, CallKind kind, int64_t forMs) {
  call.kind = kind;
  call.eventMs = clock_.NowMs() + forMs;
  SendImage(caller, kStateRinging, kReasonNone);
}

void SoftSwitch::ConnectCall(Call& call) {
  const int64_t now = clock_.NowMs();
  call.phase = CallPhase::Connected;
  call.connectedMs = now;
  call.eventMs = 0;
  call.nextBundleMs = now;
  // Billing starts as paid up to now, so the charge below takes the first minute in advance. If it
  // fails, the call ends at once with a duration of 0 seconds.
  call.paidUntilMs = now;
  Log("   call " + std::to_string(call.id) + " connected");
  if (!Charge(call)) {
    EndCall(call, kReasonNoBalance, kReasonDisconnected, nullptr);
    return;
  }
  // A call from the lab has no caller to notify. A callee gets no image either, since its own
  // image is what connected the call.
  if (call.kind != CallKind::FromLab) {
    if (Registration* caller = FindRegistration(call.callerKey)) {
      SendImage(*caller, kStateConnected, kReasonNone);
    }
  }
}

void SoftSwitch::EndCall(Call& call, uint32_t callerReason, uint32_t calleeReason,
                         const Registration* endedBy) {
  const int64_t now = clock_.NowMs();
  // Must be worked out before the phase becomes Ended. Whole seconds only: 95,400 ms gives 95; a
  // call that never connected gives 0.
  const uint32_t seconds = call.phase == CallPhase::Connected
                               ? static_cast<uint32_t>((now - call.connectedMs) / 1000)
                               : 0;
  call.phase = CallPhase::Ended;
  call.endedMs = now;
  call.eventMs = 0;
  Log("   call " + std::to_string(call.id) + " ended, reasons " + std::to_string(callerReason) +
      "/" + std::to_string(calleeReason));
  for (const auto& [key, reason] :
       {std::pair{call.callerKey, callerReason}, std::pair{call.calleeKey, calleeReason}}) {
    // Key 0 stands for the lab or a test number, which has no dialer to tell.
    Registration* side = key != 0 ? FindRegistration(key) : nullptr;
    // Skips a side that has already been linked to another call, so its newer call is left alone.
    if (side == nullptr || side->callId != call.id) continue;
    side->callId = 0;
    // The dialer that ended the call knows already. It gets no image, and one still pending for it
    // is dropped so that a repeat cannot bring the ended call back.
    if (side == endedBy) {
      side->pending.reset();
      continue;
    }
    // The record keeps the reason given to the caller. When the caller itself ended the call this
    // line is not reached, and EndCallFromDialer has set the reason beforehand. Calls placed by
    // the lab keep 0.
    if (key == call.callerKey) call.endReason = reason;
    SendImage(*side, kStateRegistered, reason, {}, seconds);
  }
}

// The remaining side's reason depends on who left and when: a caller leaving during ringing gives
// the callee Cancelled, a callee declining gives the caller Busy, and either leaving a connected
// call gives the other Disconnected.
void SoftSwitch::EndCallFromDialer(Registration& reg, Call& call) {
  const bool connected = call.phase == CallPhase::Connected;
  if (reg.userKey == call.callerKey) {
    call.endReason = connected ? kReasonDisconnected : kReasonCancelled;
    EndCall(call, kReasonNone, connected ? kReasonDisconnected : kReasonCancelled, &reg);
  } else {
    EndCall(call, connected ? kReasonDisconnected : kReasonBusy, kReasonNone, &reg);
  }
}

void SoftSwitch::RemoveRegistration(uint32_t userKey) {
  Registration* reg = FindRegistration(userKey);
  if (reg == nullptr) return;
  // The call has to end while the registration still exists, because EndCall looks up both sides
  // by key.
  if (Call* call = CurrentCall(*reg)) EndCallFromDialer(*reg, *call);
  registrations_.erase(userKey);
}

void SoftSwitch::Tick() {
  const int64_t now = clock_.NowMs();
  for (auto& call : calls_) {
    if (call.phase != CallPhase::Ended) RunCallTimers(call, now);
  }
  for (auto& [key, reg] : registrations_) {
    if (!reg.pending || now < reg.pending->dueMs) continue;
    if (reg.pending->repeatsLeft <= 0) {
      reg.pending.reset();
      continue;
    }
    --reg.pending->repeatsLeft;
    reg.pending->dueMs = now + kImageRepeatMs;
    // A plain repeat keeps its number, so an ack for any copy settles it. Only an image marked 0
    // by OnImage takes the next number, since the dialer had dropped the old one.
    if (reg.pending->image.sequence == 0) reg.pending->image.sequence = ++reg.sequence;
    reg.pending->image.time = ServerTime();
    SendText(reg.textChannel, FormatServerImage(reg.pending->image));
  }
  // A ticket lasts 60 seconds, but longer while a registration uses its key, so that a repeated
  // registration still passes the ticket check.
  std::erase_if(tickets_, [&](const auto& t) {
    return now - t.second.issuedMs > kTicketLifetimeMs && !UserKeyInUse(t.second.userKey);
  });
  // Stops at the first live call, so a long one at the front lets the history grow past its limit
  // until it ends. Erasing moves the remaining records, which is why registrations hold call ids
  // and not pointers.
  while (calls_.size() > kCallHistory && calls_.front().phase == CallPhase::Ended) {
    calls_.erase(calls_.begin());
  }
}

void SoftSwitch::RunCallTimers(Call& call, int64_t now) {
  if (call.phase == CallPhase::Ringing && call.eventMs != 0 && now >= call.eventMs) {
    switch (call.kind) {
      case CallKind::Refused:
        return EndCall(call, call.refuseReason, kReasonNone, nullptr);
      case CallKind::Echo:
      case CallKind::Announcement:
        return ConnectCall(call);
      case CallKind::NoAnswer:
      case CallKind::User:
      case CallKind::FromLab:
        return EndCall(call, kReasonNoAnswer, kReasonCancelled, nullptr);
    }
  }
  if (call.phase != CallPhase::Connected) return;
  // Checked before billing: a call set to end after 60 seconds is due for both at 60,000 ms, and
  // hanging up first keeps it from being charged a second minute.
  if (call.hangUpAfter && now - call.connectedMs >= call.hangUpAfter->seconds * 1000) {
    return EndCall(call, call.hangUpAfter->reason, kReasonDisconnected, nullptr);
  }
  if (now >= call.paidUntilMs && !Charge(call)) {
    return EndCall(call, kReasonNoBalance, kReasonDisconnected, nullptr);
  }
  if (call.kind == CallKind::Announcement && now >= call.nextBundleMs) {
    SendAnnouncementBundle(call);
    // Steps from the planned time, so small delays do not add up: due at 1000 and sent at 1050,
    // the next is due at 1200. Sent at 1300, 1200 is already past, so it becomes 1500 and no burst
    // follows.
    call.nextBundleMs += kBundleMs;
    if (call.nextBundleMs < now) call.nextBundleMs = now + kBundleMs;
  }
}

void SoftSwitch::SendAnnouncementBundle(Call& call) {
  Registration* caller = FindRegistration(call.callerKey);
  if (caller == nullptr) return;
  FixedBuffer frames;
  // Only whole frames are played: with 10-byte frames, 95 bytes are cut to 90. A total of 0 must
  // return here, as the loop below divides by it.
  const int total = announcement_.Length() - announcement_.Length() % kCodedFrameBytes;
  if (total == 0) return;
  for (int i = 0; i < kFramesPerBundle; ++i) {
    frames.Append(announcement_.Ptr() + call.announcementPos, kCodedFrameBytes);
    // Wraps at the last whole frame: with 90 bytes, position 80 is followed by 0. The position is
    // kept in the call, so each bundle carries on where the last one stopped.
    call.announcementPos = (call.announcementPos + kCodedFrameBytes) % total;
  }
  ForwardMedia(*caller, frames);
}

void SoftSwitch::ForwardMedia(Registration& to, const FixedBuffer& codedFrames) {
  const FixedBuffer blocks = CodedFramesToBlocks(codedFrames);
  if (blocks.IsEmpty()) return;
  // Until a channel test or a media frame has shown a voice path, media goes out on the text
  // channel. The 8-bit counter wraps from 255 to 0.
  const ChannelRef& channel = to.mediaChannel ? *to.mediaChannel : to.textChannel;
  transport_.Send(channel, FormatServerMediaFrame(to.mediaCounter++, blocks, 0));
}

void SoftSwitch::SendText(const ChannelRef& channel, const FixedBuffer& bracketed) {
  Log("-> " + channel.Describe() + " " + TextOf(bracketed));
  transport_.Send(channel, WrapRelayMessage(bracketed, relayPrefix_, relayKey_));
}

void SoftSwitch::SendImage(Registration& reg, uint32_t state, uint32_t reason,
                           const std::string& otherParty, uint32_t duration) {
  ServerImage image;
  image.time = ServerTime();
  image.sessionId = reg.sessionId;
  image.userKey = reg.userKey;
  // Takes the next number in the sequence shared with the dialer, so the image is newer than any
  // the registration has seen.
  image.sequence = ++reg.sequence;
  image.state = state;
  image.reason = reason;
  image.duration = duration;
  image.otherParty = otherParty;
  // Must run before reg.state changes, as it notes the state the dialer had when the image left.
  // It replaces any older pending image, so only the newest is repeated.
  reg.pending = PendingImage{image, reg.state, kImageRepeats, clock_.NowMs() + kImageRepeatMs};
  reg.state = state;
  SendText(reg.textChannel, FormatServerImage(image));
}

// Returns the message's own time, session, key and sequence, by which the dialer can match the ack
// to what it sent.
void SoftSwitch::SendAck(const ChannelRef& channel, const ClientMessage& m) {
  SendText(channel, FormatAck(m.time, m.sessionId, m.userKey, m.sequence));
}

SoftSwitch::Registration* SoftSwitch::FindRegistration(uint32_t userKey) {
  const auto it = registrations_.find(userKey);
  return it == registrations_.end() ? nullptr : &it->second;
}

SoftSwitch::Registration* SoftSwitch::FindRegistrationOfUser(const std::string& user) {
  for (auto& [key, reg] : registrations_) {
    if (reg.user == user) return &reg;
  }
  return nullptr;
}

SoftSwitch::Registration* SoftSwitch::FindRegistrationByNumber(const std::string& number) {
  // Without this an empty number would match a registration or account that has no caller id.
  if (number.empty()) return nullptr;
  for (auto& [key, reg] : registrations_) {
    const LabAccount* account = FindAccount(reg.user);
    if (reg.user == number || reg.callerId == number ||
        (account != nullptr && account->callerId == number)) {
      return &reg;
    }
  }
  return nullptr;
}

// Null for an idle dialer and for a call that has ended, so callers need no phase check of their
// own for Ended. The pointer is good only until calls_ grows or shrinks.
SoftSwitch::Call* SoftSwitch::CurrentCall(const Registration& reg) {
  Call* call = reg.callId != 0 ? FindCall(reg.callId) : nullptr;
  return call != nullptr && call->phase != CallPhase::Ended ? call : nullptr;
}

SoftSwitch::Call* SoftSwitch::FindCall(int id) {
  for (auto& call : calls_) {
    if (call.id == id) return &call;
  }
  return nullptr;
}

LabAccount* SoftSwitch::FindAccount(const std::string& user) {
  for (auto& a : accounts_) {
    if (a.user == user) return &a;
  }
  return nullptr;
}

bool SoftSwitch::CanPay(const std::string& user) const {
  for (const auto& a : accounts_) {
    // An empty balance is refused even when the rate is 0, so a free call still needs an account
    // with something on it.
    if (a.user == user) return a.balance > 0 && a.balance >= config_.ratePerMinute;
  }
  return false;
}

// Takes one whole minute in advance and returns false, changing nothing, when the balance does not
// cover it. With a rate of 100 and a balance of 250, two minutes are paid and the third attempt
// fails.
bool SoftSwitch::Charge(Call& call) {
  if (call.kind == CallKind::FromLab || config_.ratePerMinute == 0) {
    // Puts the next payment out of reach, so RunCallTimers does not ask again.
    call.paidUntilMs = INT64_MAX;
    return true;
  }
  LabAccount* account = FindAccount(call.callerUser);
  if (account == nullptr || account->balance < config_.ratePerMinute) return false;
  account->balance -= config_.ratePerMinute;
  call.charged += config_.ratePerMinute;
  // Adds to the previous limit and not to the current time, so a late tick gives no free seconds.
  call.paidUntilMs += kMinuteMs;
  return true;
}

std::string SoftSwitch::TicketText() {
  // Leaves out I, O, 0 and 1, which are easily confused. The size less one keeps the closing zero
  // byte out of the draw.
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  for (;;) {
    std::string text = "LT";
    for (int i = 0; i < 12; ++i) text.push_back(kAlphabet[random_() % (sizeof(kAlphabet) - 1)]);
    // Draws again when a registration already uses the derived key; otherwise the new dialer would
    // be taken for that one repeating its registration.
    if (!UserKeyInUse(DeriveUserKey(FixedBuffer(text.c_str())))) return text;
  }
}

bool SoftSwitch::UserKeyInUse(uint32_t userKey) const {
  return registrations_.count(userKey) != 0;
}

uint32_t SoftSwitch::ServerTime() const {
  // Milliseconds since the SoftSwitch was made, starting at 10000. As a 32-bit value it wraps
  // after about 49 days.
  return static_cast<uint32_t>(clock_.NowMs() - startMs_ + 10000);
}

std::string SoftSwitch::CallerNumber(const Registration& reg) const {
  return reg.callerId.empty() ? reg.user : reg.callerId;
}

void SoftSwitch::Log(const std::string& text) {
  log_.Line(text);
}

bool SoftSwitch::StartIncomingCall(const std::string& user, const std::string& from,
                                   std::string& error) {
  Registration* reg = FindRegistrationOfUser(user);
  // A user name wins over a caller id when both would match different registrations.
  if (reg == nullptr) reg = FindRegistrationByNumber(user);
  if (reg == nullptr) {
    error = user + " is not registered";
    return false;
  }
  if (CurrentCall(*reg) != nullptr) {
    error = reg->user + " is in a call";
    return false;
  }
  // The caller key stays 0, which marks the lab as the caller. The timer is set here and not
  // through Ring, which would send an image to a caller.
  Call& call = calls_.emplace_back();
  call.id = nextCallId_++;
  call.kind = CallKind::FromLab;
  call.calleeKey = reg->userKey;
  call.calleeUser = reg->user;
  call.number = from;
  call.eventMs = clock_.NowMs() + config_.timings.ringTimeoutMs;
  reg->callId = call.id;
  Log("   call " + std::to_string(call.id) + ": the lab rings " + reg->user + " from " + from);
  SendImage(*reg, kStateIncomingRinging, kReasonNone, from);
  return true;
}

bool SoftSwitch::HangUpUser(const std::string& user, std::string& error) {
  Registration* reg = FindRegistrationOfUser(user);
  Call* call = reg != nullptr ? CurrentCall(*reg) : nullptr;
  if (call == nullptr) {
    error = user + " has no call";
    return false;
  }
  const bool ringing = call->phase == CallPhase::Ringing;
  // No side is named as the one that ended it, so both dialers of a bridged call get an image,
  // unlike a hang-up that comes from a dialer.
  EndCall(*call, kReasonDisconnected, ringing ? kReasonCancelled : kReasonDisconnected, nullptr);
  return true;
}

std::vector<RegistrationInfo> SoftSwitch::Registrations() const {
  std::vector<RegistrationInfo> out;
  for (const auto& [key, reg] : registrations_) {
    out.push_back({reg.user, reg.callerId, reg.deviceId, reg.sessionId, reg.userKey, reg.state,
                   reg.textChannel.Describe(),
                   reg.mediaChannel ? reg.mediaChannel->Describe() : std::string(), reg.callId,
                   reg.sipText});
  }
  return out;
}

std::vector<CallInfo> SoftSwitch::Calls() const {
  // Indexed by the enum values, so both lists must keep the order of CallKind and CallPhase.
  static constexpr const char* kKinds[] = {"echo",      "announcement", "refused",
                                           "no-answer", "user",         "from-lab"};
  static constexpr const char* kPhases[] = {"ringing", "connected", "ended"};
  std::vector<CallInfo> out;
  for (const auto& call : calls_) {
    CallInfo info;
    info.id = call.id;
    info.kind = kKinds[static_cast<int>(call.kind)];
    info.caller = call.callerKey != 0 ? call.callerUser : "lab";
    info.callee = call.calleeUser;
    info.number = call.number;
    info.phase = kPhases[static_cast<int>(call.phase)];
    info.endReason = call.endReason;
    // Despite the shared name, this is a duration: up to the end for an ended call, up to now for
    // a running one, and 0 if it never connected.
    info.connectedMs = call.connectedMs == 0            ? 0
                       : call.phase == CallPhase::Ended ? call.endedMs - call.connectedMs
                                                        : clock_.NowMs() - call.connectedMs;
    info.charged = call.charged;
    // Needs two frames at different times, which also avoids dividing by zero. Three frames of 100
    // bytes at 0, 200 and 400 ms give (300 - 100) * 1000 / 400 = 500 bytes a second.
    if (call.lastVoiceMs > call.firstVoiceMs) {
      info.voiceBytesPerSecond =
          (call.voiceBytes - call.firstVoiceBytes) * 1000 / (call.lastVoiceMs - call.firstVoiceMs);
    }
    info.largestPayload = call.largestPayload;
    for (const auto& k : keys_) {
      if (k.callId == call.id) info.keys.push_back(k.key);
    }
    out.push_back(info);
  }
  return out;
}

std::optional<int64_t> SoftSwitch::Balance(const std::string& user) const {
  for (const auto& a : accounts_) {
    if (a.user == user) return a.balance;
  }
  return std::nullopt;
}

bool SoftSwitch::SetBalance(const std::string& user, int64_t amount) {
  LabAccount* account = FindAccount(user);
  if (account == nullptr) return false;
  // A running call notices the new amount at its next minute, since the current one is already
  // paid.
  account->balance = amount;
  return true;
}

std::vector<std::pair<std::string, int64_t>> SoftSwitch::Balances() const {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const auto& a : accounts_) out.emplace_back(a.user, a.balance);
  return out;
}
