/*
 * Builds the dialer's bracketed messages and takes apart the colon-separated replies of the
 * soft-switch. ExtractBracketedMessage strips the brackets first, and the readers then start just
 * past the message's name. Each reader carries one position from call to call, so its calls must
 * follow the order of the fields on the wire. The readers do not check the message's name beyond
 * telling "ACK:" from the rest, so the caller picks the right one.
 */
#include "agent/messages.h"

#include "foundation/token_readers.h"

void FormatTicketRequest(FixedBuffer& out, int32_t clockMs, int32_t operatorCode,
                         const FixedBuffer& deviceId) {
  out.Zero();
  out.AppendFormat("[GETTICKET:%d:%d:10:1:%s]", clockMs, operatorCode, deviceId.Ptr());
}

void FormatRegistrationImage(FixedBuffer& out, const RegistrationFields& f) {
  // Appends without clearing out, unlike the ticket request, so whatever the buffer already holds
  // stays in front. The fixed 1 and 0 sit where FormatImage writes state and reason.
  out.AppendFormat("[REGIMAGE:%u:%u:%u:%u:%u:%u:%u:%u:%u:%u:%s:%s:%s:%s:%s]", f.clockMs,
                   f.sessionId, f.userKey, f.sequence, 1u, 0u, f.ticketNumber, f.operatorCode,
                   f.valueA, f.valueB, f.deviceId.Ptr(), f.userName.Ptr(), f.password.Ptr(),
                   f.callerId.Ptr(), f.sipText.Ptr());
}

void FormatImage(FixedBuffer& out, const ImageFields& f) {
  out.AppendFormat("[IMAGE:%u:%u:%u:%u:%u:%u:%u:%s:]", f.clockMs, f.sessionId, f.userKey,
                   f.sequence, f.state, f.reason, f.duration, f.number.Ptr());
}

void FormatAck(FixedBuffer& out, uint32_t clockMs, uint32_t sessionId, uint32_t userKey,
               uint32_t sequence) {
  out.Zero();
  out.AppendFormat("[ACK:%u:%u:%u:%u]", clockMs, sessionId, userKey, sequence);
}

void FormatKey(FixedBuffer& out, uint32_t clockMs, uint32_t sessionId, uint32_t userKey,
               uint32_t keyCounter, uint8_t key) {
  out.Zero();
  // The key travels as its number, not as a character: a key of '5' is written as 53.
  out.AppendFormat("[DTMF:%u:%u:%u:%u:%u:]", clockMs, sessionId, userKey, keyCounter,
                   static_cast<unsigned>(key));
}

void FormatChannelTest(FixedBuffer& out, uint32_t clockSeconds, uint32_t sessionId,
                       uint32_t userKey, int32_t channelId) {
  out.Zero();
  out.AppendFormat("[CHANNELTEST:%u:%u:%u:%u]", clockSeconds, sessionId, userKey,
                   static_cast<uint32_t>(channelId));
}

void AppendImagePadding(FixedBuffer& out, uint32_t clockMs) {
  // A clock of 1000 gives 1255 mod 20 = 15, so the bytes 15 to 29 follow; a clock of 5 gives none.
  // The values stay between 1 and 37, so padding never holds a zero, '[' or ']'.
  const uint32_t n = (clockMs + 255u) % 20u;
  for (uint32_t i = 0; i < n; ++i) out.AppendByte(static_cast<uint8_t>(n + i));
}

ServerImage ReadServerImage(const FixedBuffer& message) {
  ServerImage image;
  image.isAck = message.Length() >= 4 && message.View().substr(0, 4) == "ACK:";
  // Skips "ACK:" (4) or "IMAGE:" (6); text that is not an acknowledgement is taken for an image.
  int32_t pos = image.isAck ? 4 : 6;
  image.time = static_cast<uint32_t>(NextNumber(message, pos, ':', ']'));
  image.sessionId = static_cast<uint32_t>(NextNumber(message, pos, ':', ']'));
  image.userKey = static_cast<uint32_t>(NextNumber(message, pos, ':', ']'));
  image.sequence = static_cast<uint32_t>(NextNumber(message, pos, ':', ']'));
  image.state = NextNumber(message, pos, ':', ']');
  image.reason = NextNumber(message, pos, ':', ']');
  // Reads past the seventh number, the place FormatImage gives the duration; without this call
  // firstText would receive that field instead.
  NextNumber(message, pos, ':', ']');
  NextTokenCopy(image.firstText, message, pos, ':', ']');
  return image;
}

ServerTicket ReadServerTicket(const FixedBuffer& message) {
  ServerTicket ticket;
  int32_t pos = 7;
  ticket.time = static_cast<uint32_t>(NextNumber(message, pos, ':', ']'));
  ticket.ticketNumber = static_cast<uint32_t>(NextNumber(message, pos, ':', ']'));
  NextTokenCopy(ticket.ticket, message, pos, ':', ']');
  return ticket;
}

int32_t ReadConfirmedChannel(const FixedBuffer& message) {
  int32_t pos = 10;
  for (int skipped = 0; skipped < 3; ++skipped) NextNumber(message, pos, ':', ']');
  return NextNumber(message, pos, ':', ']');
}

bool ExtractBracketedMessage(const FixedBuffer& text, FixedBuffer& message) {
  if (text.At(0) != '[' || text.Length() == 0) return false;
  const int close = text.Find("]");
  if (close < 0) return false;
  // For "[ACK:1]" the ']' is at 6, so the 5 bytes "ACK:1" are taken. "[]" yields an empty message
  // and still returns true; bytes after the ']' are ignored.
  message = text.Mid(1, close - 1);
  return true;
}
