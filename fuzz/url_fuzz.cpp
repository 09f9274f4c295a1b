// ParseUrl over arbitrary addresses, with a resolver that only computes: the parts it returns
// stay within their documented bounds, a dotted host is read without the resolver, and an
// address assembled from known parts is taken apart into exactly those parts.
#include <cstdint>
#include <string>

#include "foundation/url.h"
#include "fuzz/fuzz_support.h"

namespace {

// Answers every name with a number derived from it, and counts how often it is asked.
class ComputingResolver : public HostResolver {
 public:
  uint32_t ResolveIpv4(const std::string& host) const override {
    ++lookups;
    uint32_t value = 2166136261u;
    for (unsigned char c : host) value = (value ^ c) * 16777619u;
    return value;
  }
  mutable int lookups = 0;
};

bool IsDotted(const std::string& host) {
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

void CheckArbitrary(const FixedBuffer& url) {
  const ComputingResolver resolver;
  const ParsedUrl parsed = ParseUrl(url, resolver);
  FUZZ_CHECK(parsed.host.size() <= static_cast<size_t>(kMaxUrlLength));
  FUZZ_CHECK(parsed.path.size() <= 254);
  FUZZ_CHECK(parsed.host.find_first_of(":/") == std::string::npos);
  if (url.Length() < 2) {
    FUZZ_CHECK(parsed.host.empty() && parsed.address == 0 && resolver.lookups == 0);
    return;
  }
  // 0 only for a port past 65535, which names no port at all.
  FUZZ_CHECK(parsed.port >= 0 && parsed.port <= 65535);
  if (IsDotted(parsed.host)) {
    FUZZ_CHECK(resolver.lookups == 0);
    FUZZ_CHECK(parsed.address == ParseDottedAddress(parsed.host));
  } else {
    FUZZ_CHECK(resolver.lookups == 1);
    FUZZ_CHECK(parsed.address == resolver.ResolveIpv4(parsed.host));
  }
}

// "http://" + host + ":" + port + "/" + path, each part drawn from the input.
void CheckAssembled(FuzzInput& in) {
  std::string host = Without(in.Piece(40), ":/", 'h');
  if (host.empty()) host = "h";
  const int port = 1 + static_cast<int>(in.Below(65535));
  const std::string path(in.Piece(100));
  const bool withScheme = in.Flag();
  const bool withPort = in.Flag();

  std::string text = withScheme ? "http://" : "";
  text += host;
  if (withPort) text += ":" + std::to_string(port);
  text += "/" + path;
  const ComputingResolver resolver;
  const ParsedUrl parsed = ParseUrl(Buffer(text), resolver);
  FUZZ_CHECK(parsed.host == host);
  FUZZ_CHECK(parsed.port == (withPort ? port : 80));
  FUZZ_CHECK(parsed.path == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckArbitrary(FixedBuffer(data, static_cast<int>(size)));
  FuzzInput in(data, size);
  CheckAssembled(in);
  return 0;
}
