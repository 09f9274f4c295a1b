// Lab messages: the bracketed text messages the dialer sends to the soft-switch and the replies
// the soft-switch sends back, as pure parse and format functions (bytes in, values out).
//
// A relay chunk is prefix + scrambled "[...]" (+ padding after ']' for images). The functions
// here unwrap a chunk into the message text between the brackets, read that text into a
// ClientMessage, and build the server's replies as bracketed texts ready to be wrapped.
//
// Threads: every function is pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/fixed_buffer.h"

enum class ClientMessageKind { Unknown, GetTicket, RegImage, Image, Ack, Dtmf, ChannelTest };

// One message from the dialer. Which fields are filled depends on the kind:
//   GetTicket:   time (the dialer's clock), operatorCode, valueA, valueB, deviceId
//   RegImage:    time, sessionId, userKey, sequence, state, reason, ticketNumber, operatorCode,
//                valueA, valueB, deviceId, userName, password, callerId, sipText
//   Image:       time, sessionId, userKey, sequence, state, reason, duration, number
//   Ack:         time, sessionId, userKey, sequence
//   Dtmf:        time, sessionId, userKey, keyCounter, keyCode
//   ChannelTest: time (seconds), sessionId, userKey, channelId
struct ClientMessage {
  ClientMessageKind kind = ClientMessageKind::Unknown;
  uint32_t time = 0;
  uint32_t sessionId = 0;
  uint32_t userKey = 0;
  uint32_t sequence = 0;
  uint32_t state = 0;
  uint32_t reason = 0;
  uint32_t duration = 0;
  uint32_t ticketNumber = 0;
  uint32_t operatorCode = 0;
  uint32_t valueA = 0;
  uint32_t valueB = 0;
  uint32_t keyCounter = 0;
  uint32_t keyCode = 0;
  uint32_t channelId = 0;
  std::string deviceId;
  std::string userName;
  std::string password;
  std::string callerId;
  std::string sipText;
  std::string number;
};

// The bytes between a leading '[' and the first ']' after it; nothing when the text does not
// begin with '[' or has no closing ']'.
std::optional<FixedBuffer> BracketedBody(const FixedBuffer& text);

// Reads the text between the brackets. Fields are read as the dialer reads them: digits only
// in numbers, ':' and ']' end a field, a missing field is 0 or empty.
ClientMessage ParseClientMessage(const FixedBuffer& body);

// The message text with the password of a registration image replaced by "****", for logs.
std::string LoggableMessageText(const FixedBuffer& body);

// One piece of a relay chunk: either a wrapped text message (its body, brackets removed) or
// a media frame (the frame's bytes, starting with its zero byte).
struct RelayPiece {
  bool isMedia = false;
  FixedBuffer bytes;
};

// Cuts a chunk read from a relay channel into its pieces. A datagram carries one piece; a TCP
// read may carry several messages and frames back to back, which are split here: after a text
// message's ']' the image padding (the bytes n, n + 1, ..., 2n - 1) is skipped and the next
// piece begins. A zero byte that opens no valid frame is skipped; text that does not unwrap to
// a bracketed message ends the walk.
std::vector<RelayPiece> SplitRelayChunk(const FixedBuffer& chunk, const FixedBuffer& prefix,
                                        const FixedBuffer& key);

// Server replies, each a complete bracketed text (not yet wrapped).
FixedBuffer FormatTicket(uint32_t serverTime, uint32_t ticketNumber, const std::string& ticket);

struct ServerImage {
  uint32_t time = 0;
  uint32_t sessionId = 0;
  uint32_t userKey = 0;
  uint32_t sequence = 0;
  uint32_t state = 0;
  uint32_t reason = 0;
  uint32_t duration = 0;
  std::string otherParty;  // the first text: the caller's number for an incoming call
};
FixedBuffer FormatServerImage(const ServerImage& image);
FixedBuffer FormatAck(uint32_t time, uint32_t sessionId, uint32_t userKey, uint32_t sequence);
FixedBuffer FormatChannelOk(uint32_t serverSeconds, uint32_t sessionId, uint32_t userKey,
                            uint32_t channelId);
