// The web services of the account: the balance request and reply, and the SMS request.
//
// Pure helpers: they build the addresses (every value in a query percent-encoded) and read
// the replies; the agent posts the requests and hands the reply chunks in.
//
// Threads: any.
#pragma once

#include "fixed_buffer.h"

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
