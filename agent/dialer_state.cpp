/*
 * Sends the client's images and merges the soft-switch's images into the same fields. Call control
 * first sets the state, the reason and the call times, then calls SendImage, which raises the
 * sequence and formats what the fields hold at that moment. OnImageMessage works the other way and
 * moves the sequence up to the soft-switch's number, so both sides count on one line. Register
 * supplies the user key that incoming messages are matched against.
 */
#include "agent/dialer_state.h"

#include "agent/messages.h"

// Made on first use and untouched by Reset, so key numbers keep growing from one session to the
// next.
KeyCounter& KeyCounter::Process() {
  static KeyCounter counter;
  return counter;
}

DialerState::DialerState(const MonotonicClock& clock, const RelayValues& relay,
                         KeyCounter& keyCounter)
    : clock(clock), relay(relay), keyCounter(keyCounter), clockBase(clock.NowMs()) {
  Reset();
}

// Leaves the ticket and the registration values in place; Register overwrites them. The
// constructor can run this because it calls none of the pure virtual operations.
void DialerState::Reset() {
  imageState = kIdle;
  imageReason = 0;
  outMessage.Zero();
  sendCount = 3;
  sequence = 0;
  sessionId = 0;
  userKey = 0;
  ticketNumber = 0;
  dialledNumber.Zero();
  remoteParty.Zero();
  callStartTime = 0;
  callEndTime = 0;
  keepAlivePeriod = 30;
  lastSendTime = ClockSeconds();
}

void DialerState::SendImage() {
  lastSendTime = ClockSeconds();
  // After applying a soft-switch image numbered 45, the next image sent is 65, which is newer for
  // both sides.
  sequence += 20;
  outMessage.Zero();
  const auto now = static_cast<uint32_t>(ClockMs());
  if (imageState == kRegistering) {
    RegistrationFields f;
    f.clockMs = now;
    f.sessionId = sessionId;
    f.userKey = userKey;
    f.sequence = sequence;
    f.ticketNumber = ticketNumber;
    f.operatorCode = static_cast<uint32_t>(regOperatorCode);
    f.valueA = regValueA;
    f.valueB = regValueB;
    f.deviceId = regDeviceId;
    f.userName = regUserName;
    f.password = regPassword;
    f.callerId = regCallerId;
    f.sipText = sipText;
    FormatRegistrationImage(outMessage, f);
  } else {
    ImageFields f;
    f.clockMs = now;
    f.sessionId = sessionId;
    f.userKey = userKey;
    f.sequence = sequence;
    f.state = static_cast<uint32_t>(imageState);
    f.reason = static_cast<uint32_t>(imageReason);
    f.duration = static_cast<uint32_t>(CallLength());
    f.number = dialledNumber;
    FormatImage(outMessage, f);
  }
  AppendImagePadding(outMessage, now);
  relay.WrapInPlace(outMessage);
  // Copies of the previous image must not go out after this newer one.
  CancelRepeats();
  SendText(outMessage, false, 0);
  // The repeats carry the same sequence, so one acknowledgement answers them all.
  for (int j = 1; j < sendCount; ++j) SendText(outMessage, true, j * 2000);
  OnStateChanged();
}

void DialerState::KeepAlive() {
  // Any image sent restarts the period. If ClockSeconds jumps from its highest value to a negative
  // one, the unsigned difference is huge, so an image goes out at once instead of the keep-alive
  // stalling.
  if (static_cast<uint32_t>(ClockSeconds() - lastSendTime) >= keepAlivePeriod) SendImage();
}

void DialerState::Register(uint32_t newTicketNumber, const FixedBuffer& newTicket,
                           int32_t operatorCode, uint32_t a, uint32_t b,
                           const FixedBuffer& deviceId, const FixedBuffer& userName,
                           const FixedBuffer& password, const FixedBuffer& callerId) {
  // The first ticket wins: another one arriving while registration is under way must not change
  // the user key.
  if (imageState == kRegistering) return;
  ticketNumber = newTicketNumber;
  ticket = newTicket;
  // Stays 0 until a message from the soft-switch brings the session's id.
  sessionId = 0;
  userKey = DeriveUserKey(ticket);
  regOperatorCode = operatorCode;
  regValueA = a;
  regValueB = b;
  regDeviceId = deviceId;
  regUserName = userName;
  regPassword = password;
  regCallerId = callerId;
  imageState = kRegistering;
  imageReason = 0;
  SendImage();
}

