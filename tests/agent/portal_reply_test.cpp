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

// The body is scrambled with the same key that SlowResolverTest hands to the agent for its portal,
// so the agent can read it back.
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
         Closed(kPortalConnection);
       }},
      {"cut short by a reset, without Content-Length",
       [&, this] {
         Deliver(kPortalConnection,
                 "HTTP/1.0 200 OK\r\n\r\n" + Scrambled(document.substr(0, document.size() / 2)));
         Failed(kPortalConnection);
       }},
      {"whole but ended by a reset, without Content-Length",
       [&, this] {
         Deliver(kPortalConnection, "HTTP/1.0 200 OK\r\n\r\n" + Scrambled(document));
         Failed(kPortalConnection);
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
      {"endless and long",
       [this] {
         Deliver(kPortalConnection, "HTTP/1.0 200 OK\r\n\r\n");
         for (int i = 0; i < 25; ++i) Deliver(kPortalConnection, std::string(4096, 'z'));
         AdvanceMs(kPortalReplyTimeoutMs);
         agent.Tick();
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
      Failed(kPortalConnection);
    } else {
      Closed(kPortalConnection);
    }
    EXPECT_EQ(agent.ConnectionStateValue(), kAwaitingTicket);
  }
}

// A reply is taken once it is whole, whether or not the portal closes: by its Content-Length
// at once, without it at the ordinary close. Past its first 10000 bytes a reply is only counted,
// and it still signs in with one fetch.
TEST_F(AgentTest, AWholeReplyIsTakenOnceItIsWholeHoweverLong) {
  const std::string body = Scrambled(std::string(kSettings) + "<PAD>" + std::string(100000, 'p'));
  const std::string length = std::to_string(body.size());
  struct Case {
    const char* name;
    std::string reply;
    bool close;  // the portal closes after the reply
  };
  const Case cases[] = {
      {"short, Content-Length, held open",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() - 100005) + "\r\n\r\n" +
           body.substr(0, body.size() - 100005),
       false},
      {"100 KB, Content-Length, held open",
       "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + body, false},
      {"100 KB, Content-Length, closed",
       "HTTP/1.0 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + body, true},
      {"100 KB, no Content-Length, closed", "HTTP/1.0 200 OK\r\n\r\n" + body, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTest::TearDown();
    poller.Clear();
    Start();
    agent.OnPollerReady(true, 1);
    agent.Tick();
    for (size_t at = 0; at < c.reply.size(); at += 4096) {
      Deliver(kPortalConnection, c.reply.substr(at, 4096));
    }
    if (c.close) Closed(kPortalConnection);
    EXPECT_EQ(agent.ConnectionStateValue(), kAwaitingTicket);
    EXPECT_EQ(Text(agent.FooterText()), "Foot");
    EXPECT_EQ(poller.OfKind(RequestKind::HttpGet).size(), 1u);
    // Taken without the close, the reply's connection is closed by the dialer.
    EXPECT_FALSE(poller.OfKind(RequestKind::Close).empty());
    // The portal's close, or a last stray byte, changes nothing once the reply was taken.
    Deliver(kPortalConnection, "x");
    Closed(kPortalConnection);
    EXPECT_EQ(agent.ConnectionStateValue(), kAwaitingTicket);
    EXPECT_EQ(poller.OfKind(RequestKind::HttpGet).size(), 1u);
  }
}

// A reply taken by its Content-Length and found unusable is fetched again on the same
// connection id; what the poller still reports of the earlier connection (its last bytes, its
// end) is recognised by its request number and leaves the new request alone.
TEST_F(AgentTest, TheEndOfAConnectionGivenUpLeavesTheNextRequestAlone) {
  Start();
  agent.OnPollerReady(true, 1);
  agent.Tick();
  const uint32_t first = poller.LatestRequest(kPortalConnection);
  const std::string junk = Scrambled("<NOSTATUS>");
  Deliver(kPortalConnection,
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(junk.size()) + "\r\n\r\n" + junk);
  const uint32_t second = poller.LatestRequest(kPortalConnection);
  ASSERT_NE(second, first);
  const size_t posted = poller.posts.size();

  for (int late = 0; late < 2; ++late) {
    agent.OnData(kPortalConnection, FixedBuffer("HTTP/1.0 200 OK\r\n\r\n"), 19, first);
    agent.OnConnectionClosed(kPortalConnection, first);
    agent.OnConnectionFailed(kPortalConnection, first);
  }
  EXPECT_EQ(poller.posts.size(), posted);  // no close of the new request's id, no fetch
  EXPECT_EQ(agent.ConnectionStateValue(), kFetchingSettings);

  // The deadline gives the second request up: its end, told later, is stale in its turn.
  AdvanceMs(kPortalReplyTimeoutMs + kFirstPortalRetryPauseMs);
  agent.Tick();
  const uint32_t third = poller.LatestRequest(kPortalConnection);
  ASSERT_NE(third, second);
  const size_t afterTimeout = poller.posts.size();
  agent.OnConnectionClosed(kPortalConnection, second);
  EXPECT_EQ(poller.posts.size(), afterTimeout);

  PortalAnswers(kSettings);
  EXPECT_EQ(agent.ConnectionStateValue(), kAwaitingTicket);
  EXPECT_EQ(poller.OfKind(RequestKind::HttpGet).size(), 3u);
}

// After an unusable reply the next fetch waits, 0.5 s doubling to 2 s, but never past the time
// the attempt had left, so seven attempts still end within seven times the reply time limit;
// a connection that brought nothing is tried again at once.
TEST_F(AgentTest, FetchesAfterAnUnusableReplyAreSpacedWithinEachAttemptsTime) {
  struct Case {
    const char* name;
    int64_t answerAfterMs;  // when in each attempt the unusable reply ends; -1 never, -2 no reply
    std::vector<int> delays;
  };
  const Case cases[] = {
      {"answered at once", 0, {0, 500, 1000, 2000, 2000, 2000, 2000}},
      {"answered late in the attempt", 9700, {0, 300, 300, 300, 300, 300, 300}},
      {"never answered", -1, {0, 0, 0, 0, 0, 0, 0}},
      {"refused, or closed with nothing", -2, {0, 0, 0, 0, 0, 0, 0}},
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
      const int delay = poller.OfKind(RequestKind::HttpGet).back().delayMs;
      AdvanceMs(delay);
      if (c.answerAfterMs == -1) {
        AdvanceMs(kPortalReplyTimeoutMs);
        agent.Tick();
      } else if (c.answerAfterMs == -2) {
        Failed(kPortalConnection);
      } else {
        AdvanceMs(c.answerAfterMs);
        PortalAnswers("<NOSTATUS>");
      }
    }
    std::vector<int> delays;
    for (const auto& get : poller.OfKind(RequestKind::HttpGet)) delays.push_back(get.delayMs);
    EXPECT_EQ(delays, c.delays);
    EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
    EXPECT_EQ(ui.Notable().back(), "SettingsResult(0,0,0,1)");
  }
}

// A resolver that holds every lookup until the test lets it go.
class HeldResolver : public HostResolver {
 public:
  // Announces that a lookup has started, then blocks until Release. Both conditions share one
  // condition variable, hence notify_all. Since released_ is never cleared, later lookups return
  // at once.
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
  // The members are mutable because ResolveIpv4 is a const override that has to record its
  // progress.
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
                 static_cast<int>(body.size()) + 19, poller.LatestRequest(kPortalConnection));
  }

  // Closes the reply on another thread, which then waits in the resolver.
  std::thread CloseWhileResolving() {
    std::thread closer([this] {
      agent.OnConnectionClosed(kPortalConnection, poller.LatestRequest(kPortalConnection));
    });
    resolver.WaitUntilHeld();
    return closer;
  }

  // Runs an agent operation on a third thread; false when it did not return while the
  // resolver was held.
  bool ReturnsWhileHeld(std::function<void()> operation) {
    // A deferred task would never report ready from wait_for, so the launch policy is given
    // explicitly.
    auto done = std::async(std::launch::async, std::move(operation));
    return done.wait_for(30s) == std::future_status::ready;
  }

  // The agent is declared last, so the objects handed to its constructor are built before it and
  // destroyed after it.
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
  // Release and join come before the checks: ASSERT_EQ can leave the test early, and destroying a
  // thread that is still joinable ends the process.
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
  // The hang-up lands between the start of the lookup and its result, so the address that arrives
  // later must open no relay connection and must not move the state off offline.
  const bool answered = ReturnsWhileHeld([this] { agent.HangUp(); });
  resolver.Release();
  closer.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
  EXPECT_EQ(agent.ConnectionStatusValue(), 6);
  EXPECT_TRUE(poller.OfKind(RequestKind::OpenUdp).empty());
}

}  // namespace
