#include "foundation/url.h"

#include <strings.h>
#include <algorithm>
#include <cctype>

uint32_t ParseDottedAddress(const std::string& host) {
  uint32_t value = 0;
  uint32_t part = 0;
  int parts = 1;
  for (char c : host) {
    if (c == '.') {
      value = value * 256u + part;
      part = 0;
      ++parts;
    } else {
      part = part * 10u + static_cast<uint32_t>(c - '0');
    }
  }
  value = value * 256u + part;
  return parts == 4 ? value : 0;
}

namespace {
constexpr int32_t kLastPort = 65535;
bool IsDotted(const std::string& host) {
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}
}  // namespace

ParsedUrl ParseUrlWithoutLookup(const FixedBuffer& url) {
  ParsedUrl result;
  std::string text(url.Ptr(), url.Length() < kMaxUrlLength ? url.Length() : kMaxUrlLength);
  if (text.size() < 2) return result;
  if (text.size() > 6 && strncasecmp(text.c_str(), "http://", 7) == 0) text.erase(0, 7);

  const size_t hostEnd = text.find_first_of(":/");
  result.host = text.substr(0, hostEnd);
  const size_t slash = text.find('/');
  if (slash != std::string::npos) result.path = text.substr(slash + 1, 254);

  const size_t colon = text.find(':');
  // A colon after the first slash belongs to the path: "host/a:81" keeps port 80.
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
    bool outOfRange = false;
    for (size_t i = colon + 1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
         ++i) {
      result.port = result.port * 10 + (text[i] - '0');
      // Checking after each digit keeps the number at 655359 or less, so a long run of digits
      // cannot overflow.
      if (result.port > kLastPort) {
        outOfRange = true;
        result.port = 0;
        break;
      }
    }
    // A number past the last port names no port at all: 0, never the default. A connection
    // to port 0 is not attempted.
    if (!outOfRange && result.port == 0) result.port = 80;
  } else {
    result.port = 80;
  }

  // A numeric host without four parts, such as "1.2.3", keeps address 0 and is not looked up
  // either.
  if (IsDotted(result.host)) result.address = ParseDottedAddress(result.host);
  return result;
}

bool NeedsLookup(const ParsedUrl& parsed) {
  return !parsed.host.empty() && !IsDotted(parsed.host);
}

ParsedUrl ParseUrl(const FixedBuffer& url, const HostResolver& resolver) {
  ParsedUrl result = ParseUrlWithoutLookup(url);
  // An address too short to hold a host is not looked up.
  if (url.Length() >= 2 && !IsDotted(result.host)) {
    result.address = resolver.ResolveIpv4(result.host);
  }
  return result;
}

bool HasControlCharacter(const FixedBuffer& url) {
  for (int i = 0; i < url.Length(); ++i) {
    if (url.At(i) < 0x20 || url.At(i) == 0x7F) return true;
  }
  return false;
}
