/*
 * Turns configuration text into a LabConfig and converts money between decimal text and whole
 * ten-thousandths. ParseLabConfig hands the lines in order to one ConfigReader, which remembers
 * the current section and lets it decide how a key is handled. Values go straight into the
 * caller's LabConfig, so what the text does not name keeps its earlier value. The first bad line
 * ends the reading, and whatever the lines before it set remains.
 */
#include "lab/lab_config.h"

#include <charconv>

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Lines are cut at '\n', so a file with CRLF endings leaves a '\r' that would otherwise become
  // part of the value.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The whole text must be the number: "300ms" stops at the m and fails. Negative values are refused
// only after parsing, so out may have changed although the answer is false.
bool ParseInt(std::string_view text, int& out) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && out >= 0;
}

// from_chars takes no minus sign for an unsigned type, and a number too large for 32 bits fails
// instead of wrapping.
bool ParseUnsigned(std::string_view text, uint32_t& out) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

class ConfigReader {
 public:
  explicit ConfigReader(LabConfig& config) : config_(config) {}

  bool Line(std::string_view line, std::string& problem) {
    line = Trim(line);
    // A comment mark counts only at the start of a line; in "key = a # b" the value is "a # b".
    if (line.empty() || line.front() == '#' || line.front() == ';') return true;
    if (line.front() == '[') return EnterSection(line, problem);
    // Splits at the first '=', so a value may hold more of them: "A = b=c" gives the key A and the
    // value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problem = "expected key = value";
      return false;
    }
    const std::string key(Trim(line.substr(0, eq)));
    const std::string value(Trim(line.substr(eq + 1)));
    // The portal document marks settings with tags such as <VPN_PRE>, so a '<' in a value could
    // pass for the start of the next tag.
    if (value.find('<') != std::string::npos) {
      problem = "values may not hold '<'";
      return false;
    }
    switch (section_) {
      case Section::None:
        problem = "key outside a section";
        return false;
      case Section::Lab:
        return LabKey(key, value, problem);
      case Section::Numbers:
        return NumberKey(key, value, problem);
      case Section::Portal:
        // Names are not checked here, and repeated keys are all kept in file order.
        config_.portalSettings.emplace_back(key, value);
        return true;
      case Section::Account:
        return AccountKey(key, value, problem);
    }
    return true;
  }

 private:
  enum class Section { None, Lab, Numbers, Portal, Account };

  bool EnterSection(std::string_view line, std::string& problem) {
    // Refuses a lone "[" as well, so the line has at least two characters when the brackets are
    // cut off below.
    if (line.back() != ']') {
      problem = "unclosed section";
      return false;
    }
    const std::string_view name = Trim(line.substr(1, line.size() - 2));
    if (name == "lab") {
      section_ = Section::Lab;
    } else if (name == "numbers") {
      section_ = Section::Numbers;
    } else if (name == "portal") {
      section_ = Section::Portal;
    } else if (name.substr(0, 8) == "account ") {
      // "account " is eight characters, so "[account ann]" gives the user "ann".
      const std::string user(Trim(name.substr(8)));
      if (user.empty() || user.find_first_of(":]") != std::string::npos) {
        problem = "bad account name";
        return false;
      }
      for (const auto& a : config_.accounts) {
        if (a.user == user) {
          problem = "account listed twice";
          return false;
        }
      }
      config_.accounts.push_back(LabAccount{user, "", "", 0});
      // Set only after the account is added, which is what lets AccountKey use back() without a
      // check.
      section_ = Section::Account;
    } else {
      problem = "unknown section";
      return false;
    }
    return true;
  }

  // Number parsers may have written to the configuration before reporting failure; the caller
  // gives up on the whole text then. Only the rate is stored after its check.
  bool LabKey(const std::string& key, const std::string& value, std::string& problem) {
    bool ok = true;
    if (key == "portal_key") {
      config_.portalKey = value;
    } else if (key == "operator_code") {
      ok = ParseUnsigned(value, config_.operatorCode);
    } else if (key == "prefix_source") {
      config_.prefixSource = value;
    } else if (key == "status_message") {
      config_.statusMessage = value;
    } else if (key == "rate_per_minute") {
      const auto rate = ParseMoney(value);
      // ParseMoney accepts a minus sign, so a negative rate is refused here. An account's balance
      // may be negative.
      ok = rate.has_value() && *rate >= 0;
      if (ok) config_.ratePerMinute = *rate;
    } else if (key == "announcement_file") {
      config_.announcementFile = value;
    } else if (key == "announcement_wav") {
      config_.announcementWav = value;
    } else if (key == "sms_user") {
      config_.smsUser = value;
    } else if (key == "sms_password") {
      config_.smsPassword = value;
    } else if (key == "log") {
      config_.logPath = value;
    } else if (key == "ring_ms") {
      ok = ParseInt(value, config_.timings.ringMs);
    } else if (key == "refuse_ms") {
      ok = ParseInt(value, config_.timings.refuseMs);
    } else if (key == "no_answer_ms") {
      ok = ParseInt(value, config_.timings.noAnswerMs);
    } else if (key == "ring_timeout_ms") {
      ok = ParseInt(value, config_.timings.ringTimeoutMs);
    } else {
      problem = "unknown key " + key;
      return false;
    }
    if (!ok) problem = "bad value for " + key;
    return ok;
  }

  bool NumberKey(const std::string& key, const std::string& value, std::string& problem) {
    // Finds the field to fill by its key; nullptr stands for an unknown name. The number itself is
    // stored unchecked, even when empty.
    TestNumbers& n = config_.numbers;
    std::string* target = key == "echo"           ? &n.echo
                          : key == "announcement" ? &n.announcement
                          : key == "busy"         ? &n.busy
                          : key == "not_found"    ? &n.notFound
                          : key == "no_balance"   ? &n.noBalance
                          : key == "no_answer"    ? &n.noAnswer
                                                  : nullptr;
    if (target == nullptr) {
      problem = "unknown test number " + key;
      return false;
    }
    *target = value;
    return true;
  }

  bool AccountKey(const std::string& key, const std::string& value, std::string& problem) {
    LabAccount& a = config_.accounts.back();
    if (key == "password") {
      a.password = value;
    } else if (key == "callerid") {
      a.callerId = value;
    } else if (key == "balance") {
      const auto balance = ParseMoney(value);
      if (!balance) {
        problem = "bad balance";
        return false;
      }
      a.balance = *balance;
    } else {
      problem = "unknown account key " + key;
      return false;
    }
    return true;
  }

  LabConfig& config_;
  Section section_ = Section::None;
};

}  // namespace

