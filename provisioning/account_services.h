// The web services of the account: the balance request and reply, and the SMS request.
//
// Pure helpers: they build the addresses (every value in a query percent-encoded) and read
// the replies; the agent posts the requests and hands the reply chunks in.
//
// Threads: any.
#pragma once

#include "foundation/fixed_buffer.h"
#include "foundation/url.h"

// Every byte but letters, digits and '-', '.', '_', '~' as '%' and two upper-case hex digits.
FixedBuffer PercentEncode(const FixedBuffer& value);

// Replaces the first "REPLACE" at an index above 0 by the percent-encoded user name.
void CompleteBalanceUrl(FixedBuffer& balanceUrl, const FixedBuffer& userName);

// The balance line cut out of one reply chunk: label + " : " + the text between the markers
// (or after the header's empty line); empty when nothing lies between them.
FixedBuffer CutBalance(const FixedBuffer& chunk, const FixedBuffer& prefix,
                       const FixedBuffer& suffix, const FixedBuffer& label);

FixedBuffer SmsRequestUrl(const FixedBuffer& host, const FixedBuffer& user,
                          const FixedBuffer& password, const FixedBuffer& sender,
                          const FixedBuffer& recipients, const FixedBuffer& text);

// True when the chunk carries the web service's success marker.
bool IsSmsAccepted(const FixedBuffer& chunk);

// An SMS request goes out whole or not at all: the poller's HTTP GET reads no more of a web
// address than this (url.h), so a longer one would send a cut text or cut recipients.
inline constexpr int kSmsRequestLimit = kMaxUrlLength;

// The caption of the message that tells why an SMS was not sent.
inline constexpr char kSmsFailureCaption[] = "SMS";

// Why this SMS cannot be sent, as the user reads it: no service host, a host with a control
// character (which would change the request's lines), or a request past kSmsRequestLimit (the
// text names how long the text may be). Empty when it can be sent.
FixedBuffer SmsRequestProblem(const FixedBuffer& host, const FixedBuffer& user,
                              const FixedBuffer& password, const FixedBuffer& sender,
                              const FixedBuffer& recipients, const FixedBuffer& text);

// What the web service's reply (the bytes received so far; replyEnded once the service closed
// the connection after it) says about the SMS: nothing yet, sent, or refused; a refusal's
// failure text names the service's error code, read as far as the next tag or the reply's end,
// so no closing tag is needed after it.
enum class SmsReplyVerdict { kUndecided, kAccepted, kRefused };
SmsReplyVerdict ReadSmsReply(const FixedBuffer& reply, bool replyEnded, FixedBuffer& failureText);

// The failure text for a request whose connection closed before a verdict arrived.
FixedBuffer SmsNoAnswerText(const FixedBuffer& replySoFar);
