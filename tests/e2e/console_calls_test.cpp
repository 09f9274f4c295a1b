// The whole sign-in and call flow: corvane-cli against corvane-lab on one machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "store/call_cost_store.h"
#include "store/call_log_store.h"

#include "tests/e2e/e2e_fixture.h"

namespace {

// Looks for the text anywhere within a line, so callers can name just the part that matters.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Each of seen is one of order, each later in order than the one before.
bool SeenInOrder(const std::vector<std::string>& seen, const std::vector<std::string>& order) {
  auto next = order.begin();
  for (const std::string& text : seen) {
    // The search goes on from where the last match ended. {"Ringing"} alone passes, as a short
    // status may be missed; {"Ringing", "Calling"} fails, and so does a status seen twice. An
    // empty list passes.
    next = std::find(next, order.end(), text);
    if (next == order.end()) return false;
    ++next;
  }
  return true;
}

TEST_F(EndToEnd, SignsInToRegisteredWithTheBalance) {
  StartLab();
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  EXPECT_TRUE(ann->Expect("balance Balance : 10.00")) << ann->Transcript();
  EXPECT_TRUE(Contains(lab_->Command("registrations"), "user=ann"));
  EXPECT_EQ(ann->Quit(), 0);
}

TEST_F(EndToEnd, WrongPasswordIsReported) {
  StartLab();
  auto ann = StartDialer("ann");
  // Sent by hand rather than through SignIn, because this sign-in is meant to fail.
  ann->Send("account ann wrong 5551001");
  ann->Send("signin");
  // The doubled backslash stands for the two characters \n: the console prints the line break of
  // the message in that form, so that it stays on one line.
  EXPECT_TRUE(ann->Expect("error Invalid username/pwd\\nChange Settings")) << ann->Transcript();
}

TEST_F(EndToEnd, EchoCallFromDialToHangUpIsLoggedAndCharged) {
  StartLab();
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ASSERT_TRUE(ann->Expect("balance Balance : 10.00")) << ann->Transcript();
  ann->Send("dial 9000");
  const auto statuses = ann->StatusesUntil("Connected");
  ASSERT_TRUE(statuses) << ann->Transcript();
  // Calling lasts one round trip to the lab and Ringing 300 ms: what was seen came in order.
  EXPECT_TRUE(SeenInOrder(*statuses, {"Calling", "Ringing"})) << ann->Transcript();
  EXPECT_TRUE(ann->ExpectPrefix("duration Duration 00:0")) << ann->Transcript();
  ann->Send("dtmf 4");
  ann->Send("dtmf #");
  // Keeps the call up for more than a second, so that the duration checked below is at least 1.
  ann->Send("sleep 1200");
  ann->Send("hangup");
  const auto finished = ann->ExpectPrefix("finished ");
  ASSERT_TRUE(finished) << ann->Transcript();
  EXPECT_TRUE(ann->Expect("status Registered")) << ann->Transcript();
  // 10.00 less the 0.10 that the cost store must hold at the end of this test.
  EXPECT_TRUE(ann->Expect("balance Balance : 9.90")) << ann->Transcript();

  const auto keys = lab_->Command("keys ann");
  // The two keys were sent separately and are listed together, in the order they were pressed.
  EXPECT_TRUE(Contains(keys, "4#")) << keys.front();
  // One call makes one record of 200 bytes.
  EXPECT_EQ(std::filesystem::file_size(ann->DataFolder() / "callLog.txt"), 200u);
  const auto log = LoadCallLog(ann->DataFolder());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].number, "9000");
  EXPECT_TRUE(std::regex_match(log[0].time, std::regex(R"(\d{4}-\d\d-\d\d\.\d\d:\d\d:\d\d)")))
      << log[0].time;
  // Skips the nine characters of "finished " to get at the seconds.
  const int seconds = std::stoi(finished->substr(9));
  EXPECT_GE(seconds, 1);
  char duration[16];
  // The log keeps minutes and seconds: 75 seconds would be "01:15".
  std::snprintf(duration, sizeof duration, "%02d:%02d", seconds / 60, seconds % 60);
  EXPECT_EQ(log[0].duration, duration);
  EXPECT_EQ(ann->Quit(), 0);
  // Read only after the dialer has quit, so its files no longer change.
  const auto costs = LoadCallCosts(ann->DataFolder());
  ASSERT_EQ(costs.count(CallCostKey(log[0])), 1u) << "the console keeps what the call cost too";
  EXPECT_EQ(costs.at(CallCostKey(log[0])), "0.10");
}

TEST_F(EndToEnd, SmsIsConfirmed) {
  StartLab();
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  // The first space after the numbers ends the recipients; the rest of the line, spaces and
  // ampersand included, is the message.
  ann->Send("sms 017111,017222 Hi there & bye");
  EXPECT_TRUE(ann->Expect("message SMS Sent")) << ann->Transcript();
  const auto messages = lab_->Command("messages");
  EXPECT_TRUE(Contains(messages, "to=017222")) << messages.front();
  EXPECT_TRUE(Contains(messages, "Hi there & bye")) << messages.front();
}

TEST_F(EndToEnd, TwoDialersCallEachOther) {
  StartLab();
  auto ann = StartDialer("ann");
  auto bob = StartDialer("bob");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  // Bob must be registered before ann dials, or the lab would have nobody to ring.
  ASSERT_TRUE(bob->SignIn("bob", "pw2", "5552002")) << bob->Transcript();
  ann->Send("dial bob");
  ASSERT_TRUE(bob->Expect("incoming")) << bob->Transcript();
  EXPECT_TRUE(ann->Expect("status Ringing")) << ann->Transcript();
  bob->Send("answer");
  EXPECT_TRUE(bob->Expect("status Incoming Coneected")) << bob->Transcript();
  EXPECT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  bob->Send("hangup");
  EXPECT_TRUE(bob->ExpectPrefix("finished ")) << bob->Transcript();
  EXPECT_TRUE(ann->ExpectPrefix("finished ")) << ann->Transcript();
  // Ann did not hang up, so besides the finished line she is told that the call was ended.
  EXPECT_TRUE(ann->Expect("error Call disconnected")) << ann->Transcript();
}

TEST_F(EndToEnd, SilentFirstRelayStillRegistersThroughTheSecond) {
  StartLab();
  // Set before the dialer starts, so its first sign-in already meets the silent relay.
  lab_->Command("fault relay 1 silent");
  auto ann = StartDialer("ann");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  EXPECT_TRUE(Contains(lab_->Command("registrations"), "relay2"))
      << lab_->Command("registrations").front();
}

TEST_F(EndToEnd, AllRelaysSilentIsVpnNotFound) {
  StartLab();
  // Silences relays 1 to 3, so there is none left to fall back on as in the test above.
  for (int relay = 1; relay <= 3; ++relay)
    lab_->Command("fault relay " + std::to_string(relay) + " silent");
  auto ann = StartDialer("ann");
  ann->Send("account ann pw1 5551001");
  ann->Send("signin");
  // The longer limit leaves time for the dialer to give up on the relays, which never answer.
  EXPECT_TRUE(ann->Expect("error VPN not found", 15s)) << ann->Transcript();
}

}  // namespace
