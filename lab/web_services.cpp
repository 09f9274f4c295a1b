#include "lab/web_services.h"

#include <charconv>

namespace {

// Returns -1 for a character that is not a hexadecimal digit, so PercentDecode can test both
// digits before combining them.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Calls visit(name, rawValue, valueOffset) for each pair of the query until it returns true.
template <typename Visit>
void ForEachQueryPair(std::string_view target, Visit visit) {
  const size_t q = target.find('?');
  if (q == std::string_view::npos) return;
  size_t pos = q + 1;
  // The bound is inclusive: after a trailing '&', pos equals the size and one last empty pair is
  // visited. substr accepts that position, and the next step goes past the end and stops the loop.
  while (pos <= target.size()) {
    size_t end = target.find('&', pos);
    if (end == std::string_view::npos) end = target.size();
    const std::string_view pair = target.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    // The offset counts from the start of the target, which lets MaskQueryValue edit in place. In
    // "/p?a=1&b" the value of a is at 5; b has no '=', so its value is empty and its offset is the
    // pair's end, 8.
    const size_t valueOffset = eq == std::string_view::npos ? end : pos + eq + 1;
    if (visit(name, target.substr(valueOffset, end - valueOffset), valueOffset)) return;
    pos = end + 1;
  }
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' too near the end, or without two digits after it, falls through and is copied as it
    // stands. "%41%4" becomes "A%4".
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string_view TargetPath(std::string_view target) {
  return target.substr(0, target.find('?'));
}

// Names are compared in their raw form; only the value is decoded. A name present without a value
// gives an empty string, which differs from nothing.
std::optional<std::string> QueryValue(std::string_view target, std::string_view name) {
  std::optional<std::string> found;
  ForEachQueryPair(target, [&](std::string_view n, std::string_view value, size_t) {
    if (n != name) return false;
    found = PercentDecode(value);
    return true;
  });
  return found;
}

std::string MaskQueryValue(std::string_view target, std::string_view name) {
  std::string out(target);
  size_t offset = 0;
  size_t length = 0;
  bool found = false;
  ForEachQueryPair(target, [&](std::string_view n, std::string_view value, size_t valueOffset) {
    if (n != name) return false;
    offset = valueOffset;
    length = value.size();
    found = true;
    return true;
  });
  // The length is that of the raw, still encoded value, since out is a copy of the undecoded
  // target. Without a match the target comes back unchanged.
  if (found) out.replace(offset, length, "****");
  return out;
}

std::optional<uint32_t> PortalRequestOperatorCode(std::string_view target) {
  if (TargetPath(target) != "/ssettings.php") return std::nullopt;
  const auto code = QueryValue(target, "oc");
  if (!code || code->empty()) return std::nullopt;
  uint32_t value = 0;
  const auto result = std::from_chars(code->data(), code->data() + code->size(), value);
  // The whole value must be a decimal number that fits 32 bits: "12x" stops early at the x, and
  // 4294967296 is out of range, so both give nothing.
  if (result.ec != std::errc() || result.ptr != code->data() + code->size()) return std::nullopt;
  return value;
}

std::optional<std::string> MatchBalanceTarget(std::string_view pathTemplate,
                                              std::string_view target) {
  const size_t marker = pathTemplate.find("REPLACE");
  // A template without the marker names no user, so an exact match returns an empty name rather
  // than nothing.
  if (marker == std::string_view::npos) {
    if (target == pathTemplate) return std::string();
    return std::nullopt;
  }
  const std::string_view head = pathTemplate.substr(0, marker);
  const std::string_view tail = pathTemplate.substr(marker + 7);
  // The size test comes first so that head and tail cannot overlap in a short target. With the
  // template "/b/REPLACE/x", the target "/b/al%20b/x" leaves "al%20b", decoded to "al b".
  if (target.size() < head.size() + tail.size() || target.substr(0, head.size()) != head ||
      target.substr(target.size() - tail.size()) != tail) {
    return std::nullopt;
  }
  return PercentDecode(target.substr(head.size(), target.size() - head.size() - tail.size()));
}

std::string BalanceReplyBody(const std::string& prefix, const std::string& amount,
                             const std::string& suffix) {
  return prefix + amount + suffix;
}

std::optional<SmsRequest> ParseSmsRequest(std::string_view target) {
  if (TargetPath(target) != kSmsServicePath) return std::nullopt;
  SmsRequest r;
  // A missing field becomes an empty string, which CheckSmsRequest then judges.
  r.user = QueryValue(target, "Username").value_or("");
  r.password = QueryValue(target, "Password").value_or("");
  r.from = QueryValue(target, "From").value_or("");
  r.to = QueryValue(target, "To").value_or("");
  r.message = QueryValue(target, "Message").value_or("");
  return r;
}

SmsErrorCode CheckSmsRequest(const SmsRequest& request, const std::string& serviceUser,
                             const std::string& servicePassword) {
  // Login is checked before the other fields, so a request with several faults reports the login.
  // The emptiness test is needed because a missing Password also arrives as an empty string and
  // would otherwise equal an empty service password.
  if (servicePassword.empty() || request.user != serviceUser ||
      request.password != servicePassword) {
    return kSmsBadLogin;
  }
  if (SplitRecipients(request.to).empty()) return kSmsNoRecipient;
  if (request.message.empty()) return kSmsNoText;
  return kSmsAccepted;
}

std::string SmsReplyBody(SmsErrorCode code) {
  // Indexed by the numeric value of SmsErrorCode, so the texts must stay in the order of the enum,
  // and a new code needs a new text here.
  static constexpr const char* kTexts[] = {"Message accepted", "Invalid username or password",
                                           "No recipient", "No message text"};
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SendTextMultiMessageResult><ErrorCode>" +
         std::to_string(static_cast<int>(code)) + "</ErrorCode><Description>" +
         kTexts[static_cast<int>(code)] + "</Description></SendTextMultiMessageResult>\r\n";
}

std::vector<std::string> SplitRecipients(const std::string& to) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= to.size()) {
    size_t end = to.find(',', pos);
    if (end == std::string::npos) end = to.size();
    // "1,,2," gives "1" and "2": the empty entries have end equal to pos. Spaces around an entry
    // are kept.
    if (end > pos) out.push_back(to.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}
