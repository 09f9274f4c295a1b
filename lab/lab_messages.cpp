/*
 * Turns relay bytes into dialer messages and builds the replies. SplitRelayChunk walks a chunk,
 * tells media from text by a leading zero byte, and unwraps each text down to its bracketed body.
 * ParseClientMessage takes such a body, picks the kind from its head word and reads the fields in
 * order through one FieldReader. The Format functions return bracketed text that still has to be
 * wrapped.
 */
#include "lab/lab_messages.h"

#include <cstring>

#include "foundation/token_readers.h"
#include "lab/lab_media.h"
#include "provisioning/relay_wrapping.h"

namespace {

bool StartsWith(const FixedBuffer& text, const char* head) {
  const int n = static_cast<int>(std::strlen(head));
  return text.Length() >= n && std::memcmp(text.Ptr(), head, n) == 0;
}

// Reads one field after another from a shared position, so the order of the calls must match the
// order of the fields in the message. It keeps a reference to the text, which must outlive the
// reader.
class FieldReader {
 public:
  FieldReader(const FixedBuffer& text, int32_t start) : text_(text), pos_(start) {}
  uint32_t Number() { return static_cast<uint32_t>(NextNumber(text_, pos_, ':', ']')); }
  std::string Token() {
    FixedBuffer out;
    NextTokenCopy(out, text_, pos_, ':', ']');
    return TextOf(out);
  }

 private:
  const FixedBuffer& text_;
  int32_t pos_;
};

struct MessageHead {
  const char* head;
  ClientMessageKind kind;
};

// Heads are compared from the first byte of the body, so "IMAGE:" does not match a "REGIMAGE:"
// message, whatever the order of this table.
constexpr MessageHead kHeads[] = {
    {"GETTICKET:", ClientMessageKind::GetTicket}, {"REGIMAGE:", ClientMessageKind::RegImage},
    {"IMAGE:", ClientMessageKind::Image},         {"ACK:", ClientMessageKind::Ack},
    {"DTMF:", ClientMessageKind::Dtmf},           {"CHANNELTEST:", ClientMessageKind::ChannelTest},
};

// Recognises padding by its own bytes: the first gives the count n and the others must rise from
// it, so 3, 4, 5 is padding of three. Counts outside 1 to 19 are refused, and padding is set only
// on success.
bool PaddingAt(const FixedBuffer& unwrapped, int pos, int& padding) {
  const int n = unwrapped.At(pos);
  if (n <= 0 || n >= 20 || pos + n > unwrapped.Length()) return false;
  for (int j = 0; j < n; ++j) {
    if (unwrapped.At(pos + j) != n + j) return false;
  }
  padding = n;
  return true;
}

// Tells whether a piece could begin at pos: the chunk ends there, a media frame's zero byte is
// there, or the text prefix is.
bool PieceStartsAt(const FixedBuffer& chunk, int pos, const FixedBuffer& prefix) {
  if (pos >= chunk.Length() || chunk.At(pos) == 0) return true;
  return chunk.Mid(pos, prefix.Length()).Compare(prefix) == 0;
}

}  // namespace

std::optional<FixedBuffer> BracketedBody(const FixedBuffer& text) {
  if (text.At(0) != '[' || text.Length() < 2) return std::nullopt;
  const void* close = std::memchr(text.Ptr() + 1, ']', text.Length() - 1);
  if (close == nullptr) return std::nullopt;
  // The end is an offset into the whole text: for "[ACK:1]" it is 6, and the five bytes from
  // offset 1 are "ACK:1".
  const int end = static_cast<int>(static_cast<const char*>(close) - text.Ptr());
  return text.Mid(1, end - 1);
}

