// The whole sign-in, the dialer agent over the real poller, against the lab's portal in every
// form a portal may write its settings reply in, and with the settings of the edge cases: each
// ends in Registered, or in the result those settings call for. Then what the settings do to
// the session: the voice of an echo call at every bundle size, an SMS sent while the sign-in
// waits for its ticket, an address with a CR LF in it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/dialer_agent.h"
#include "agent/status_texts.h"
#include "audio/audio_backends.h"
#include "audio/audio_engine.h"
#include "lab/lab.h"
#include "net/system_resolver.h"
#include "net/wpoller.h"
#include "provisioning/relay_wrapping.h"
#include "tests/support/recording_ui.h"
#include "tests/support/wav_files.h"

namespace {

using namespace std::chrono_literals;

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

// One lab operator in this process, and one dialer agent over a poller signing in to it, with
// the voice engine given (none by default).
class PortalSignIn {
 public:
  explicit PortalSignIn(const std::vector<std::pair<std::string, std::string>>& portal = {},
                        const char* callerId = "5551001", VoiceEngine* audio = nullptr)
      : log_(clock_) {
    log_.OpenFile("/dev/null");
    LabConfig config;
    config.accounts = {{"ann", "pw1", "5551001", 100000}};
    config.portalSettings = portal;
    config.smsUser = "labsms";
    config.smsPassword = "secret";
    lab_ = std::make_unique<Lab>(config, clock_, log_);
    std::string error;
    started_ = lab_->Start(LabPorts{}, error);
    EXPECT_TRUE(started_) << error;
    poller_ = std::make_unique<WPoller>(clock_, resolver_, [](const std::string&) {});
    agent_ = std::make_unique<DialerAgent>(
        &ui_, audio, FixedBuffer(kCallStateTexts), FixedBuffer(kCallEndTexts),
        FixedBuffer(kSessionStateTexts), FixedBuffer(kSessionErrorTexts),
        FixedBuffer(kBalanceLabel), FixedBuffer(kDurationLabel),
        DialerAgentContext{
            clock_, relayValues_, resolver_,
            FixedBuffer(("127.0.0.1:" + std::to_string(lab_->Ports().portal)).c_str()),
            FixedBuffer("J27M"),
            FixedBuffer(("127.0.0.1:" + std::to_string(lab_->Ports().web)).c_str())});
    agent_->SetPoller(poller_.get());
    poller_->SetListener(agent_.get());
    EXPECT_TRUE(poller_->Start());
    callerId_ = callerId;
  }

  ~PortalSignIn() {
    poller_->StopAndWait();
    lab_->Stop();
  }

  bool Started() const { return started_; }
  std::string Command(const std::string& line) { return lab_->Execute(SplitCommandLine(line)); }

  // Signs in and ticks as the window's timer would until the agent is registered or offline
  // again; the status line, or the error line when offline. relayIp is the operator's SIP relay
  // (10.1.2.3 for 0x0A010203), which PINTYPE 2 puts in front of the SIP text.
  std::string SignIn(std::chrono::milliseconds timeout = 30s, uint32_t relayIp = 0) {
    agent_->Start(2010, FixedBuffer("ann"), FixedBuffer("pw1"), FixedBuffer(callerId_.c_str()),
                  FixedBuffer("balanceurl"), relayIp, 5060, FixedBuffer("123456789"));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      agent_->Tick();
      if (agent_->CallStateValue() == kRegistered) return Text(agent_->StatusLineText());
      if (agent_->ConnectionStateValue() == kOffline) return Text(agent_->ErrorLineText());
      std::this_thread::sleep_for(20ms);
    }
    return "(still " + Text(agent_->StatusLineText()) + ")";
  }

  // Ticks every 50 ms, as the window's timer does in a call, until done holds (true) or the
  // time is up (false).
  bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      agent_->Tick();
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // How many settings requests reached the portal.
  int PortalRequests() {
    const std::string listing = Command("portal requests");
    const size_t ok = listing.rfind("ok ");
    return ok == std::string::npos ? -1 : std::stoi(listing.substr(ok + 3));
  }

  DialerAgent& Agent() { return *agent_; }
  Lab& TheLab() { return *lab_; }
  RecordingUi& Ui() { return ui_; }

