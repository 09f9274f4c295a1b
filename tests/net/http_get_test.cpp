#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "tests/net/net_test_support.h"

namespace {

using Kind = PollerEvent::Kind;

std::string LoopbackUrl(const std::string& host, uint16_t port, const std::string& rest) {
  return host + ":" + std::to_string(port) + rest;
}

TEST_F(PollerTest, HttpGetWritesTheExactRequestText) {
  struct Case {
    int id;
    std::string host;
    std::string rest;
    std::string request;
  };
  const Case cases[] = {
      {128, "http://127.0.0.1", "/a/b?c=1", "GET /a/b?c=1 HTTP/1.0\r\nHost:127.0.0.1\r\n\r\n"},
      {129, "HTTP://127.0.0.1", "", "GET / HTTP/1.0\r\nHost:127.0.0.1\r\n\r\n"},
      {131, "portal.test", "/ssettings.php?oc=7",
       "GET /ssettings.php?oc=7 HTTP/1.0\r\n"
       "Host:portal.test\r\n\r\n"},
  };
  ASSERT_TRUE(poller.Start());
  for (const Case& c : cases) {
    TcpPeer web;
    poller.PostHttpGet(c.id, Bytes(LoopbackUrl(c.host, web.Port(), c.rest)), 2, 0, 1);
    ASSERT_TRUE(web.WaitForReceived(0, "\r\n\r\n")) << c.host;
    EXPECT_EQ(web.Received(0), c.request);
  }
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(PollerTest, HttpReplyArrivesInChunksThenTheClose) {
  TcpPeer web;
  poller.PostHttpGet(128, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/x")), 2, 0, 1);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(web.WaitForReceived(0, "\r\n\r\n"));

  const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
  std::string body;
  for (int i = 0; body.size() < 10000; ++i) body += std::to_string(i) + ",";
  web.Send(0, head);
  ASSERT_TRUE(listener.WaitForData(128, head));
  web.Send(0, body);
  ASSERT_TRUE(listener.WaitForData(128, body));
  web.Close(0);
  ASSERT_TRUE(listener.WaitForCount(Kind::Closed, 128, 1));

  EXPECT_EQ(listener.DataOf(128), head + body);
  int chunks = 0;
  for (const PollerEvent& e : listener.Events()) {
    if (e.kind != Kind::Data) continue;
    ++chunks;
    EXPECT_LE(e.data.size(), static_cast<size_t>(WPoller::kReadSize));
  }
  EXPECT_GE(chunks, 4);
  EXPECT_EQ(listener.Count(Kind::Closed, 128), 1);
}

TEST_F(PollerTest, HttpGetThatCannotConnectEndsInConnectionFailedAndTheIdIsReusable) {
  RefusingPort refusing;
  TcpPeer web;
  // A host that does not resolve must reach nothing, not a local server on that port.
  poller.PostHttpGet(128, Bytes(LoopbackUrl("http://127.0.0.1", refusing.Port(), "/x")), 2, 0, 1);
  poller.PostHttpGet(129, Bytes(LoopbackUrl("http://nowhere.test", web.Port(), "/x")), 5, 0, 1);
  // A port past 65535 is no port: cut to 16 bits it would name the server's.
  const std::string pastLastPort = std::to_string(web.Port() + 65536);
  poller.PostHttpGet(131, Bytes("http://127.0.0.1:" + pastLastPort + "/x"), 7, 0, 1);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(listener.WaitForCount(Kind::Failed, 128, 1));
  ASSERT_TRUE(listener.WaitForCount(Kind::Failed, 129, 1));
  ASSERT_TRUE(listener.WaitForCount(Kind::Failed, 131, 1));
  for (const int id : {128, 129, 131}) EXPECT_EQ(listener.Count(Kind::Closed, id), 0) << id;
  EXPECT_EQ(listener.Count(Kind::Data, 128), 0);
  EXPECT_EQ(web.Connections(), 0);
  EXPECT_TRUE(messages.Messages().empty());

  poller.PostHttpGet(128, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/again")), 2, 0, 1);
  EXPECT_TRUE(web.WaitForReceived(0, "GET /again HTTP/1.0\r\n"));
}

TEST_F(PollerTest, HttpGetOnAnOpenConnectionGoesOutOnIt) {
  TcpPeer web;
  const std::string first = "GET /first HTTP/1.0\r\nHost:127.0.0.1\r\n\r\n";
  const std::string second = "GET /second HTTP/1.0\r\nHost:127.0.0.1\r\n\r\n";
  poller.PostHttpGet(129, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/first")), 5, 0, 1);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(web.WaitForReceived(0, first));
  web.Send(0, "reply1");
  ASSERT_TRUE(listener.WaitForData(129, "reply1"));

  poller.PostHttpGet(129, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/second")), 5, 0, 1);
  ASSERT_TRUE(web.WaitForReceived(0, second));
  EXPECT_EQ(web.Received(0), first + second);
  EXPECT_EQ(web.Connections(), 1);
  EXPECT_EQ(listener.Count(Kind::Closed, 129), 0);
}

TEST_F(PollerTest, HttpGetWithoutAFreeSlotSaysSoAndSendsNothing) {
  UdpEchoPeer echo;
  TcpPeer web;
  for (int id = 1; id <= WPoller::kSlotCount; ++id) {
    poller.PostOpenUdp(id, kLoopback, echo.Port(), 0);
  }
  poller.PostHttpGet(128, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/x")), 2, 0, 1);
  poller.PostSend(1, Bytes("marker"), 0, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(listener.WaitForData(1, "marker"));
  EXPECT_TRUE(WaitUntil([&] { return messages.Contains("Error adding tcp socket"); }));
  EXPECT_EQ(web.Connections(), 0);
}

// Plays the dialer agent taking a reply whole from its first chunk: inside that OnData it gives
// the connection up and asks again on the same id, with a new request number. Before that it
// holds the poller thread in the first datagram of id 1, so the test can line up what waits on
// the portal connection.
class AskAgainListener : public WPollerListener {
 public:
  AskAgainListener(WPoller& poller, WPollerListener& inner, FixedBuffer secondUrl)
      : poller_(poller), inner_(inner), secondUrl_(std::move(secondUrl)) {}
  void OnPollerReady(bool ok, int value) override { inner_.OnPollerReady(ok, value); }
  void OnConnectionClosed(int id, uint32_t request) override {
    inner_.OnConnectionClosed(id, request);
  }
  void OnConnectionFailed(int id, uint32_t request) override {
    inner_.OnConnectionFailed(id, request);
  }
  void OnData(int id, const FixedBuffer& data, int length, uint32_t request) override {
    inner_.OnData(id, data, length, request);
    if (id == 128 && request == 1 && !askedAgain_) {
      askedAgain_ = true;
      poller_.PostClose(128);
      poller_.PostHttpGet(128, secondUrl_, 2, 0, 2);
    }
    if (id != 1) return;
    std::unique_lock lock(mutex_);
    if (held_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  WPoller& poller_;
  WPollerListener& inner_;
  const FixedBuffer secondUrl_;
  bool askedAgain_ = false;  // the poller thread's only
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// The reply fills a whole read and the portal's close waits behind it, so the poller reads the
// end of the connection in the same pass, right after the listener gave it up and asked again:
// that end is reported under the first request's number, and the second request goes out on
// a connection of its own and is answered under its own.
TEST_F(PollerTest, TheEndOfAConnectionGivenUpSparesTheNextRequestOnItsId) {
  TcpPeer web;
  UdpEchoPeer echo;
  AskAgainListener asking(poller, listener,
                          Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/second")));
  poller.SetListener(&asking);
  // Whatever fails, the poller stops before the listener it calls goes.
  struct StopFirst {
    AskAgainListener& asking;
    WPoller& poller;
    ~StopFirst() {
      asking.Release();
      poller.StopAndWait();
    }
  } stopFirst{asking, poller};
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  poller.PostHttpGet(128, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/first")), 2, 0, 1);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(web.WaitForReceived(0, "GET /first HTTP/1.0\r\n"));
  poller.PostSend(1, Bytes("hold"), 0, 0);
  asking.WaitUntilHeld();
  const std::string reply(WPoller::kReadSize, 'r');
  web.Send(0, reply);
  web.Close(0);
  asking.Release();

  ASSERT_TRUE(web.WaitForReceived(1, "GET /second HTTP/1.0\r\n"));
  web.Send(1, "second reply");
  ASSERT_TRUE(listener.WaitForData(128, reply + "second reply"));
  std::vector<std::pair<Kind, uint32_t>> seen;
  for (const PollerEvent& e : listener.Events()) {
    if (e.id == 128) seen.emplace_back(e.kind, e.request);
  }
  const std::vector<std::pair<Kind, uint32_t>> expected = {
      {Kind::Data, 1}, {Kind::Closed, 1}, {Kind::Data, 2}};
  EXPECT_EQ(seen, expected);
}

}  // namespace

namespace {

// Answers "slow.test" with 127.0.0.1, each lookup only once the test has released it.
class LatchResolver final : public HostResolver {
 public:
  uint32_t ResolveIpv4(const std::string& host) const override {
    std::unique_lock lock(mutex_);
    const int ticket = ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ >= ticket; });
    return host == "slow.test" ? kLoopback : 0;
  }
  // True once count lookups have begun, false when the deadline passed first.
  bool WaitUntilEntered(int count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return entered_ >= count; });
  }
  void Release(int count = 1) {
    std::lock_guard lock(mutex_);
    released_ += count;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int entered_ = 0;
  int released_ = 0;
};

class SlowLookupTest : public ::testing::Test {
 protected:
  SlowLookupTest() { poller.SetListener(&listener); }
  // A lookup left hanging by a failed assertion must not hold up the poller's destructor.
  ~SlowLookupTest() override { resolver.Release(1000); }

  static FixedBuffer SlowUrl(uint16_t port, const std::string& path) {
    return Bytes("http://slow.test:" + std::to_string(port) + path);
  }

  ManualClock clock{100000};
  LatchResolver resolver;
  MessageLog messages;
  RecordingListener listener;
  WPoller poller{clock, resolver, messages.Sink()};
};

TEST_F(SlowLookupTest, AHangingLookupHoldsUpNeitherPostingNorOtherConnections) {
  TcpPeer web;
  UdpEchoPeer echo;
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  ASSERT_TRUE(poller.Start());
  poller.PostHttpGet(128, SlowUrl(web.Port(), "/x"), 2, 0, 1);
  ASSERT_TRUE(resolver.WaitUntilEntered(1));

  // The lookup is still blocked: posting returns, and another connection is served.
  EXPECT_TRUE(poller.PostSend(128, Bytes("after"), 2, 0));
  EXPECT_TRUE(poller.PostSend(1, Bytes("meanwhile"), 0, 0));
  ASSERT_TRUE(listener.WaitForData(1, "meanwhile"));
  EXPECT_EQ(web.Connections(), 0);

  resolver.Release();
  ASSERT_TRUE(web.WaitForReceived(0, "after"));
  EXPECT_EQ(web.Received(0), "GET /x HTTP/1.0\r\nHost:slow.test\r\n\r\nafter");
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(SlowLookupTest, ACloseCancelOrRestartDuringTheLookupWins) {
  // Each case fetches on an id of its own: the previous case's connection may still be seen to
  // end, and the poller's close of an ended connection drops every request of its id.
  struct Case {
    const char* what;
    int id;
    std::function<void()> interrupt;
  };
  const Case cases[] = {
      {"close", 128, [&] { poller.PostClose(128); }},
      {"cancel by tag", 129, [&] { poller.CancelQueued(-1, 2); }},
      // A restart drops what was queued before it was carried out, so the next fetch waits.
      {"restart", 130,
       [&] {
         poller.PostRestart();
         ASSERT_TRUE(listener.WaitForCount(Kind::Ready, 1, 1));
       }},
  };
  ASSERT_TRUE(poller.Start());
  int lookups = 0;
  for (const Case& c : cases) {
    TcpPeer web;
    poller.PostHttpGet(c.id, SlowUrl(web.Port(), "/stale"), 2, 0, 1);
    ASSERT_TRUE(resolver.WaitUntilEntered(++lookups)) << c.what;
    c.interrupt();
    poller.PostHttpGet(c.id, SlowUrl(web.Port(), "/fresh"), 2, 0, 1);
    resolver.Release();
    // The second fetch is looked up only once the first answer has been thrown away.
    ASSERT_TRUE(resolver.WaitUntilEntered(++lookups)) << c.what;
    resolver.Release();
    ASSERT_TRUE(web.WaitForReceived(0, "\r\n\r\n")) << c.what;
    EXPECT_EQ(web.Received(0), "GET /fresh HTTP/1.0\r\nHost:slow.test\r\n\r\n") << c.what;
    EXPECT_EQ(web.Connections(), 1) << c.what;
  }
}

}  // namespace