ClientMessage ParseClientMessage(const FixedBuffer& body) {
  ClientMessage m;
  int32_t start = 0;
  for (const auto& h : kHeads) {
    if (StartsWith(body, h.head)) {
      m.kind = h.kind;
      start = static_cast<int32_t>(std::strlen(h.head));
      break;
    }
  }
  FieldReader r(body, start);
  switch (m.kind) {
    case ClientMessageKind::Unknown:
      break;
    case ClientMessageKind::GetTicket:
      m.time = r.Number();
      m.operatorCode = r.Number();
      m.valueA = r.Number();
      m.valueB = r.Number();
      m.deviceId = r.Token();
      break;
    // LoggableMessageText finds the password by its place in this order, so a field added or moved
    // before it must be matched there.
    case ClientMessageKind::RegImage:
      m.time = r.Number();
      m.sessionId = r.Number();
      m.userKey = r.Number();
      m.sequence = r.Number();
      m.state = r.Number();
      m.reason = r.Number();
      m.ticketNumber = r.Number();
      m.operatorCode = r.Number();
      m.valueA = r.Number();
      m.valueB = r.Number();
      m.deviceId = r.Token();
      m.userName = r.Token();
      m.password = r.Token();
      m.callerId = r.Token();
      m.sipText = r.Token();
      break;
    case ClientMessageKind::Image:
      m.time = r.Number();
      m.sessionId = r.Number();
      m.userKey = r.Number();
      m.sequence = r.Number();
      m.state = r.Number();
      m.reason = r.Number();
      m.duration = r.Number();
      m.number = r.Token();
      break;
    case ClientMessageKind::Ack:
      m.time = r.Number();
      m.sessionId = r.Number();
      m.userKey = r.Number();
      m.sequence = r.Number();
      break;
    case ClientMessageKind::Dtmf:
      m.time = r.Number();
      m.sessionId = r.Number();
      m.userKey = r.Number();
      m.keyCounter = r.Number();
      m.keyCode = r.Number();
      break;
    case ClientMessageKind::ChannelTest:
      m.time = r.Number();
      m.sessionId = r.Number();
      m.userKey = r.Number();
      m.channelId = r.Number();
      break;
  }
  return m;
}

std::string LoggableMessageText(const FixedBuffer& body) {
  std::string text = TextOf(body);
  if (!StartsWith(body, "REGIMAGE:")) return text;
  // The password is the thirteenth field after the name.
  size_t pos = std::strlen("REGIMAGE:");
  // Each round steps past one colon, so twelve rounds leave pos at the start of the password. A
  // message with fewer colons has no such field and is returned unchanged.
  for (int field = 0; field < 12 && pos != std::string::npos; ++field) {
    pos = text.find(':', pos);
    if (pos != std::string::npos) ++pos;
  }
  if (pos == std::string::npos) return text;
  const size_t end = text.find(':', pos);
  // Without a closing colon everything up to the end of the text is masked.
  text.replace(pos, (end == std::string::npos ? text.size() : end) - pos, "****");
  return text;
}

std::vector<RelayPiece> SplitRelayChunk(const FixedBuffer& chunk, const FixedBuffer& prefix,
                                        const FixedBuffer& key) {
  std::vector<RelayPiece> pieces;
  int pos = 0;
  while (pos < chunk.Length()) {
    if (chunk.At(pos) == 0) {
      int frameLength = 0;
      const FixedBuffer rest = chunk.MidFrom(pos);
      if (ParseClientMediaFrame(rest, frameLength)) {
        pieces.push_back({true, rest.Mid(0, frameLength)});
        pos += frameLength;
      } else {
        ++pos;
      }
      continue;
    }
    // The message's length is unknown until its ']' is found, so everything up to the chunk's end
    // is unwrapped. Offsets in the result count from behind the prefix, which is why the prefix
    // length is added back when pos moves.
    const FixedBuffer unwrapped = UnwrapRelayMessage(chunk.MidFrom(pos), prefix.Length(), key);
    const auto body = BracketedBody(unwrapped);
    if (!body) break;
    pieces.push_back({false, *body});
    int next = body->Length() + 2;
    int padding = 0;
    // Bytes of a following piece, unwrapped along with this message, could look like padding by
    // chance. They are skipped only if a piece could start right behind them. With the body
    // "ACK:1" next is 7, and three bytes of padding make it 10.
    if (PaddingAt(unwrapped, next, padding) &&
        PieceStartsAt(chunk, pos + prefix.Length() + next + padding, prefix)) {
      next += padding;
    }
    pos += prefix.Length() + next;
  }
  return pieces;
}

FixedBuffer FormatTicket(uint32_t serverTime, uint32_t ticketNumber, const std::string& ticket) {
  FixedBuffer out;
  out.AppendFormat("[TICKET:%u:%u:%s]", serverTime, ticketNumber, ticket.c_str());
  return out;
}

FixedBuffer FormatServerImage(const ServerImage& image) {
  FixedBuffer out;
  out.AppendFormat("[IMAGE:%u:%u:%u:%u:%u:%u:%u:%s::]", image.time, image.sessionId, image.userKey,
                   image.sequence, image.state, image.reason, image.duration,
                   image.otherParty.c_str());
  return out;
}

FixedBuffer FormatAck(uint32_t time, uint32_t sessionId, uint32_t userKey, uint32_t sequence) {
  FixedBuffer out;
  out.AppendFormat("[ACK:%u:%u:%u:%u]", time, sessionId, userKey, sequence);
  return out;
}

FixedBuffer FormatChannelOk(uint32_t serverSeconds, uint32_t sessionId, uint32_t userKey,
                            uint32_t channelId) {
  FixedBuffer out;
  out.AppendFormat("[CHANNELOK:%u:%u:%u:%u]", serverSeconds, sessionId, userKey, channelId);
  return out;
}
