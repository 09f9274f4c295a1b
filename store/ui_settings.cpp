// The [ui] section of settings.ini: the desktop window's own keys, read from and written as
// (section, key, value) triples so that any reader of the file can hand them over.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "store/dialer_settings.h"

namespace {

constexpr std::string_view kSection = "ui";

// The four-iterator std::equal compares lengths too, so a mere prefix does not match. The casts
// are needed because tolower is undefined for negative values other than EOF.
bool SameWord(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::optional<bool> ReadFlag(std::string_view value) {
  if (SameWord(value, "true") || value == "1") return true;
  if (SameWord(value, "false") || value == "0") return false;
  return std::nullopt;
}

// The whole value must be a number: "2.5x" leaves end short, and " 2.5" fails because from_chars
// skips no spaces. "inf" and "nan" do parse, so isfinite drops them.
std::optional<double> ReadAmount(std::string_view value) {
  double amount = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), amount);
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(amount)) {
    return std::nullopt;
  }
  return amount;
}

// to_chars ignores the locale and gives the shortest text that reads back as the same double, so
// 1.5 is stored as "1.5".
std::string WriteAmount(double amount) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, amount);
  return error == std::errc() ? std::string(text, end) : std::string("1.00");
}

}  // namespace

// True means that the key belongs to this section, even when its value cannot be read; the setting
// then keeps the value it had.
bool ReadUiSetting(DialerSettings& settings, std::string_view section, std::string_view key,
                   std::string_view value) {
  if (!SameWord(section, kSection)) return false;
  if (SameWord(key, "DialLinksAtOnce")) {
    settings.dialLinksAtOnce = ReadFlag(value).value_or(settings.dialLinksAtOnce);
  } else if (SameWord(key, "CloseToTray")) {
    settings.closeToTray = ReadFlag(value).value_or(settings.closeToTray);
  } else if (SameWord(key, "LowBalance")) {
    settings.lowBalance = ReadAmount(value).value_or(settings.lowBalance);
  } else {
    return false;
  }
  return true;
}

// Key names and flag words must stay ones that ReadUiSetting accepts, or a saved setting would not
// load again.
void WriteUiSettings(
    const DialerSettings& settings,
    const std::function<void(std::string_view, std::string_view, const std::string&)>& write) {
  write(kSection, "DialLinksAtOnce", settings.dialLinksAtOnce ? "true" : "false");
  write(kSection, "CloseToTray", settings.closeToTray ? "true" : "false");
  write(kSection, "LowBalance", WriteAmount(settings.lowBalance));
}
