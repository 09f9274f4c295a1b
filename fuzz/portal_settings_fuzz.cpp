// The portal's settings reply, which comes from the network: any reply reads into settings
// whose numbers stay in their ranges, and a scrambled body descrambles to what was sent.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "provisioning/portal_settings.h"
#include "provisioning/relay_wrapping.h"

namespace {

void CheckSettings(const FixedBuffer& reply, const FixedBuffer& key) {
  const PortalSettings s = ReadPortalSettings(reply, key);
  FUZZ_CHECK(s.verdict == PortalVerdict::Unusable || s.verdict == PortalVerdict::Refused ||
             s.verdict == PortalVerdict::Accepted);
  FUZZ_CHECK(s.sendsPerChannel >= 2 && s.sendsPerChannel <= 5);
  FUZZ_CHECK(s.keepAlivePeriod >= 15);
  FUZZ_CHECK(s.pinType >= 0 && s.pinType <= 2);
  // Every text is cut out of the descrambled reply, which is at most 4 bytes longer.
  const int limit = reply.Length() + 4;
  for (const FixedBuffer* text :
       {&s.customMessage, &s.relayKey, &s.relayHosts[0], &s.relayHosts[1], &s.relayHosts[2],
        &s.sipText, &s.sipUser, &s.sipPassword, &s.ivrNumber, &s.balancePrefix, &s.balanceSuffix,
        &s.balanceUrl, &s.dialerName, &s.footerText}) {
    FUZZ_CHECK(text->Length() <= limit);
    FUZZ_CHECK(text->View().find('<') == std::string_view::npos);
  }
  if (s.verdict != PortalVerdict::Refused) FUZZ_CHECK(s.customMessage.IsEmpty());
}

void CheckDescrambled(const FixedBuffer& reply, const FixedBuffer& key) {
  const FixedBuffer text = DescrambledPortalReply(reply, key);
  FUZZ_CHECK(text.Length() <= reply.Length() + 4);
  FUZZ_CHECK(text.Ptr()[text.Length()] == 0);
}

// A body without zero bytes, scrambled as the portal sends it, is found again after the header
// and the four bytes of it that the text repeats unchanged.
void CheckRoundTrip(const std::string& header, const std::string& body, const FixedBuffer& key) {
  const std::string head = header + "\r\n\r\n";
  const FixedBuffer scrambled = XorScramble(Buffer(body), key);
  FixedBuffer reply = Buffer(head);
  reply.Append(scrambled);
  const FixedBuffer text = DescrambledPortalReply(reply, key);
  const std::string_view repeated = scrambled.View().substr(0, 4);
  FUZZ_CHECK(text.View().substr(0, head.size()) == head);
  FUZZ_CHECK(text.View().substr(head.size(), repeated.size()) == repeated);
  FUZZ_CHECK(text.View().substr(head.size() + repeated.size()) == body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const bool defaultKey = in.Flag();
  const FixedBuffer key = defaultKey ? FixedBuffer(kDefaultPortalKey) : Buffer(in.Piece(8));
  const std::string_view rest = in.Rest();

  CheckSettings(Buffer(rest), key);
  CheckDescrambled(Buffer(rest), key);
  // The header may not hold the empty line that ends it.
  const size_t split = rest.size() / 4;
  const std::string header = Without(rest.substr(0, split), "\r\n", ' ');
  const std::string body = Without(rest.substr(split), std::string_view("\0", 1), ' ');
  CheckRoundTrip(header, body, key);
  return 0;
}
