// The lab's web services reading request targets, which arrive from the network: any target
// decodes and masks without fault, and a request the dialer builds — every value
// percent-encoded — reads back as the values it was built from.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lab/web_services.h"
#include "provisioning/account_services.h"

namespace {

// The name comes from the input too, so it may be empty or hold characters that have a meaning in
// a query.
void CheckArbitrary(std::string_view target, const std::string& name) {
  FUZZ_CHECK(PercentDecode(target).size() <= target.size());
  FUZZ_CHECK(target.starts_with(TargetPath(target)));
  FUZZ_CHECK(TargetPath(target).find('?') == std::string_view::npos);
  if (const std::optional<std::string> value = QueryValue(target, name)) {
    FUZZ_CHECK(value->size() <= target.size());
    // Masking must hide the very value a later lookup finds. An empty value is left out, so
    // nothing is asserted about how it is masked.
    if (!value->empty()) FUZZ_CHECK(QueryValue(MaskQueryValue(target, name), name) == "****");
  } else {
    FUZZ_CHECK(MaskQueryValue(target, name) == target);
  }
  // The results of this call, the next one and CheckSmsRequest are dropped: they run only to show
  // that they return on any target.
  PortalRequestOperatorCode(target);
  // The first half of the target serves as the pattern, so the two agree at the start and matching
  // gets past the first bytes: a 10-byte target is matched against its first 5.
  MatchBalanceTarget(target.substr(0, target.size() / 2), target);
  if (const std::optional<SmsRequest> request = ParseSmsRequest(target)) {
    CheckSmsRequest(*request, "user", "secret");
    for (const std::string& recipient : SplitRecipients(request->to)) {
      FUZZ_CHECK(!recipient.empty() && recipient.find(',') == std::string::npos);
    }
  }
}

void CheckBuilt(FuzzInput& in) {
  std::string values[5];
  for (auto& value : values) value = std::string(in.Piece(40));
  auto buffer = [](const std::string& s) { return Buffer(s); };
  const FixedBuffer url = SmsRequestUrl(FixedBuffer(""), buffer(values[0]), buffer(values[1]),
                                        buffer(values[2]), buffer(values[3]), buffer(values[4]));
  const std::optional<SmsRequest> request = ParseSmsRequest(url.View());
  FUZZ_CHECK(request.has_value());
  FUZZ_CHECK(request->user == values[0] && request->password == values[1]);
  FUZZ_CHECK(request->from == values[2] && request->to == values[3]);
  FUZZ_CHECK(request->message == values[4]);

  // CompleteBalanceUrl rewrites this buffer in place, so the match below needs the pattern spelled
  // out again.
  FixedBuffer balanceUrl("/balance?user=REPLACE&format=text");
  CompleteBalanceUrl(balanceUrl, buffer(values[0]));
  FUZZ_CHECK(MatchBalanceTarget("/balance?user=REPLACE&format=text", balanceUrl.View()) ==
             values[0]);

  const FixedBuffer code = PercentEncode(buffer(values[2]));
  const std::string portal = "/ssettings.php?oc=" + std::string(code.View()) + "&dialeros=0";
  const std::optional<uint32_t> operatorCode = PortalRequestOperatorCode(portal);
  const bool digits =
      !values[2].empty() && values[2].find_first_not_of("0123456789") == std::string::npos;
  // Leading zeros do not count towards the size: "00042" becomes "42". For "000" the search finds
  // nothing, and min turns that into the length, so substr gives an empty text instead of
  // throwing.
  const std::string significant =
      digits ? values[2].substr(std::min(values[2].find_first_not_of('0'), values[2].size()))
             : std::string();
  // Texts of equal length compare as their numbers do, so ten digits need no conversion that could
  // overflow: "4294967295" fits in 32 bits, "4294967296" does not.
  const bool fits = digits && (significant.size() < 10 ||
                               (significant.size() == 10 && significant <= "4294967295"));
  FUZZ_CHECK(operatorCode.has_value() == fits);
  // An empty text here means all zeros, and stoul would throw on it.
  if (fits) FUZZ_CHECK(*operatorCode == (significant.empty() ? 0 : std::stoul(significant)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string name(in.Piece(8));
  CheckArbitrary(in.Rest(), name);
  // A second reader starts again at the first byte, because Rest() has already handed out
  // everything left in the first.
  FuzzInput built(data, size);
  CheckBuilt(built);
  return 0;
}
