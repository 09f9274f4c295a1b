#include "provisioning/portal_settings.h"

#include <strings.h>

#include <string_view>

#include "foundation/token_readers.h"
#include "provisioning/relay_wrapping.h"

FixedBuffer PortalSettingsUrl(const FixedBuffer& portalHost, int32_t operatorCode) {
  FixedBuffer url(portalHost);
  url.Append("/ssettings.php?oc=");
  url.AppendNum(static_cast<uint32_t>(operatorCode));
  url.Append("&dialeros=0&model=Tessavin");
  return url;
}

FixedBuffer DescrambledPortalReply(const FixedBuffer& reply, const FixedBuffer& portalKey) {
  const int h = reply.Find("\r\n\r\n") + 4;
  FixedBuffer text = reply.Mid(0, h + 4);
  text.Append(XorScramble(reply.MidFrom(h), portalKey));
  return text;
}

namespace {

// The value of the Content-Length header, -1 when the headers name none.
int64_t ContentLength(std::string_view headers) {
  constexpr std::string_view kName = "content-length:";
  for (size_t line = 0; line < headers.size();) {
    size_t end = headers.find("\r\n", line);
    if (end == std::string_view::npos) end = headers.size();
    const std::string_view field = headers.substr(line, end - line);
    // Header names are matched without regard to case, and only at the start of a line.
    if (field.size() >= kName.size() &&
        strncasecmp(field.data(), kName.data(), kName.size()) == 0) {
      int64_t value = 0;
      bool digits = false;
      for (char c : field.substr(kName.size())) {
        if (c == ' ' || c == '\t') {
          if (digits) break;
          continue;
        }
        // The bound is tested before the multiplication, so a long run of digits cannot overflow
        // the 64-bit value. A character other than a digit, space or tab makes the length count as
        // not given.
        if (c < '0' || c > '9' || value > (int64_t{1} << 40)) return -1;
        value = value * 10 + (c - '0');
        digits = true;
      }
      return digits ? value : -1;
    }
    line = end + 2;
  }
  return -1;
}

FixedBuffer Text(const FixedBuffer& source, const char* name) {
  FixedBuffer out;
  TagText(out, source, name);
  return out;
}

// The ':'-separated numbers of a tag's value, read from its start.
template <size_t N>
std::array<int32_t, N> Numbers(const FixedBuffer& source, const char* name) {
  const FixedBuffer value = Text(source, name);
  std::array<int32_t, N> numbers{};
  int32_t pos = 0;
  // The numbers are taken in order along one pos, so a UDPPORT of "6000:6001" gives udpPort 6000
  // and testPort 6001.
  for (auto& n : numbers) n = NextNumber(value, pos, ':', '\0');
  return numbers;
}

}  // namespace

PortalSettings ReadPortalSettings(const FixedBuffer& reply, const FixedBuffer& portalKey) {
  PortalSettings s;
  if (reply.IsEmpty()) return s;
  const FixedBuffer text = DescrambledPortalReply(reply, portalKey);

  const FixedBuffer status = Text(text, "STATUS");
  // Without a STATUS the verdict stays Unusable and the fields keep their defaults.
  if (status.IsEmpty()) return s;
  // A leading '0' means refused, and the operator's text starts at the third character: "0:No
  // credit" gives "No credit". A bare "0" leaves the verdict Unusable.
  if (status.At(0) == '0') {
    if (status.Length() < 2) return s;
    s.verdict = PortalVerdict::Refused;
    s.customMessage = status.MidFrom(2);
    return s;
  }
  s.verdict = PortalVerdict::Accepted;

  s.tryTcpFirst = TagNumber(text, "TRYTCP") == 1;
  s.tcpPort = TagNumber(text, "TCPPORT");
  const auto udp = Numbers<2>(text, "UDPPORT");
  s.udpPort = udp[0];
  s.testPort = udp[1];
  s.prefixLength = TagNumber(text, "VPN_PRE");
  s.relayKey = Text(text, "VPN_SEC");
  s.relayHosts = {Text(text, "VPN1"), Text(text, "VPN2"), Text(text, "VPN3")};
  const int32_t sends = Numbers<1>(text, "VPNTIMEOUT")[0];
  // Kept between 2 and 5: a value of 1 becomes 2, and 9 becomes 5.
  s.sendsPerChannel = sends < 2 ? 2 : (sends > 5 ? 5 : sends);
  s.sipText = Text(text, "SIP");
  s.sipUser = Text(text, "SIPUSER");
  s.sipPassword = Text(text, "SIPPWD");
  s.ivrNumber = Text(text, "IVR");
  s.bundleSize = TagNumber(text, "RTPBUNDLE");
  s.paddingModulus = TagNumber(text, "RTPPADDING");
  const auto ping = static_cast<uint32_t>(TagNumber(text, "PINGTIME"));
  s.keepAlivePeriod = ping < 15 ? 15 : ping;
  // Kept apart because a keepAlivePeriod of 15 does not show whether the operator named a period.
  s.hasPingTime = FindTag(text, "PINGTIME") >= 0;
  s.balancePrefix = Text(text, "BALANCEPRE");
  s.balanceSuffix = Text(text, "BALANCEPOST");
  s.balanceUrl = Text(text, "BALANCEURL");
  s.useUserAsPhone = TagNumber(text, "USERPHONE") != 0;
  const int32_t pin = TagNumber(text, "PINTYPE");
  // A value outside 0 to 2 falls back to 0 rather than to the nearest bound, so 3 gives 0.
  s.pinType = (pin < 0 || pin > 2) ? 0 : pin;
  s.dialerName = Text(text, "DIALERNAME");
  s.footerText = Text(text, "FOOTER");
  return s;
}

bool PortalReplyComplete(const FixedBuffer& firstBytes, int64_t length, bool closedInOrder) {
  const int separator = firstBytes.Find("\r\n\r\n");
  if (separator < 0) return false;
  const int bodyStart = separator + 4;
  const int64_t declared =
      ContentLength(firstBytes.View().substr(0, static_cast<size_t>(separator)));
  if (declared >= 0) return length - bodyStart >= declared;
  return closedInOrder;
}