bool DialerState::OnImageMessage(const FixedBuffer& message) {
  const ServerImage image = ReadServerImage(message);
  if (image.userKey != userKey) return false;
  sessionId = image.sessionId;
  if (image.isAck) {
    // An acknowledgement of an older image leaves the repeats of the latest one queued.
    if (image.sequence == sequence) {
      CancelRepeats();
      outMessage.Zero();
    }
    return true;
  }
  // With our sequence at 40, an image numbered 40 is acknowledged again but not applied, 41 is
  // acknowledged and applied, and 39 gets neither. The repeated answer covers an acknowledgement
  // that was lost.
  if (image.sequence >= sequence) {
    CancelRepeats();
    FormatAck(ackMessage, image.time, image.sessionId, image.userKey, image.sequence);
    ackMessage = relay.Wrap(ackMessage);
    SendText(ackMessage, false, 0);
  }
  if (image.sequence <= sequence) return true;
  sequence = image.sequence;
  // After Accept the state is already kIncomingConnected, so an image confirming it does not
  // restart the call's clock.
  if (image.state != imageState) {
    if (image.state == kConnected || image.state == kIncomingConnected) {
      callStartTime = ClockSeconds();
    } else if (imageState == kConnected || imageState == kIncomingConnected) {
      callEndTime = ClockSeconds();
      // Reported before the fields below are overwritten, so the callback still sees the ended
      // call's state and remote party.
      OnCallEnded(callEndTime - callStartTime);
    } else if ((imageState == kIncomingCall || imageState == kIncomingRinging) &&
               image.state != kIncomingCall && image.state != kIncomingRinging) {
      // The caller gave up before the call was answered: a missed call, reported as a refused
      // one is, with no length, while the caller's number is still the one on the line.
      callStartTime = callEndTime = ClockSeconds();
      OnCallEnded(0);
    }
  }
  imageState = image.state;
  imageReason = image.reason;
  remoteParty = image.firstText;
  OnStateChanged();
  return true;
}

// Dialling the number already on the line is refused, so a second press does not restart the call.
// For an answered incoming call that number is remoteParty.
bool DialerState::WouldPlaceCall(const FixedBuffer& number) const {
  if (imageState == kRegistered) return true;
  if (imageState == kIncomingConnected) return number.Compare(remoteParty) != 0;
  const bool inCall = imageState == kCalling || imageState == kRinging || imageState == kConnected;
  return inCall && number.Compare(dialledNumber) != 0;
}

// Stays 0 while a call is up, because the end time is set only when it ends: start 12 and end 75
// give 63.
int32_t DialerState::CallLength() const {
  return callEndTime > callStartTime ? callEndTime - callStartTime : 0;
}

bool DialerState::PlaceCall(const FixedBuffer& number) {
  if (!WouldPlaceCall(number)) return false;
  // A connected call is ended as a hang-up would end it, so it is reported and logged.
  if (imageState == kConnected || imageState == kIncomingConnected) EndCall();
  // Cleared only after EndCall, which needs the start time for the ended call's length.
  callStartTime = 0;
  callEndTime = 0;
  dialledNumber = number;
  imageState = kCalling;
  imageReason = 0;
  SendImage();
  return true;
}

void DialerState::Accept() {
  // Equal times keep the previous call's length out of the image sent here.
  callStartTime = callEndTime = ClockSeconds();
  imageState = kIncomingConnected;
  imageReason = 10;
  SendImage();
}

void DialerState::EndCall() {
  switch (imageState) {
    case kCalling:
    case kRinging:
      // An outgoing call that was not answered ends without OnCallEnded.
      imageReason = 2;
      imageState = kRegistered;
      SendImage();
      break;
    case kIncomingCall:
    case kIncomingRinging:
      // An offered call that is refused was never connected: it lasted no time.
      callStartTime = ClockSeconds();
      [[fallthrough]];
    case kConnected:
    case kIncomingConnected:
      callEndTime = ClockSeconds();
      OnCallEnded(callEndTime - callStartTime);
      imageReason = 3;
      imageState = kRegistered;
      SendImage();
      break;
    case kRegistering:
      imageState = kUnregistered;
      imageReason = 0;
      SendImage();
      break;
    default:
      break;
  }
}

bool DialerState::Unregister() {
  if (imageState == kIdle || imageState == kUnregistered) return false;
  // A call still up ends first, with its true length, so it is reported and logged.
  if (imageState == kConnected || imageState == kIncomingConnected) EndCall();
  imageState = kUnregistered;
  imageReason = 0;
  // After a connected call this is the second image in a row; sending it cancels the repeats of
  // the first.
  SendImage();
  return true;
}

// Keys have their own counter and leave the image sequence alone, so acknowledgements still match
// the last image. They do not postpone the keep-alive either.
void DialerState::SendKey(uint8_t key) {
  FixedBuffer message;
  FormatKey(message, static_cast<uint32_t>(ClockMs()), sessionId, userKey, keyCounter.Next(), key);
  message = relay.Wrap(message);
  CancelRepeats();
  SendText(message, false, 0);
  OnStateChanged();
}
