// The number a tel: or callto: link carries, as the number box takes it.
//
// DialLinkNumber is pure: the scheme ("tel:", "callto:", "callto://", any case) and anything
// from the first ';' or '?' (a tel: URI's parameters) are dropped, percent escapes decoded, and
// of what remains only digits, '*', '#' and a '+' before them all are kept:
//   "tel:+1 555-1234" -> "+15551234"     "callto://0044%20(20)%207946" -> "0044207946"
// IsDialLink tells an argument that is such a link from anything else on a command line.
//
// The number box and the call log's record hold kLongestDialLinkNumber characters. A link
// whose number is longer is refused whole, never cut (a cut number is somebody else's):
// DialLinkNumber gives "" for it and DialLinkProblem the message to show. So is a link holding
// a control character (a byte below 0x20 or 0x7F, as given or percent-escaped): what is left
// once it is dropped is not the number that was meant ("tel:\x1b[2J+9000" is not 29000).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/record_formats.h"

inline constexpr size_t kLongestDialLinkNumber = kCallLogFieldSize - 1;

bool IsDialLink(std::string_view argument);
std::string DialLinkNumber(std::string_view link);
// Why the link's number cannot be taken; "" when it can (or when it carries none).
std::string DialLinkProblem(std::string_view link);
