/*
 * Checks the texts the agent offers for display. Stored tables are read by index through
 * TextField, and the agent's own lines are read while a scripted session moves on. The agent tests
 * rely on a fixture whose helpers bring the session to a state, feed in server messages and move
 * the clock, so the expectations hold just in the order given.
 */
#include <gtest/gtest.h>

#include "foundation/token_readers.h"
#include "tests/agent/agent_fixture.h"

namespace {

TEST(StatusTexts, TablesReadAsStored) {
  struct Case {
    const char* table;
    int index;
    const char* entry;
  };
  // The doubled backslash puts two characters, a backslash and an n, into the expected entry, not
  // a line break.
  const Case cases[] = {
      {kSessionStateTexts, 0, "Uninitialized"},
      {kSessionStateTexts, 5, ""},
      {kSessionErrorTexts, 0, ""},
      {kSessionErrorTexts, 5, "Account not complete\\nChange account"},
      {kSessionErrorTexts, 10, "Audio server not found\\nPlease re-install dialer"},
      {kCallStateTexts, 10, "Incoming Coneected#"},
      {kCallStateTexts, 11, ""},
      {kCallEndTexts, 7, "Invalid username/pwd\\nChange Settings"},
      {kCallEndTexts, 15, "No reply from SIP Switch"},
      {kCallEndTexts, 16, ""},
  };
  for (const auto& c : cases) {
    FixedBuffer out;
    TextField(out, FixedBuffer(c.table), c.index);
    EXPECT_EQ(Text(out), c.entry) << c.index;
  }
}

TEST_F(AgentTest, StatusLinesBeforeOnline) {
  EXPECT_EQ(Text(agent.StatusLineText()), "Uninitialized");
  EXPECT_EQ(Text(agent.ErrorLineText()), "");
  ReachAwaitingTicket();
  EXPECT_EQ(Text(agent.StatusLineText()), "");
  EXPECT_EQ(Text(agent.BalanceLineText()), "");
  EXPECT_EQ(Text(agent.DurationLineText()), "");
  EXPECT_EQ(Text(agent.CallButtonMode()), "call");
}

TEST_F(AgentTest, RefusalShowsTheOperatorsTextEvenWhenEmpty) {
  Start();
  agent.OnPollerReady(true, 1);
  agent.Tick();
  PortalAnswers("<STATUS>0:");
  EXPECT_EQ(agent.ConnectionStatusValue(), 8);
  EXPECT_EQ(Text(agent.ErrorLineText()), "");
}

TEST_F(AgentTest, DurationFormats) {
  struct Case {
    int64_t seconds;
    const char* line;
  };
  // 3599 seconds stay in minutes and 3600 bring in the hours field, which grows to three digits at
  // 360000.
  const Case cases[] = {{75, "Duration 01:15"},
                        {3599, "Duration 59:59"},
                        {3600, "Duration 01:00:00"},
                        {3725, "Duration 01:02:05"},
                        {360000, "Duration 100:00:00"}};
  ReachRegistered();
  // The first round dials "60", connects with 100 and ends with 140; the next dials "140", so
  // numbers keep rising.
  uint32_t sequence = 60;
  for (const auto& c : cases) {
    agent.Dial(FixedBuffer(std::to_string(sequence).c_str()));
    sequence += 40;
    ServerSays(1, ImageMessage(sequence, kConnected, 0));
    AdvanceMs(c.seconds * 1000);
    EXPECT_EQ(Text(agent.DurationLineText()), c.line);
    sequence += 40;
    ServerSays(1, ImageMessage(sequence, kRegistered, 5));
    // The finished call's duration stays on display after the call has ended.
    EXPECT_EQ(Text(agent.DurationLineText()), c.line);
    EXPECT_EQ(Text(agent.ErrorLineText()), "Call ended");
  }
}

}  // namespace
