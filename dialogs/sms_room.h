// How much more an SMS may hold before its request no longer fits.
//
// An SMS travels as one web address (SmsRequestUrl: the service host, the path and the five
// percent-encoded values), and the dialer's HTTP GET takes an address of at most kMaxUrlLength
// bytes. SmsRoomLeft measures the address that these recipients and this message would make:
// a letter or digit takes one byte of it, a space or any other sign three, a byte outside
// ASCII three. The SMS dialog shows the result as it changes and refuses to send a negative
// one, so nothing cut ever leaves the dialer.
//
// This is the one place the dialogs learn the request limit; when the account services state
// the limit themselves, SmsRoomLeft is to ask them.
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
