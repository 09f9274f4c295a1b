// BalanceWatch: the amount of a balance line, the low-balance warning and each call's cost.
#include "session/balance_watch.h"

#include <gtest/gtest.h>

namespace {

TEST(BalanceWatch, ReadsTheAmountOfABalanceLine) {
  const struct {
    const char* line;
    std::optional<double> amount;
  } cases[] = {
      {"Balance : 12.50", 12.5},       {"Balance : 0.0400", 0.04},   {"Balance : -1.20", -1.2},
      {"Balance : $3", 3.0},           {"Balance : ", std::nullopt}, {"", std::nullopt},
      {"Balance : n/a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(BalanceAmount(c.line), c.amount) << c.line;
}

TEST(BalanceWatch, WarnsOnceWhenTheBalanceFallsBelowTheLimit) {
  BalanceWatch watch(1.00);
  const struct {
    const char* balance;
    bool low;
    bool fellLow;
  } steps[] = {
      {"", false, false},
      {"Balance : 1.00", false, false},
      {"Balance : 0.90", true, true},
      {"", false, false},  // signing in again clears the line
      {"Balance : 0.90", true, false},
      {"Balance : 0.80", true, false},
      {"Balance : 5.00", false, false},
      {"Balance : 0.50", true, true},
  };
  for (const auto& step : steps) {
    const BalanceWatch::Observation seen = watch.Observe({.balance = step.balance});
    EXPECT_EQ(seen.low, step.low) << step.balance;
    EXPECT_EQ(seen.fellLow, step.fellLow) << step.balance;
  }
}

CallLogEntry Record(const char* number) {
  CallLogEntry record;
  record.number = number;
  record.time = "2024-03-05.17:04:09";
  return record;
}

TEST(BalanceWatch, ACallCostsTheBalanceBeforeLessTheFirstReplyAfter) {
  BalanceWatch watch(1.00);
  watch.Observe({.balance = "Balance : 10.00", .balanceReplies = 1});
  watch.Observe({.balance = "Balance : 10.00", .balanceReplies = 1, .callUp = true});
  EXPECT_FALSE(watch.Observe({.balance = "Balance : 10.00", .balanceReplies = 1}).cost)
      << "no reply after the call yet";
  const auto logged = watch.CallLogged(Record("9000"));
  EXPECT_FALSE(logged);
  const auto seen = watch.Observe({.balance = "Balance : 9.80", .balanceReplies = 2});
  ASSERT_TRUE(seen.cost);
  EXPECT_EQ(seen.cost->cost, "0.20");
  EXPECT_EQ(seen.cost->record.number, "9000");
  EXPECT_FALSE(watch.Observe({.balance = "Balance : 9.70", .balanceReplies = 3}).cost)
      << "one cost per call";

  // A free call: the reply after it reads the same; the reply arrives before the record.
  watch.Observe({.balance = "Balance : 9.70", .balanceReplies = 3, .callUp = true});
  EXPECT_FALSE(watch.Observe({.balance = "Balance : 9.7000", .balanceReplies = 4}).cost);
  const auto free = watch.CallLogged(Record("9003"));
  ASSERT_TRUE(free);
  EXPECT_EQ(free->cost, "0.0000");

  // A top-up during the call, and a call before any balance was known: no cost.
  watch.Observe({.balance = "Balance : 9.70", .balanceReplies = 4, .callUp = true});
  watch.Observe({.balance = "Balance : 19.70", .balanceReplies = 5});
  EXPECT_FALSE(watch.CallLogged(Record("9000")));
  BalanceWatch fresh(1.00);
  fresh.Observe({.callUp = true});
  fresh.Observe({.balance = "Balance : 3.00", .balanceReplies = 1});
  EXPECT_FALSE(fresh.CallLogged(Record("9000")));
}

}  // namespace
