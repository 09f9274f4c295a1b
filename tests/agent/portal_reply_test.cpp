// The settings reply at the agent: incomplete, endless, trickling and oversized replies, and
// the relays' names resolved without the agent's lock.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <thread>

#include "tests/agent/agent_fixture.h"

namespace {

using namespace std::chrono_literals;

std::string Scrambled(const std::string& body) {
  return Text(XorScramble(FixedBuffer(body.c_str()), FixedBuffer("J27M")));
}

TEST_F(AgentTest, IncompleteSettingsRepliesAreRetriedThenInternetError) {
  const std::string document = kSettings;
  struct Case {
    const char* name;
    std::function<void()> answer;
  };
  const Case cases[] = {
      {"shorter than its Content-Length",
       [&, this] {
         Deliver(kPortalConnection,
                 "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(document.size() + 1) +
                     "\r\n\r\n" + Scrambled(document));
         agent.OnConnectionClosed(kPortalConnection);
       }},
      {"cut short by a reset, without Content-Length",
       [&, this] {
         Deliver(kPortalConnection,
                 "HTTP/1.0 200 OK\r\n\r\n" + Scrambled(document.substr(0, document.size() / 2)));
         agent.OnConnectionFailed(kPortalConnection);
       }},
      {"whole but ended by a reset, without Content-Length",
       [&, this] {
         Deliver(kPortalConnection, "HTTP/1.0 200 OK\r\n\r\n" + Scrambled(document));
         agent.OnConnectionFailed(kPortalConnection);
       }},
      {"endless",
       [this] {
         AdvanceMs(kPortalReplyTimeoutMs);
         agent.Tick();
       }},
      {"trickling",
       [this] {
         for (int second = 0; second < 10; ++second) {
           Deliver(kPortalConnection, second == 0 ? "HTTP/1.0 200 OK\r\n\r\n" : "x");
           AdvanceMs(1000);
           agent.Tick();
         }
       }},
      {"over the size limit",
       [this] {
         Deliver(kPortalConnection, "HTTP/1.0 200 OK\r\n\r\n");
         for (int i = 0; i < kPortalReplyLimit / 4096 + 1; ++i) {
           Deliver(kPortalConnection, std::string(4096, 'z'));
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTest::TearDown();
    poller.Clear();
    ui.Clear();
    Start();
    agent.OnPollerReady(true, 1);
    agent.Tick();
    for (int attempt = 0; attempt < 7; ++attempt) {
      ASSERT_EQ(agent.ConnectionStateValue(), kFetchingSettings) << "attempt " << attempt;
      c.answer();
    }
    EXPECT_EQ(poller.OfKind(RequestKind::HttpGet).size(), 7u);
    EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
    EXPECT_EQ(Text(agent.ErrorLineText()), "Internet error");
    EXPECT_EQ(ui.Notable().back(), "SettingsResult(0,0,0,1)");
  }
}

TEST_F(AgentTest, AWholeReplyIsAcceptedHoweverItsValuesAreClosed) {
  const std::string body = Scrambled(kSettings);
  const std::string length = std::to_string(body.size());
  struct Case {
    const char* name;
    std::string headers;
    bool reset;  // the connection ends with a reset in place of the ordinary close
  };
  const Case cases[] = {
      {"no Content-Length, ordinary close", "HTTP/1.0 200 OK", false},
      {"Content-Length, ordinary close", "HTTP/1.0 200 OK\r\nContent-Length: " + length, false},
      {"Content-Length, reset after the body", "HTTP/1.1 200 OK\r\ncontent-length:" + length, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTest::TearDown();
    poller.Clear();
    Start();
    agent.OnPollerReady(true, 1);
    agent.Tick();
    Deliver(kPortalConnection, c.headers + "\r\n\r\n" + body.substr(0, 100));
    Deliver(kPortalConnection, body.substr(100));
    if (c.reset) {
      agent.OnConnectionFailed(kPortalConnection);
    } else {
      agent.OnConnectionClosed(kPortalConnection);
    }
    EXPECT_EQ(agent.ConnectionStateValue(), kAwaitingTicket);
  }
}

// A resolver that holds every lookup until the test lets it go.
class HeldResolver : public HostResolver {
 public:
  uint32_t ResolveIpv4(const std::string&) const override {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return 0x0A000009u;
  }
  void WaitUntilHeld() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }
  void Release() const {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool waiting_ = false;
  mutable bool released_ = false;
};

class SlowResolverTest : public ::testing::Test {
 protected:
  SlowResolverTest()
      : agent(&ui, nullptr, FixedBuffer(kCallStateTexts), FixedBuffer(kCallEndTexts),
              FixedBuffer(kSessionStateTexts), FixedBuffer(kSessionErrorTexts),
              FixedBuffer(kBalanceLabel), FixedBuffer(kDurationLabel),
              DialerAgentContext{clock, relay, resolver, FixedBuffer("portal.lab"),
                                 FixedBuffer("J27M"), FixedBuffer("sms.lab")},
              keys) {
    agent.SetPoller(&poller);
    agent.Start(2010, FixedBuffer("ann"), FixedBuffer("pw"), FixedBuffer("5551234"),
                FixedBuffer("balanceurl"), 0, 5060, FixedBuffer("123456789"));
    agent.OnPollerReady(true, 1);
    agent.Tick();
    const std::string body =
        Scrambled("<STATUS>1<UDPPORT>5060:5070<VPN_PRE>4<VPN_SEC>key<VPN1>relay.example</VPN1>");
    agent.OnData(kPortalConnection, FixedBuffer(("HTTP/1.0 200 OK\r\n\r\n" + body).c_str()),
                 static_cast<int>(body.size()) + 19);
  }

  // Closes the reply on another thread, which then waits in the resolver.
  std::thread CloseWhileResolving() {
    std::thread closer([this] { agent.OnConnectionClosed(kPortalConnection); });
    resolver.WaitUntilHeld();
    return closer;
  }

  // Runs an agent operation on a third thread; false when it did not return while the
  // resolver was held.
  bool ReturnsWhileHeld(std::function<void()> operation) {
    auto done = std::async(std::launch::async, std::move(operation));
    return done.wait_for(30s) == std::future_status::ready;
  }

  ManualClock clock{1000000};
  RelayValues relay;
  HeldResolver resolver;
  KeyCounter keys;
  RecordingPoller poller;
  RecordingUi ui;
  DialerAgent agent;
};

TEST_F(SlowResolverTest, TheAgentAnswersWhileARelayNameResolves) {
  std::thread closer = CloseWhileResolving();
  const bool answered = ReturnsWhileHeld([this] {
    agent.StatusLineText();
    agent.Tick();
  });
  resolver.Release();
  closer.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(agent.ConnectionStateValue(), kAwaitingTicket);
  const auto opens = poller.OfKind(RequestKind::OpenUdp);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].address, 0x0A000009u);
}

TEST_F(SlowResolverTest, AnAttemptCancelledWhileResolvingIsNotApplied) {
  std::thread closer = CloseWhileResolving();
  const bool answered = ReturnsWhileHeld([this] { agent.HangUp(); });
  resolver.Release();
  closer.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
  EXPECT_EQ(agent.ConnectionStatusValue(), 6);
  EXPECT_TRUE(poller.OfKind(RequestKind::OpenUdp).empty());
}

}  // namespace
