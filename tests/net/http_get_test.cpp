#include <gtest/gtest.h>

#include <string>

#include "net_test_support.h"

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
    poller.PostHttpGet(c.id, Bytes(LoopbackUrl(c.host, web.Port(), c.rest)), 2, 0);
    ASSERT_TRUE(web.WaitForReceived(0, "\r\n\r\n")) << c.host;
    EXPECT_EQ(web.Received(0), c.request);
  }
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(PollerTest, HttpReplyArrivesInChunksThenTheClose) {
  TcpPeer web;
  poller.PostHttpGet(128, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/x")), 2, 0);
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

TEST_F(PollerTest, HttpGetThatCannotConnectEndsInConnectionClosedAndTheIdIsReusable) {
  RefusingPort refusing;
  TcpPeer web;
  // A host that does not resolve must reach nothing, not a local server on that port.
  poller.PostHttpGet(128, Bytes(LoopbackUrl("http://127.0.0.1", refusing.Port(), "/x")), 2, 0);
  poller.PostHttpGet(129, Bytes(LoopbackUrl("http://nowhere.test", web.Port(), "/x")), 5, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(listener.WaitForCount(Kind::Closed, 128, 1));
  ASSERT_TRUE(listener.WaitForCount(Kind::Closed, 129, 1));
  EXPECT_EQ(listener.Count(Kind::Data, 128), 0);
  EXPECT_EQ(web.Connections(), 0);
  EXPECT_TRUE(messages.Messages().empty());

  poller.PostHttpGet(128, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/again")), 2, 0);
  EXPECT_TRUE(web.WaitForReceived(0, "GET /again HTTP/1.0\r\n"));
}

TEST_F(PollerTest, HttpGetOnAnOpenConnectionGoesOutOnIt) {
  TcpPeer web;
  const std::string first = "GET /first HTTP/1.0\r\nHost:127.0.0.1\r\n\r\n";
  const std::string second = "GET /second HTTP/1.0\r\nHost:127.0.0.1\r\n\r\n";
  poller.PostHttpGet(129, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/first")), 5, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(web.WaitForReceived(0, first));
  web.Send(0, "reply1");
  ASSERT_TRUE(listener.WaitForData(129, "reply1"));

  poller.PostHttpGet(129, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/second")), 5, 0);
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
  poller.PostHttpGet(128, Bytes(LoopbackUrl("http://127.0.0.1", web.Port(), "/x")), 2, 0);
  poller.PostSend(1, Bytes("marker"), 0, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(listener.WaitForData(1, "marker"));
  EXPECT_TRUE(WaitUntil([&] { return messages.Contains("Error adding tcp socket"); }));
  EXPECT_EQ(web.Connections(), 0);
}

}  // namespace
