// The bracketed text messages between the dialer and the soft-switch.
//
// Formatters build the client's messages with their exact formats; the reader takes apart the
// image and acknowledgement the soft-switch sends. All pure: values in, bytes out.
//
//   client → soft-switch:  [GETTICKET:…] [REGIMAGE:…] [IMAGE:…] [ACK:…] [DTMF:…] [CHANNELTEST:…]
//   soft-switch → client:  TICKET:…  IMAGE:…  ACK:…  CHANNELOK:…   (the text between [ and ])
//
// Threads: any.
#pragma once

#include <cstdint>

#include "foundation/fixed_buffer.h"

struct RegistrationFields {
  uint32_t clockMs = 0;
  uint32_t sessionId = 0;
  uint32_t userKey = 0;
  uint32_t sequence = 0;
  uint32_t ticketNumber = 0;
  uint32_t operatorCode = 0;
  uint32_t valueA = 0;
  uint32_t valueB = 0;
  FixedBuffer deviceId, userName, callerId, sipText;
  FixedBuffer password = FixedBuffer::Secret();
};

struct ImageFields {
  uint32_t clockMs = 0;
  uint32_t sessionId = 0;
  uint32_t userKey = 0;
  uint32_t sequence = 0;
  uint32_t state = 0;
  uint32_t reason = 0;
  uint32_t duration = 0;
  FixedBuffer number;
};

void FormatTicketRequest(FixedBuffer& out, int32_t clockMs, int32_t operatorCode,
                         const FixedBuffer& deviceId);
void FormatRegistrationImage(FixedBuffer& out, const RegistrationFields& f);
void FormatImage(FixedBuffer& out, const ImageFields& f);
void FormatAck(FixedBuffer& out, uint32_t clockMs, uint32_t sessionId, uint32_t userKey,
               uint32_t sequence);
void FormatKey(FixedBuffer& out, uint32_t clockMs, uint32_t sessionId, uint32_t userKey,
               uint32_t keyCounter, uint8_t key);
void FormatChannelTest(FixedBuffer& out, uint32_t clockSeconds, uint32_t sessionId,
                       uint32_t userKey, int32_t channelId);

// The padding after an image: n = (clockMs + 255) mod 20 bytes, valued n, n + 1, …, 2n − 1.
void AppendImagePadding(FixedBuffer& out, uint32_t clockMs);

// An image or acknowledgement as the soft-switch sends it (without the brackets).
struct ServerImage {
  bool isAck = false;
  uint32_t time = 0;
  uint32_t sessionId = 0;
  uint32_t userKey = 0;
  uint32_t sequence = 0;
  int32_t state = 0;
  int32_t reason = 0;
  FixedBuffer firstText;  // the other party's number, where the soft-switch names one
};
ServerImage ReadServerImage(const FixedBuffer& message);

// The ticket: server time, ticket number and ticket text, read from after "TICKET:".
struct ServerTicket {
  uint32_t time = 0;
  uint32_t ticketNumber = 0;
  FixedBuffer ticket;
};
ServerTicket ReadServerTicket(const FixedBuffer& message);

// The fourth number after "CHANNELOK:": the id of the confirmed test channel.
int32_t ReadConfirmedChannel(const FixedBuffer& message);

// The bracketed message at the start of an unwrapped chunk: the bytes between a leading '['
// and the first ']'. False when the chunk does not start with '[' or has no ']'.
bool ExtractBracketedMessage(const FixedBuffer& text, FixedBuffer& message);