 private:
  SteadyClock clock_;
  LabLog log_;
  std::unique_ptr<Lab> lab_;
  bool started_ = false;
  SystemResolver resolver_;
  RelayValues relayValues_;
  RecordingUi ui_;
  std::unique_ptr<WPoller> poller_;
  std::unique_ptr<DialerAgent> agent_;
  std::string callerId_;
};

struct DialectCase {
  std::vector<std::string> dialect;  // "portal ..." commands
  std::string result;
};

std::ostream& operator<<(std::ostream& out, const DialectCase& c) {
  out << "portal";
  for (const std::string& command : c.dialect) out << " / " << command;
  return out;
}

class PortalDialects : public ::testing::TestWithParam<DialectCase> {};

// Each form signs in with one fetch, or ends as its faults call for. A reply whole by its
// Content-Length signs in whether or not the portal closes after it, and so does one of 100 KB
// with the settings in its first 10000 bytes.
TEST_P(PortalDialects, EveryFormOfTheSettingsReplySignsIn) {
  const DialectCase& c = GetParam();
  PortalSignIn dialer;
  ASSERT_TRUE(dialer.Started());
  for (const std::string& command : c.dialect) {
    ASSERT_EQ(dialer.Command("portal " + command).substr(0, 7), "portal ") << command;
  }
  EXPECT_EQ(dialer.SignIn(), c.result);
  if (c.result == "Registered") {
    EXPECT_EQ(dialer.PortalRequests(), 1);
  }
}

const DialectCase kDialects[] = {
    {{}, "Registered"},  // closing tags after text values only, no Content-Length
    {{"tags all"}, "Registered"},
    {{"tags none"}, "Registered"},
    {{"length on"}, "Registered"},
    {{"tags all", "length on"}, "Registered"},
    {{"tags none", "length on"}, "Registered"},
    {{"pieces 7 5"}, "Registered"},
    {{"pieces 7 5", "length on", "tags none"}, "Registered"},
    {{"pieces 4096 300", "tags all"}, "Registered"},
    {{"http 1.1", "case lower", "length on"}, "Registered"},
    {{"http 1.1", "case upper", "length on", "tags none"}, "Registered"},
    {{"http 1.1", "case upper"}, "Registered"},
    // The body reached its Content-Length: how the connection then ends does not matter.
    {{"length on", "end reset"}, "Registered"},
    {{"length on", "hold on"}, "Registered"},
    {{"http 1.1", "length on", "hold on", "pieces 100 20"}, "Registered"},
    // 100 KB, of which only the first 10000 bytes are parsed.
    {{"pad 100000"}, "Registered"},
    {{"pad 100000", "length on", "hold on"}, "Registered"},
    {{"pad 100000", "length on", "pieces 30000 100"}, "Registered"},
    // Cut short, which only a Content-Length or the reset in place of the close tells.
    {{"length on", "cut 200"}, "Internet error"},
    {{"length on", "cut 200", "pieces 50 5"}, "Internet error"},
    {{"cut 200", "end reset"}, "Internet error"},
    {{"end reset"}, "Internet error"},
};
INSTANTIATE_TEST_SUITE_P(Forms, PortalDialects, ::testing::ValuesIn(kDialects));

