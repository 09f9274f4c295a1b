// The session watch end to end: relays that fall silent during a call end it with its record,
// and once they answer again the dialer signs in by itself; sign-ins that meet heavy loss, no
// relay at all, or silence after the ticket are tried again after the watch's growing pauses,
// and no sooner.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "store/call_log_store.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

// How long the dialer waits for a ticket once its requests are posted.
constexpr auto kRegistrationDeadline = 8060ms;
// What a loaded machine may add to a deadline before the dialer's tick notices it.
constexpr auto kTickSlack = 4s;

void SetEveryRelay(LabProcess& lab, const std::string& fault) {
  for (int relay = 1; relay <= 3; ++relay) {
    lab.Command("fault relay " + std::to_string(relay) + " " + fault);
  }
}

// The first number of each of the watch's countdowns ("status Reconnecting in 4 s" after any
// other status line), in the order they began.
std::vector<int> CountdownStarts(const std::string& transcript) {
  static const std::string kCountdown = "status Reconnecting in ";
  std::vector<int> starts;
  bool counting = false;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    if (line != "status" && line.rfind("status ", 0) != 0) continue;
    const bool countdown = line.rfind(kCountdown, 0) == 0;
    if (countdown && !counting) starts.push_back(std::stoi(line.substr(kCountdown.size())));
    counting = countdown;
  }
  return starts;
}

// The watch's pauses, 2 s doubling to 60 s, as many as given.
std::vector<int> BackOffPauses(size_t count) {
  std::vector<int> pauses;
  for (int pause = 2; pauses.size() < count; pause = std::min(pause * 2, 60)) {
    pauses.push_back(pause);
  }
  return pauses;
}

// How many sign-ins can start within the window when each waits for the back-off's pause.
int SignInsTheBackOffAllows(std::chrono::steady_clock::duration window) {
  int signIns = 1;
  auto waited = std::chrono::steady_clock::duration::zero();
  for (const int pause : BackOffPauses(64)) {
    waited += std::chrono::seconds(pause);
    if (waited > window) break;
    ++signIns;
  }
  return signIns;
}

// The portal requests the lab logged after the line `from` and before the line `to` (to the end
// when empty): one for each sign-in, since the portal itself answers every request.
int PortalRequestsBetween(const std::filesystem::path& log, const std::string& from,
                          const std::string& to = "") {
  std::ifstream in(log);
  int requests = 0;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    const std::string text = line.substr(line.find(' ') + 1);
    if (text == from) inside = true;
    if (!to.empty() && text == to) break;
    if (inside && text.rfind("portal: GET ", 0) == 0) ++requests;
  }
  return requests;
}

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

TEST_F(EndToEnd, SixtyPercentLossForTwentySecondsIsRiddenOutWithinTheBackOff) {
  StartLab();
  SetEveryRelay(*lab_, "drop 60");
  auto ann = StartDialer("ann");
  const auto lossStarts = std::chrono::steady_clock::now();
  ann->Send("account ann pw1 5551001");
  ann->Send("signin");
  // Whatever the dialer gets through during the loss is read here; only what follows counts.
  ann->ReadUntil(lossStarts + 20s);
  SetEveryRelay(*lab_, "ok");
  const auto lossLasted = std::chrono::steady_clock::now() - lossStarts;

  ann->Send("status");
  EXPECT_TRUE(ann->Expect("status Registered", 65s)) << ann->Transcript();
  const int signIns = PortalRequestsBetween(lab_->LogPath(), "control: fault relay 1 drop 60",
                                            "control: fault relay 1 ok");
  EXPECT_GE(signIns, 1);
  EXPECT_LE(signIns, SignInsTheBackOffAllows(lossLasted)) << ann->Transcript();
  // Every sign-in after the first waited out a countdown of the back-off's next pause.
  const std::vector<int> countdowns = CountdownStarts(ann->Transcript());
  EXPECT_EQ(countdowns, BackOffPauses(countdowns.size())) << ann->Transcript();
  EXPECT_EQ(PortalRequestsBetween(lab_->LogPath(), "control: fault relay 1 drop 60"),
            static_cast<int>(countdowns.size()) + 1)
      << ann->Transcript();
  EXPECT_EQ(ann->Quit(), 0);
}

TEST_F(EndToEnd, RelaysSilentButOneOnTcpRegisterThereAndWithAllSilentTheWatchRetries) {
  StartLab();
  lab_->Command("fault relay 1 silent");
  lab_->Command("fault relay 2 udp silent");
  lab_->Command("fault relay 3 silent");
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  const auto registrations = lab_->Command("registrations");
  ASSERT_FALSE(registrations.empty());
  EXPECT_NE(registrations[0].find(" channel=relay2/tcp#"), std::string::npos) << registrations[0];

  lab_->Command("fault relay 2 silent");
  ann->Send("signin");
  // The tickets are asked for once the portal has answered (the status line then has no text);
  // with no relay answering, the registration deadline ends the sign-in, the watch's own one too.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ASSERT_TRUE(ann->Expect("status")) << ann->Transcript();
    ASSERT_TRUE(ann->Expect("error VPN not found", kRegistrationDeadline + kTickSlack))
        << ann->Transcript();
  }
  // The relays answer again while the watch waits its second, longer pause.
  lab_->Command("fault clear");
  EXPECT_TRUE(ann->Expect("status Registered", 10s)) << ann->Transcript();
  EXPECT_EQ(CountdownStarts(ann->Transcript()), BackOffPauses(2)) << ann->Transcript();
  EXPECT_EQ(ann->Quit(), 0);
}

TEST_F(EndToEnd, RelaysSilencedWhileRegisteringAreFoundAgainAfterTheyReturn) {
  StartLab();
  // Each relay hands out its ticket and then falls silent: the registration meets silence.
  SetEveryRelay(*lab_, "silent after 1");
  auto ann = StartDialer("ann");
  ann->Send("account ann pw1 5551001");
  ann->Send("signin");
  ASSERT_TRUE(ann->Expect("status Registering")) << ann->Transcript();
  const auto silenced = std::chrono::steady_clock::now();
  // Still Registering after 20 s: the watch signs in again (to relays still silent).
  EXPECT_TRUE(ann->ExpectPrefix("status Reconnecting in ", 20s + kTickSlack)) << ann->Transcript();
  const auto faults = lab_->Command("faults");
  ASSERT_FALSE(faults.empty());
  EXPECT_NE(faults[0].find("relay1=silent relay2=silent relay3=silent"), std::string::npos)
      << faults[0];
  ann->ReadUntil(silenced + 30s);

  lab_->Command("fault clear");
  ann->Send("status");
  EXPECT_TRUE(ann->Expect("status Registered", 25s)) << ann->Transcript();
  EXPECT_EQ(ann->Quit(), 0);
}

}  // namespace
