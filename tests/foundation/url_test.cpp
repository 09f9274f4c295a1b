#include "foundation/url.h"

#include <gtest/gtest.h>

namespace {

class TableResolver : public HostResolver {
 public:
  uint32_t ResolveIpv4(const std::string& host) const override {
    ++calls;
    // Zero stands for a host that cannot be resolved.
    return host == "h" ? 0x7F000001u : 0;
  }
  mutable int calls = 0;
};

TEST(ParseUrl, Table) {
  struct Case {
    const char* url;
    uint32_t address;
    int32_t port;
    const char* host;
    const char* path;
  };
  const Case cases[] = {
      {"HTTP://h:8080/a/b?c=1", 0x7F000001u, 8080, "h", "a/b?c=1"},
      {"h/x", 0x7F000001u, 80, "h", "x"},
      {"10.0.0.1", 0x0A000001u, 80, "10.0.0.1", ""},
      {"10.0.1", 0, 80, "10.0.1", ""},
      {"1.2.3.4.5", 0, 80, "1.2.3.4.5", ""},
      {"h:abc/x", 0x7F000001u, 80, "h", "x"},
      {"http://10.1.2.3:5060/p", 0x0A010203u, 5060, "10.1.2.3", "p"},
      {"h", 0, 0, "", ""},
      {"unknown.example/x", 0, 80, "unknown.example", "x"},
      {"h:655355555555/p", 0x7F000001u, 0, "h", "p"},
      {"h:65536/p", 0x7F000001u, 0, "h", "p"},
      {"h:65535/p", 0x7F000001u, 65535, "h", "p"},
      {"h:65535/p", 0x7F000001u, 65535, "h", "p"},
  };
  for (const auto& c : cases) {
    TableResolver resolver;
    const ParsedUrl r = ParseUrl(FixedBuffer(c.url), resolver);
    EXPECT_EQ(r.address, c.address) << c.url;
    EXPECT_EQ(r.port, c.port) << c.url;
    EXPECT_EQ(r.host, c.host) << c.url;
    EXPECT_EQ(r.path, c.path) << c.url;
  }
}

TEST(ParseUrl, DottedAddressNeedsNoResolver) {
  TableResolver resolver;
  ParseUrl(FixedBuffer("10.0.0.1"), resolver);
  EXPECT_EQ(resolver.calls, 0);
}

TEST(ParseUrl, LongUrlIsCutTo255Characters) {
  TableResolver resolver;
  const std::string url = "h/" + std::string(400, 'p');
  const ParsedUrl r = ParseUrl(FixedBuffer(url.c_str()), resolver);
  // The cut applies to the whole address: 255 less the two characters of "h/" leaves 253.
  EXPECT_EQ(r.path.size(), 253u);
}

}  // namespace
