// The whole sign-in, the dialer agent over the real poller, against the lab's portal in every
// form a portal may write its settings reply in, and with the settings of the edge cases: each
// ends in Registered, or in the result those settings call for.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/dialer_agent.h"
#include "agent/status_texts.h"
#include "lab/lab.h"
#include "net/system_resolver.h"
#include "net/wpoller.h"
#include "provisioning/relay_wrapping.h"
#include "tests/support/recording_ui.h"

namespace {

using namespace std::chrono_literals;

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

// One lab operator in this process, and one dialer agent over a poller signing in to it.
class PortalSignIn {
 public:
  explicit PortalSignIn(const std::vector<std::pair<std::string, std::string>>& portal = {},
                        const char* callerId = "5551001")
      : log_(clock_) {
    log_.OpenFile("/dev/null");
    LabConfig config;
    config.accounts = {{"ann", "pw1", "5551001", 100000}};
    config.portalSettings = portal;
    lab_ = std::make_unique<Lab>(config, clock_, log_);
    std::string error;
    started_ = lab_->Start(LabPorts{}, error);
    EXPECT_TRUE(started_) << error;
    poller_ = std::make_unique<WPoller>(clock_, resolver_, [](const std::string&) {});
    agent_ = std::make_unique<DialerAgent>(
        &ui_, nullptr, FixedBuffer(kCallStateTexts), FixedBuffer(kCallEndTexts),
        FixedBuffer(kSessionStateTexts), FixedBuffer(kSessionErrorTexts),
        FixedBuffer(kBalanceLabel), FixedBuffer(kDurationLabel),
        DialerAgentContext{
            clock_, relayValues_, resolver_,
            FixedBuffer(("127.0.0.1:" + std::to_string(lab_->Ports().portal)).c_str()),
            FixedBuffer("J27M"), FixedBuffer("127.0.0.1:1")});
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
  // again; the status line, or the error line when offline.
  std::string SignIn(std::chrono::milliseconds timeout = 30s) {
    agent_->Start(2010, FixedBuffer("ann"), FixedBuffer("pw1"), FixedBuffer(callerId_.c_str()),
                  FixedBuffer("balanceurl"), 0, 5060, FixedBuffer("123456789"));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      agent_->Tick();
      if (agent_->CallStateValue() == kRegistered) return Text(agent_->StatusLineText());
      if (agent_->ConnectionStateValue() == kOffline) return Text(agent_->ErrorLineText());
      std::this_thread::sleep_for(20ms);
    }
    return "(still " + Text(agent_->StatusLineText()) + ")";
  }

  DialerAgent& Agent() { return *agent_; }
  Lab& TheLab() { return *lab_; }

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

TEST(PortalDialects, EveryFormOfTheSettingsReplySignsIn) {
  PortalSignIn dialer;
  ASSERT_TRUE(dialer.Started());
  struct Case {
    std::vector<std::string> dialect;  // "portal ..." commands after "portal default"
    std::string result;
  };
  const Case cases[] = {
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
      // Cut short, which only a Content-Length or the reset in place of the close tells.
      {{"length on", "cut 200"}, "Internet error"},
      {{"length on", "cut 200", "pieces 50 5"}, "Internet error"},
      {{"cut 200", "end reset"}, "Internet error"},
      {{"end reset"}, "Internet error"},
  };
  for (const Case& c : cases) {
    std::string name = "portal";
    ASSERT_EQ(dialer.Command("portal default").substr(0, 7), "portal ");
    for (const std::string& command : c.dialect) {
      name += " / " + command;
      ASSERT_EQ(dialer.Command("portal " + command).substr(0, 7), "portal ") << command;
    }
    SCOPED_TRACE(name);
    EXPECT_EQ(dialer.SignIn(), c.result);
  }
}

TEST(PortalDialects, TheEdgeCasesOfTheSettingsEndAsTheySay) {
  using Settings = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    Settings settings;
    std::string faultCommand;
    std::string result;
    std::function<void(PortalSignIn&)> check;
    const char* callerId = "5551001";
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
      {"STATUS 0 alone", {}, "fault portal status 0", "Internet error", nullptr},
      {"STATUS empty", {}, "fault portal status", "Internet error", nullptr},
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
