// ParseUrl: takes a web address apart into IPv4 address, port, host and path.
//
// Pure but for the host-name lookup, which goes through the HostResolver handed in, so the
// parser itself never touches the network. A dotted address is read without the resolver.
//
// Threads: any; the resolver decides what a lookup blocks.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/fixed_buffer.h"

class HostResolver {
 public:
  virtual ~HostResolver() = default;
  // The first IPv4 address of host in host byte order, 0 when it does not resolve.
  virtual uint32_t ResolveIpv4(const std::string& host) const = 0;
};

struct ParsedUrl {
  uint32_t address = 0;  // host byte order; 0 when the host does not resolve
  int32_t port = 0;      // 80 unless the address names one; 0 when it names one past 65535
  std::string host;      // as written, at most 255 characters
  std::string path;      // everything after the first '/', at most 254 characters
};

inline constexpr int kMaxUrlLength = 255;

ParsedUrl ParseUrl(const FixedBuffer& url, const HostResolver& resolver);
// The same without the lookup: address is set for a dotted host only, so a caller can look the
// host up elsewhere (NeedsLookup tells when) and fill address in itself.
ParsedUrl ParseUrlWithoutLookup(const FixedBuffer& url);
// True when the host of parsed is a name that only a resolver can turn into an address.
bool NeedsLookup(const ParsedUrl& parsed);

// True when url holds a control character (a byte below 0x20, or 0x7F): written into a
// request line as it is, a CR or LF there would add lines of its own to the request.
bool HasControlCharacter(const FixedBuffer& url);

// Dotted decimal with exactly four parts; 0 otherwise.
uint32_t ParseDottedAddress(const std::string& host);
