// The dialer agent over the real poller, against small peers on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "agent/dialer_agent.h"
#include "agent/status_texts.h"
#include "net/system_resolver.h"
#include "net/wpoller.h"
#include "provisioning/relay_wrapping.h"
#include "tests/integration/loopback_peers.h"
#include "tests/support/recording_ui.h"

namespace {

using namespace std::chrono_literals;

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}
FixedBuffer Bytes(const std::string& s) {
  return FixedBuffer(s.data(), static_cast<int>(s.size()));
}

// The settings carry this key to the agent and the relay is built with it; if they differed,
// neither side could unwrap the other's messages.
constexpr char kKey[] = "lab-key";

// The relay's two ports travel as one field joined by a colon, and the 5 sent as prefix length has
// to match the one each test gives UdpRelay. extra goes last, so that cutting an overlong body
// spares the settings before it.
std::string SettingsBody(const UdpRelay& relay, uint16_t webPort, const std::string& extra = "") {
  return "<STATUS>1<UDPPORT>" + std::to_string(relay.RegistrationPort()) + ":" +
         std::to_string(relay.TestPort()) + "<VPN_PRE>5<VPN_SEC>" + kKey +
         "<VPN1>127.0.0.1<BALANCEURL>http://127.0.0.1:" + std::to_string(webPort) +
         "/b?u=REPLACE<BALANCEPRE>Balance=<BALANCEPOST>&<DIALERNAME>Loop</DIALERNAME>" + extra;
}

// Only the body is scrambled, with the same key that Build gives the agent; the headers stay
// readable.
std::string PortalReply(const std::string& body) {
  return "HTTP/1.0 200 OK\r\n\r\n" + Text(XorScramble(Bytes(body), FixedBuffer("J27M")));
}

// rfind limited to position 0 matches at the start only, and each match adds one.
int Count(const std::vector<std::string>& messages, const std::string& prefix) {
  int n = 0;
  for (const auto& m : messages) n += m.rfind(prefix, 0) == 0;
  return n;
}

// Owns one agent and one poller wired to each other. A test creates its peers first, since Build
// needs their port numbers, and then drives the agent from its own thread with TickUntil.
class AgentOverPoller : public ::testing::Test {
 protected:
  void Build(uint16_t portalPort, uint16_t smsPort = 0) {
    poller = std::make_unique<WPoller>(clock, resolver, [this](const std::string& text) {
      // The test reads this list too, so both sides take the lock.
      std::lock_guard guard(messagesLock);
      messages.push_back(text);
    });
    agent = std::make_unique<DialerAgent>(
        &ui, nullptr, FixedBuffer(kCallStateTexts), FixedBuffer(kCallEndTexts),
        FixedBuffer(kSessionStateTexts), FixedBuffer(kSessionErrorTexts),
        FixedBuffer(kBalanceLabel), FixedBuffer(kDurationLabel),
        DialerAgentContext{clock, relayValues, resolver,
                           Bytes("127.0.0.1:" + std::to_string(portalPort)), FixedBuffer("J27M"),
                           Bytes("127.0.0.1:" + std::to_string(smsPort))});
    // Both directions are linked before the poller starts, so its first event already finds a
    // listener.
    agent->SetPoller(poller.get());
    poller->SetListener(agent.get());
    ASSERT_TRUE(poller->Start());
    agent->Start(2010, FixedBuffer("ann"), FixedBuffer("pw"), FixedBuffer("5551234"),
                 FixedBuffer("balanceurl"), 0, 5060, FixedBuffer("123456789"));
  }

  ~AgentOverPoller() override {
    // The poller still points at the agent as its listener, and the agent, declared last, is
    // destroyed first; the poller must therefore have stopped by then. It is null if a test ended
    // before Build.
    if (poller) poller->StopAndWait();
  }

  // Ticks the agent as the window's timer would until done() holds or the time is up.
  bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      agent->Tick();
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    // One more look after the deadline, so a condition met during the last sleep still counts.
    // With a condition that is never true, the call simply ticks for the given time.
    return done();
  }

  // Declared ahead of the poller and the agent, which are handed these objects, so that they are
  // destroyed after both.
  SteadyClock clock;
  SystemResolver resolver;
  RelayValues relayValues;
  RecordingUi ui;
  std::mutex messagesLock;
  std::vector<std::string> messages;
  std::unique_ptr<WPoller> poller;
  std::unique_ptr<DialerAgent> agent;
};

