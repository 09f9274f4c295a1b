/*
 * Checks that a SignalBridge turns the first SIGINT, SIGTERM or SIGHUP into a flag, and that a
 * second SIGTERM ends the process with status 128 plus its number.
 */
#include "cli/signal_bridge.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

TEST(SignalBridge, FirstSignalIsReportedSecondEndsTheProcess) {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SignalBridge bridge;
    ASSERT_TRUE(bridge.Installed());
    EXPECT_FALSE(bridge.Raised());
    raise(number);
    EXPECT_TRUE(bridge.Raised()) << number;
  }
  EXPECT_EXIT(
      {
        SignalBridge bridge;
        raise(SIGTERM);
        raise(SIGTERM);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