bool ParseLabConfig(std::string_view text, LabConfig& config, std::string& error) {
  ConfigReader reader(config);
  int lineNumber = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number in the message matches the line in the
    // file.
    ++lineNumber;
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without '\n' leaves text empty, which ends the loop after that line has been
    // read.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::string problem;
    if (!reader.Line(line, problem)) {
      error = "line " + std::to_string(lineNumber) + ": " + problem;
      return false;
    }
  }
  return true;
}

std::optional<int64_t> ParseMoney(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // Twelve digits before the point and four after make at most 16, so the result fits int64_t and
  // the arithmetic below cannot overflow. "12." is accepted, ".5" is not.
  if (whole.empty() || whole.size() > 12 || fraction.size() > 4) return std::nullopt;
  int64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Each decimal digit takes a factor of ten from scale, and the final multiplication makes up for
  // the missing ones. For "12.5" value goes 12, 125 while scale drops to 1000, giving 125000.
  int64_t scale = kMoneyScale;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    scale /= 10;
    value = value * 10 + (c - '0');
  }
  value *= scale;
  return negative ? -value : value;
}

std::string FormatMoney(int64_t amount) {
  const bool negative = amount < 0;
  // Negated as an unsigned number, because the smallest int64_t has no positive counterpart and
  // negating it directly would overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(amount) : amount;
  // Adding kMoneyScale keeps the leading zeros, and substr drops the extra 1. An amount of 500
  // gives 10500, then "0500", trimmed to "05", so the text is "0.05".
  std::string fraction = std::to_string(magnitude % kMoneyScale + kMoneyScale).substr(1);
  while (fraction.size() > 2 && fraction.back() == '0') fraction.pop_back();
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / kMoneyScale);
  text += '.';
  text += fraction;
  return text;
}
