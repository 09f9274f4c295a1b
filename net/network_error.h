// The texts the user reads when the poller's readiness wait fails.
//
// Errors are reported under the dialer's numeric network error codes (10004 interrupted,
// 10035 would block, …); NetworkErrorCode maps a Linux errno value onto them and
// NetworkErrorText gives the message for a code.
//
// Pure functions; any thread.
#pragma once

#include <string>

// The network error code for an errno value; 0 when the value has none.
int NetworkErrorCode(int errnoValue);
// "Network Error: …" for a code; "Network Error: Unknown" for a code without a text.
std::string NetworkErrorText(int code);
