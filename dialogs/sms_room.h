// How much more an SMS may hold before its request no longer fits.
//
// An SMS travels as one web address (SmsRequestUrl: the service host, the path and the five
// percent-encoded values) of at most kSmsRequestLimit bytes, the longest address the dialer's
// HTTP GET takes whole. SmsRoomLeft measures the address that these recipients and this message
// would make: a letter or digit takes one byte of it, a space or any other sign three, a byte
// outside ASCII three, so a character outside ASCII costs three times its UTF-8 length: six for
// an accented, Greek, Cyrillic, Arabic or Hebrew letter, nine for a Chinese, Japanese or Korean
// character, twelve for an emoji. The SMS dialog shows the result as it changes and refuses to send
// a negative one, so nothing cut ever leaves the dialer.
//
// SmsCharactersOver counts an SMS that does not fit in the characters typed: how many of the
// message's last characters must go for it to fit, each at what it costs once encoded, so one
// space or accented letter too many is one character too many.
//
// The agent refuses an SMS over the same limit before anything is sent.
//
// Threads: pure, any thread.
#pragma once

#include <string>
#include <string_view>

// The settings of the SMS web service that go into every request.
struct SmsServiceAccount {
  std::string host;
  std::string user;
  std::string password;
  std::string sender;
};

// How many more letters or digits the message may take: 0 when the request is exactly full,
// negative by the bytes it is over.
int SmsRoomLeft(const SmsServiceAccount& service, std::string_view recipients,
                std::string_view message);
// 0 when the SMS fits; otherwise how many characters (UTF-8 sequences) at the end of the message
// take at least the bytes it is over, or the message's length when even an empty one is over.
int SmsCharactersOver(const SmsServiceAccount& service, std::string_view recipients,
                      std::string_view message);
