// The session watch end to end: relays that fall silent during a call end it with its record,
// and once they answer again the dialer signs in by itself.
#include <gtest/gtest.h>

#include "call_log_store.h"
#include "e2e_fixture.h"

namespace {

TEST_F(EndToEnd, ASilencedCallEndsAndTheDialerComesBackWhenTheRelaysDo) {
  StartLab();
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  for (int relay = 1; relay <= 3; ++relay) {
    lab_->Command("fault relay " + std::to_string(relay) + " silent");
  }

  ASSERT_TRUE(ann->ExpectPrefix("finished ", 20s)) << ann->Transcript();
  EXPECT_TRUE(ann->Expect("error No reply from SIP Switch")) << ann->Transcript();
  lab_->Command("fault clear");
  EXPECT_TRUE(ann->ExpectPrefix("status Reconnecting in ", 5s)) << ann->Transcript();
  EXPECT_TRUE(ann->Expect("status Registered", 15s)) << ann->Transcript();
  EXPECT_EQ(LoadCallLog(ann->DataFolder()).size(), 1u);
  EXPECT_EQ(ann->Quit(), 0);
}

TEST_F(EndToEnd, ALabKilledMidCallEndsTheCallAndTheDialerComesBackWithIt) {
  StartLab();
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  lab_->Kill();

  ASSERT_TRUE(ann->ExpectPrefix("finished ", 17s)) << ann->Transcript();
  EXPECT_EQ(LoadCallLog(ann->DataFolder()).size(), 1u);
  lab_->Restart();
  EXPECT_TRUE(ann->Expect("status Registered", 6s)) << ann->Transcript();
  EXPECT_EQ(ann->Quit(), 0);
}

TEST_F(EndToEnd, ThirtyPercentLossOnEveryRelayStillRegistersAndConnects) {
  StartLab();
  for (int relay = 1; relay <= 3; ++relay) {
    lab_->Command("fault relay " + std::to_string(relay) + " drop 30");
  }
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dial 9000");
  EXPECT_TRUE(ann->Expect("status Connected", 15s)) << ann->Transcript();
  ann->Send("hangup");
  EXPECT_TRUE(ann->ExpectPrefix("finished ")) << ann->Transcript();
  EXPECT_EQ(ann->Quit(), 0);
}

TEST_F(EndToEnd, ALabKilledWhileIdleIsFoundAgainWithinTwoKeepAlivePeriods) {
  StartLab("[portal]\nPINGTIME = 15\n");
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  lab_->Kill();
  lab_->Restart();
  // Keep-alives to the new lab go unanswered (it knows no session), so after two periods the
  // watch signs in again.
  EXPECT_TRUE(ann->ExpectPrefix("status Reconnecting in ", 35s)) << ann->Transcript();
  EXPECT_TRUE(ann->Expect("status Registered", 10s)) << ann->Transcript();
  EXPECT_EQ(ann->Quit(), 0);
}

}  // namespace