TEST_F(AgentOverPoller, SignsInRegistersTestsTheChannelShowsTheBalanceAndSignsOff) {
  // The servers follow in this order because the portal's reply quotes the ports of the relay and
  // of the web server.
  UdpRelay relay(5, kKey, kDefaultRelayPrefixSource);
  OneShotWebServer web(
      [](const std::string&) { return std::string("HTTP/1.0 200 OK\r\n\r\nBalance=12.50&"); });
  OneShotWebServer portal(
      [&](const std::string&) { return PortalReply(SettingsBody(relay, web.Port())); });
  OneShotWebServer sms([](const std::string&) {
    return std::string("HTTP/1.0 200 OK\r\n\r\n<ErrorCode>0</ErrorCode>");
  });
  Build(portal.Port(), sms.Port());

  // The balance address comes from the settings, so waiting for this line also covers the exchange
  // with the portal.
  ASSERT_TRUE(TickUntil([&] { return Text(agent->BalanceLineText()) == "Balance : 12.50"; }, 10s))
      << Text(agent->StatusLineText()) << " / " << Text(agent->ErrorLineText());
  EXPECT_EQ(Text(agent->StatusLineText()), "Registered");
  EXPECT_EQ(Text(agent->TitleText()), "Loop");
  EXPECT_NE(portal.Requests().at(0).find("GET /ssettings.php?oc=2010&dialeros=0&model=Tessavin "
                                         "HTTP/1.0\r\nHost:127.0.0.1\r\n\r\n"),
            std::string::npos);
  // REPLACE in the balance address has become the user name given to Start.
  EXPECT_NE(web.Requests().at(0).find("GET /b?u=ann HTTP/1.0"), std::string::npos);
  ASSERT_TRUE(TickUntil([&] { return Count(relay.Received(), "[CHANNELTEST:") > 0; }, 5s));

  agent->SendSmsViaWebService(FixedBuffer("svc"), FixedBuffer("pw"), FixedBuffer("100"),
                              FixedBuffer("017111"), FixedBuffer("hello there"));
  ASSERT_TRUE(TickUntil([&] { return ui.Count("ShowMessage(server said,SMS Sent)") == 1; }, 5s));
  EXPECT_NE(sms.Requests().at(0).find("Message=hello%20there HTTP/1.0"), std::string::npos);

  // A long text would make a web address past the 255 characters the poller requests: it is
  // refused with a message, and nothing reaches the service. A text that just fits goes out
  // whole. The second request waits until the first reply's connection has closed, as a new
  // request on an id whose connection is still open goes out on that connection.
  TickUntil([] { return false; }, 500ms);
  const std::string longText(400, 'x');
  agent->SendSmsViaWebService(FixedBuffer("svc"), FixedBuffer("pw"), FixedBuffer("100"),
                              FixedBuffer("017111"), Bytes(longText));
  const auto events = ui.Events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) {
                            // Matched by its opening words, which leaves the rest of the message
                            // free to change.
                            return e.starts_with(
                                "ShowMessage(SMS,SMS not sent: the text is too "
                                "long. It may be ");
                          }),
            1);
  // Has to equal what the agent builds, character for character, because the fitting text is sized
  // from its length. The port can have a varying number of digits, so that size is worked out at
  // run time.
  const std::string prefix = "127.0.0.1:" + std::to_string(sms.Port()) +
                             "/WS/CMPWebService.asmx/SendTextMultiMessage?Username=svc&Password="
                             "pw&From=100&To=017111&Message=";
  // Fills the address to exactly 255 characters; one more would be refused.
  const std::string fitting(255 - prefix.size(), 'x');
  agent->SendSmsViaWebService(FixedBuffer("svc"), FixedBuffer("pw"), FixedBuffer("100"),
                              FixedBuffer("017111"), Bytes(fitting));
  // Two requests are the first message and the fitting one. The refused text would have made a
  // third.
  ASSERT_TRUE(TickUntil([&] { return sms.Requests().size() == 2; }, 5s));
  const std::string whole = sms.Requests()[1];
  EXPECT_NE(whole.find("Message=" + fitting + " HTTP/1.0"), std::string::npos) << whole;

  EXPECT_TRUE(agent->Stop());
  ASSERT_TRUE(TickUntil(
      [&] {
        // Received returns a copy, so the check for empty and the look at the last entry see the
        // same list while the relay keeps adding to its own.
        const auto received = relay.Received();
        return !received.empty() && received.back().find(":3:0:0::]") != std::string::npos;
      },
      5s));
  // The relay acknowledged the registration at once, so its repeats were never sent.
  EXPECT_EQ(Count(relay.Received(), "[REGIMAGE:"), 1);
}

