// BalanceWatch: what the balance line means to the window — whether it is low, and what each
// call cost.
//
//   status lines (each refresh) ──▶ Observe ──▶ low? just fell low? a call's cost?
//   the call-log record of a finished call ──▶ CallLogged ──▶ a call's cost?
//
// The cost of a call is the balance when it went up less the first balance the operator
// reports after it ended (the agent fetches the balance when a call ends); it is known only
// when both are, and never negative (a top-up during the call leaves the call without a cost).
// BalanceAmount reads the amount of a balance line ("Balance : 12.50" -> 12.5).
//
// Threads: a plain value of the window's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "session/dialer_operations.h"
#include "store/record_formats.h"

std::optional<double> BalanceAmount(std::string_view balanceLine);

class BalanceWatch {
 public:
  struct CallCost {
    CallLogEntry record;
    std::string cost;  // e.g. "0.10"
  };
  struct Observation {
    bool low = false;      // the balance is known and below the limit
    bool fellLow = false;  // ... and was not the last time
    std::optional<CallCost> cost;
  };

  explicit BalanceWatch(double lowLimit) : lowLimit_(lowLimit) {}

  Observation Observe(const StatusLines& lines);
  std::optional<CallCost> CallLogged(const CallLogEntry& record);

 private:
  std::optional<CallCost> CostIfKnown();

  double lowLimit_;
  bool low_ = false;
  bool callUp_ = false;
  std::optional<double> latest_;
  int latestDecimals_ = 2;
  // The call under way or ended whose cost is not known yet.
  std::optional<double> before_;
  unsigned repliesBefore_ = 0;
  std::optional<double> after_;
  std::optional<CallLogEntry> ended_;
};
