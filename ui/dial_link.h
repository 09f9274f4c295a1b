// The number a tel: or callto: link carries, as the number box takes it.
//
// DialLinkNumber is pure: the scheme ("tel:", "callto:", "callto://", any case) and anything
// from the first ';' or '?' (a tel: URI's parameters) are dropped, percent escapes decoded, and
// of what remains only digits, '*', '#' and a '+' before them all are kept:
//   "tel:+1 555-1234" -> "+15551234"     "callto://0044%20(20)%207946" -> "0044207946"
// IsDialLink tells an argument that is such a link from anything else on a command line.
#pragma once

#include <string>
#include <string_view>

bool IsDialLink(std::string_view argument);
std::string DialLinkNumber(std::string_view link);
