#include "session/balance_watch.h"

#include <charconv>
#include <cstdio>

namespace {

struct Amount {
  double value;
  int decimals;
};

std::optional<Amount> ReadAmount(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos) line.remove_prefix(colon + 1);
  const size_t start = line.find_first_of("0123456789");
  if (start == std::string_view::npos) return std::nullopt;
  const bool negative = start > 0 && line[start - 1] == '-';
  const size_t end = line.find_first_not_of("0123456789.", start);
  const std::string_view digits = line.substr(start, end - start);
  double value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc()) return std::nullopt;
  const std::string_view used(digits.data(), static_cast<size_t>(stop - digits.data()));
  const size_t point = used.find('.');
  const int decimals =
      point == std::string_view::npos ? 0 : static_cast<int>(used.size() - point - 1);
  return Amount{negative ? -value : value, decimals};
}

}  // namespace

std::optional<double> BalanceAmount(std::string_view balanceLine) {
  const std::optional<Amount> amount = ReadAmount(balanceLine);
  if (!amount) return std::nullopt;
  return amount->value;
}

BalanceWatch::Observation BalanceWatch::Observe(const StatusLines& lines) {
  Observation seen;
  const std::optional<Amount> amount = ReadAmount(lines.balance);
  if (amount) {
    latest_ = amount->value;
    latestDecimals_ = amount->decimals > 2 ? amount->decimals : 2;
  }
  if (lines.callUp && !callUp_) {
    before_ = latest_;
    repliesBefore_ = lines.balanceReplies;
    after_.reset();
    ended_.reset();
  }
  callUp_ = lines.callUp;
  if (!lines.callUp && before_ && !after_ && amount && lines.balanceReplies != repliesBefore_) {
    after_ = amount->value;
    seen.cost = CostIfKnown();
  }
  seen.low = amount && amount->value < lowLimit_;
  seen.fellLow = seen.low && !low_;
  if (amount) low_ = seen.low;
  return seen;
}

std::optional<BalanceWatch::CallCost> BalanceWatch::CallLogged(const CallLogEntry& record) {
  if (!before_) return std::nullopt;
  ended_ = record;
  return CostIfKnown();
}

std::optional<BalanceWatch::CallCost> BalanceWatch::CostIfKnown() {
  if (!before_ || !after_ || !ended_) return std::nullopt;
  const double cost = *before_ - *after_;
  std::optional<CallCost> known;
  if (cost >= 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", latestDecimals_, cost);
    known = CallCost{*ended_, text};
  }
  before_.reset();
  after_.reset();
  ended_.reset();
  return known;
}