TEST(PortalEdgeCases, TheEdgeCasesOfTheSettingsEndAsTheySay) {
  using Settings = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    Settings settings;
    std::string faultCommand;
    std::string result;
    std::function<void(PortalSignIn&)> check;
    const char* callerId = "5551001";
  };
  // A portal that answers at once, but unusably, is asked seven times in all, each time after a
  // longer pause: 0.5 s, 1 s, then 2 s (less a little for the clocks' grain).
  const auto spacedRetries = [](PortalSignIn& d) {
    std::vector<int64_t> at;
    std::istringstream listing(d.Command("portal requests"));
    for (std::string line; std::getline(listing, line);) {
      if (line.rfind("portal-request ms=", 0) == 0) at.push_back(std::stoll(line.substr(18)));
    }
    ASSERT_EQ(at.size(), 7u);
    const int64_t pauses[] = {500, 1000, 2000, 2000, 2000, 2000};
    for (size_t i = 0; i + 1 < at.size(); ++i) {
      EXPECT_GE(at[i + 1] - at[i], pauses[i] - 20) << "before request " << i + 2;
    }
  };
  const auto keepAlive = [](uint32_t seconds) {
    return [seconds](PortalSignIn& d) {
      EXPECT_EQ(d.Agent().SessionImage().keepAlivePeriod, seconds);
    };
  };
  const std::string filler(10500, 'f');
  Settings statusAlone;
  for (const char* name :
       {"TRYTCP",     "TCPPORT",  "UDPPORT",          "VPN_PRE",     "VPN_SEC",    "VPN1",
        "VPN2",       "VPN3",     "VPNTIMEOUT",       "SIP",         "IVR",        "RTPBUNDLE",
        "RTPPADDING", "PINGTIME", "BALANCEPRE",       "BALANCEPOST", "BALANCEURL", "PINTYPE",
        "DIALERNAME", "FOOTER",   "TEMPSTATUSTIMEOUT"}) {
    statusAlone.emplace_back(name, "(absent)");
  }
  const Case cases[] = {
      {"refused with a message",
       {},
       "fault portal refuse Account blocked",
       "Account blocked",
       [](PortalSignIn& d) { EXPECT_EQ(d.Agent().ConnectionStatusValue(), 8); }},
      {"STATUS 0 alone", {}, "fault portal status 0", "Internet error", spacedRetries},
      {"STATUS empty", {}, "fault portal status", "Internet error", spacedRetries},
      {"UDPPORT without a test port", {{"UDPPORT", "{udp}"}}, "", "Registered", nullptr},
      {"VPNTIMEOUT 9:1:1", {{"VPNTIMEOUT", "9:1:1"}}, "", "Registered", nullptr},
      {"VPNTIMEOUT 0", {{"VPNTIMEOUT", "0"}}, "", "Registered", nullptr},
      {"PINGTIME 7", {{"PINGTIME", "7"}}, "", "Registered", keepAlive(15)},
      {"PINGTIME 60", {{"PINGTIME", "60"}}, "", "Registered", keepAlive(60)},
      {"PINTYPE 3", {{"PINTYPE", "3"}}, "", "Registered", nullptr},
      {"VPN_PRE 5", {{"VPN_PRE", "5"}}, "", "Registered", nullptr},
      {"VPN_PRE 50", {{"VPN_PRE", "50"}}, "", "Registered", nullptr},
      {"caller id reworked",
       {{"USERPHONE", "0"}},
       "",
       "Registered",
       [](PortalSignIn& d) {
         EXPECT_NE(d.Command("registrations").find("callerid=440207 "), std::string::npos);
       },
       "+44 (020) 7"},
      {"over 10000 bytes, cut before parsing", {{"FILLER", filler}}, "", "Registered", nullptr},
      {"STATUS 1 alone", statusAlone, "", "VPN not found", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortalSignIn dialer(c.settings, c.callerId);
    ASSERT_TRUE(dialer.Started());
    if (!c.faultCommand.empty()) dialer.Command(c.faultCommand);
    EXPECT_EQ(dialer.SignIn(), c.result);
    if (c.check) c.check(dialer);
  }
}

}  // namespace

