// The core's log at its most talkative, every category at debug, over a whole session against
// the lab (sign-in, a call with keys, an SMS, sign-out): it tells what happened, and nowhere in
// the dialer's output, standard output or error, is a password, the SMS password or a key.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "store/edition.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(EndToEnd, ADebugLogOfAWholeSessionHoldsNoSecret) {
  constexpr char kPassword[] = "Zq7passWord";
  constexpr char kRelayKey[] = "Rk4relayKey9";
  StartLab(std::string("[account zed]\npassword = ") + kPassword +
           "\ncallerid = 5553003\nbalance = 10.00\n\n[portal]\nVPN_SEC = " + kRelayKey + "\n");
  setenv("CORVANE_LOG", "all=debug", 1);
  std::unique_ptr<Dialer> dialer = StartDialer("zed");
  unsetenv("CORVANE_LOG");
  ASSERT_TRUE(dialer->SignIn("zed", kPassword, "5553003")) << dialer->Transcript();
  dialer->Send("dial 9000");
  ASSERT_TRUE(dialer->Expect("status Connected")) << dialer->Transcript();
  dialer->Send("dtmf 5");
  dialer->Send("hangup");
  ASSERT_TRUE(dialer->ExpectPrefix("finished ")) << dialer->Transcript();
  dialer->Send("sms 017111 hello");
  ASSERT_TRUE(dialer->Expect("message SMS Sent")) << dialer->Transcript();
  EXPECT_EQ(dialer->Quit(), 0);

  const std::string output = dialer->Transcript() + ReadAll(dialer->DataFolder() / "cli.stderr");
  for (const char* told :
       {"agent [info] relay race: relay", "agent [info] signed in after",
        "agent [info] call state Ringing -> Connected", "net [debug]", "session [info] started"}) {
    EXPECT_NE(output.find(told), std::string::npos) << told << "\n" << output;
  }
  for (const std::string& secret : {std::string(kPassword), std::string("smspw"),
                                    std::string(kRelayKey), std::string(kEditionPortalKey)}) {
    EXPECT_EQ(output.find(secret), std::string::npos) << secret << "\n" << output;
  }
}

}  // namespace