TEST_F(AgentOverPoller, UnacknowledgedRegistrationGoesOutThreeTimes) {
  // This relay hands out tickets but acknowledges nothing, which is what makes the agent repeat
  // its registration.
  UdpRelay relay(5, kKey, kDefaultRelayPrefixSource, UdpRelay::Answers::TicketsOnly);
  // The balance plays no part in this test, so the web port is just a filler.
  OneShotWebServer portal([&](const std::string&) { return PortalReply(SettingsBody(relay, 1)); });
  Build(portal.Port());
  ASSERT_TRUE(TickUntil([&] { return Count(relay.Received(), "[REGIMAGE:") == 3; }, 8s));
  EXPECT_EQ(Text(agent->StatusLineText()), "Registering#");
  const auto received = relay.Received();
  std::vector<std::string> images;
  for (const auto& m : received) {
    if (m.rfind("[REGIMAGE:", 0) == 0) images.push_back(m);
  }
  // A repeat is the same message again, with the same numbers in it. The wait above guarantees
  // that there are three to index.
  EXPECT_EQ(images[0], images[2]);
}

TEST_F(AgentOverPoller, WireFaultsAreDroppedAndOverlongSettingsAreCut) {
  UdpRelay relay(5, kKey, kDefaultRelayPrefixSource);
  // Pushes the settings past the 10000 bytes a buffer can hold. The cut falls inside this footer,
  // so the agent still registers and shows its title.
  const std::string longFooter = "<FOOTER>" + std::string(12000, 'f') + "</FOOTER>";
  OneShotWebServer portal(
      [&](const std::string&) { return PortalReply(SettingsBody(relay, 1, longFooter)); });
  Build(portal.Port());
  ASSERT_TRUE(TickUntil([&] { return Text(agent->StatusLineText()) == "Registered"; }, 10s));
  EXPECT_EQ(Text(agent->TitleText()), "Loop");
  EXPECT_LT(agent->FooterText().Length(), 10000);

  relay.SendRaw("this does not unwrap");
  // Properly wrapped, but with a user key one above the agent's, so it must be ignored as well.
  relay.Send("[IMAGE:1:5:" + std::to_string(relay.userKey() + 1) + ":999:3:0:0:::]");
  // Nothing is expected to change, so there is no condition to wait for: the messages get time to
  // arrive, then one tick handles them.
  std::this_thread::sleep_for(300ms);
  agent->Tick();
  EXPECT_EQ(Text(agent->StatusLineText()), "Registered");

  // With the right user key the message is acted on, although it repeats the 999 of the dropped
  // one.
  relay.Send("[IMAGE:1:5:" + std::to_string(relay.userKey()) + ":999:9:0:0:555::]");
  ASSERT_TRUE(TickUntil([&] { return ui.Count("IncomingCall") > 0; }, 5s));
  EXPECT_EQ(Text(agent->StatusLineText()), "Incoming Ringing#");
}

TEST_F(AgentOverPoller, RefusedPortalEndsInInternetError) {
  uint16_t closedPort = 0;
  {
    // Bound only to obtain a free port. Leaving the block closes the socket, so a connection to
    // that port is refused.
    OneShotWebServer gone([](const std::string&) { return std::string(); });
    closedPort = gone.Port();
  }
  Build(closedPort);
  ASSERT_TRUE(TickUntil([&] { return ui.Count("SettingsResult(0,0,0,1)") == 1; }, 20s));
  EXPECT_EQ(agent->ConnectionStateValue(), kOffline);
  EXPECT_EQ(Text(agent->ErrorLineText()), "Internet error");
  std::lock_guard guard(messagesLock);
  // The failure reaches the user through the settings result and the error line, not through a
  // message from the poller as well.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "TCP connect failed"), 0);
}

TEST_F(AgentOverPoller, SilentRelayIsVpnNotFound) {
  UdpRelay silent(5, kKey, kDefaultRelayPrefixSource, UdpRelay::Answers::None);
  OneShotWebServer portal([&](const std::string&) { return PortalReply(SettingsBody(silent, 1)); });
  Build(portal.Port());
  // Reaching this state first shows that the settings arrived, so going offline afterwards is due
  // to the silent relay.
  ASSERT_TRUE(TickUntil([&] { return agent->ConnectionStateValue() == kAwaitingTicket; }, 5s));
  ASSERT_TRUE(TickUntil([&] { return agent->ConnectionStateValue() == kOffline; }, 12s));
  EXPECT_EQ(Text(agent->ErrorLineText()), "VPN not found");
  // The ticket is requested twice before the agent gives up.
  EXPECT_EQ(Count(silent.Received(), "[GETTICKET:"), 2);
}

}  // namespace