namespace {

// What the lab's "calls" listing says of the call to number, as its "name=value" fields.
std::string CallField(const std::string& calls, const std::string& number,
                      const std::string& name) {
  const size_t line = calls.find(" number=" + number + " ");
  if (line == std::string::npos) return {};
  const size_t end = calls.find('\n', line);
  const size_t at = calls.find(" " + name + "=", line);
  if (at == std::string::npos || at > end) return {};
  const size_t value = at + name.size() + 2;
  return calls.substr(value, calls.find_first_of(" \n", value) - value);
}

class EchoCallVoice : public ::testing::TestWithParam<const char*> {};

// Whatever RTPBUNDLE says, the microphone's whole voice reaches the far end: the lab counts the
// payload bytes of an echo call at the codec's rate, 1000 bytes a second (10 bytes per 10 ms),
// within a few percent, and no frame carries more than the 1000 bytes a media frame holds.
TEST_P(EchoCallVoice, TheWholeVoiceOfAnEchoCallGoesOutAtEveryBundleSize) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("corvane-bundle-" + std::string(GetParam()) + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::vector<int16_t> tone(8000 * 2);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / 8000.0));
  }
  WriteWav(folder / "in.wav", tone, 8000, 1);
  {
    AudioEngineSymbian engine(
        MakeWavFileBackend((folder / "in.wav").string(), (folder / "out.wav").string()),
        [](const std::string&) {});
    engine.Start();
    PortalSignIn dialer({{"RTPBUNDLE", GetParam()}}, "5551001", &engine);
    ASSERT_TRUE(dialer.Started());
    ASSERT_EQ(dialer.SignIn(), "Registered");
    dialer.Agent().Dial(FixedBuffer("9000"));
    ASSERT_TRUE(
        dialer.TickUntil([&] { return dialer.Agent().CallStateValue() == kConnected; }, 30s));
    dialer.TickUntil([] { return false; }, 6s);
    const std::string calls = dialer.Command("calls");
    dialer.Agent().HangUp();
    const std::string rate = CallField(calls, "9000", "voice_rate");
    ASSERT_FALSE(rate.empty()) << calls;
    EXPECT_NEAR(std::stoi(rate), 1000, 50) << calls;
    EXPECT_LE(std::stoi(CallField(calls, "9000", "largest_payload")), 1000) << calls;
    const int used = dialer.Agent().Connection().bundleSize;
    EXPECT_TRUE(used >= 200 && used <= 1000 && used % 20 == 0) << used;
    engine.Stop();
  }
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(RtpBundle, EchoCallVoice,
                         ::testing::Values("10", "15", "20", "60", "1000", "1500"));

// An SMS sent between the settings reply and the ticket (from inside the settings' callback,
// the moment PINTYPE 2 has put the relay in front of the SIP text) goes out, and the
// registration image still carries that SIP text whole.
TEST(PortalSession, AnSmsWhileTheSignInAwaitsItsTicketLeavesTheRegistrationWhole) {
  PortalSignIn dialer(std::vector<std::pair<std::string, std::string>>{{"PINTYPE", "2"}});
  ASSERT_TRUE(dialer.Started());
  dialer.Ui().onSettingsResult = [&](int32_t accepted) {
    if (accepted != 1) return;
    EXPECT_EQ(dialer.Agent().ConnectionStateValue(), kFetchingSettings);
    dialer.Agent().SendSmsViaWebService(FixedBuffer("labsms"), FixedBuffer("secret"),
                                        FixedBuffer("5551001"), FixedBuffer("017111"),
                                        FixedBuffer("between"));
  };
  ASSERT_EQ(dialer.SignIn(30s, 0x0A010203), "Registered");
  EXPECT_NE(dialer.Command("registrations").find(" sip=10.1.2.3#5060#lab\n"), std::string::npos)
      << dialer.Command("registrations");
  ASSERT_TRUE(dialer.TickUntil(
      [&] { return dialer.Ui().Count("ShowMessage(server said,SMS Sent)") == 1; }, 10s));
  EXPECT_NE(dialer.Command("messages").find("sms from=5551001 to=017111 text=between\n"),
            std::string::npos)
      << dialer.Command("messages");
}

// A BALANCEURL whose CR LF would add header lines to the dialer's request is not requested;
// the user is told which setting it was.
TEST(PortalSession, ABalanceAddressWithACrLfIsRefused) {
  PortalSignIn dialer;
  ASSERT_TRUE(dialer.Started());
  const std::string url = "http://127.0.0.1:" + std::to_string(dialer.TheLab().Ports().web) +
                          "/balance.php?user=REPLACE";
  ASSERT_NE(dialer.TheLab()
                .Execute({"portal", "set", "BALANCEURL", url + "\r\nX-Injected:", "1"})
                .find("\nok"),
            std::string::npos);
  ASSERT_EQ(dialer.SignIn(), "Registered");
  EXPECT_EQ(dialer.Ui().Count("ShowMessage(Balance,The balance is not fetched: the operator's "
                              "setting BALANCEURL holds a control character)"),
            1);
  EXPECT_EQ(dialer.Agent().Lines().balanceReplies, 0u);
}

}  // namespace
