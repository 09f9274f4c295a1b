/*
 * Reduces a dial link to the characters to dial, or explains why it is refused. Both public link
 * functions test for control characters first and then extract with NumberOfLink, so the number
 * and the message follow the same rules. A new reason to refuse has to go into both.
 */
#include "ui/dial_link.h"

#include <algorithm>
#include <cctype>

namespace {

// Only the text is lowered, so the prefix must be given in lower case: "TEL:1" matches "tel:". The
// cast matters because tolower is undefined for negative char values.
bool StartsWithWord(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

// The link without its scheme; empty when it has neither of ours.
std::string_view WithoutScheme(std::string_view link) {
  for (std::string_view scheme : {"callto://", "callto:", "tel:"}) {
    if (StartsWithWord(link, scheme)) return link.substr(scheme.size());
  }
  return {};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" stays as it is. "%20" becomes 2 *
    // 16 + 0 = 32, a space. Decoding is done once: "%2541" yields "%41".
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::string NumberOfLink(std::string_view link) {
  std::string_view body = WithoutScheme(link);
  // Cut before decoding, so only a literal ';' or '?' ends the number. In "tel:12%3B34" the
  // escaped ';' is decoded later and merely dropped, giving "1234".
  body = body.substr(0, body.find_first_of(";?"));
  std::string number;
  for (const char c : PercentDecoded(body)) {
    if ((c >= '0' && c <= '9') || c == '*' || c == '#') {
      number += c;
    } else if (c == '+' && number.empty()) {
      number += c;
    }
  }
  return number;
}

// A control character (C0, DEL) in the link as given or once its escapes are decoded: an escape
// sequence's digits would otherwise be dialled with the number's.
bool HoldsControlCharacter(std::string_view link) {
  const auto control = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  };
  const std::string decoded = PercentDecoded(link);
  return std::any_of(link.begin(), link.end(), control) ||
         std::any_of(decoded.begin(), decoded.end(), control);
}

}  // namespace

bool IsDialLink(std::string_view argument) {
  return StartsWithWord(argument, "tel:") || StartsWithWord(argument, "callto:");
}

std::string DialLinkNumber(std::string_view link) {
  // This must come before extraction, which would drop the control character silently and leave
  // its neighbours' digits in the number.
  if (HoldsControlCharacter(link)) return {};
  std::string number = NumberOfLink(link);
  return number.size() > kLongestDialLinkNumber ? std::string() : number;
}

std::string DialLinkProblem(std::string_view link) {
  if (HoldsControlCharacter(link)) {
    return "The link holds a control character; it is not dialled";
  }
  const size_t length = NumberOfLink(link).size();
  // A link without any digits also gets no message, so an empty result here does not mean there is
  // a number to dial.
  if (length <= kLongestDialLinkNumber) return {};
  return "The link's number has " + std::to_string(length) + " characters; at most " +
         std::to_string(kLongestDialLinkNumber) + " can be dialled";
}
