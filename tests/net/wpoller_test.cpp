#include "net/wpoller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tests/net/net_test_support.h"

namespace {

using Kind = PollerEvent::Kind;
using Texts = std::vector<std::string>;

// The clock starts at 100000, so "late" is due at 101000. At 100999 "second" overtakes it; one
// millisecond later it leaves ahead of "third", which was posted after it.
TEST_F(PollerTest, DelayedSendLeavesNoEarlierThanItsDueTime) {
  UdpEchoPeer echo;
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  poller.PostSend(1, Bytes("late"), 0, 1000);
  poller.PostSend(1, Bytes("first"), 0, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(listener.WaitForData(1, "first"));
  EXPECT_EQ(echo.Received(), Texts{"first"});

  clock.Advance(999);
  poller.PostSend(1, Bytes("second"), 0, 0);
  ASSERT_TRUE(listener.WaitForData(1, "second"));
  EXPECT_EQ(echo.Received(), (Texts{"first", "second"}));

  clock.Advance(1);
  poller.PostSend(1, Bytes("third"), 0, 0);
  ASSERT_TRUE(listener.WaitForData(1, "third"));
  EXPECT_EQ(echo.Received(), (Texts{"first", "second", "late", "third"}));
}

TEST_F(PollerTest, SendsOfAConnectionLeaveInPostingOrderOnceItConnects) {
  TcpPeer peer;
  poller.PostOpenTcp(3, kLoopback, peer.Port(), 0);
  for (const char* part : {"one", "two", "three"}) poller.PostSend(3, Bytes(part), 0, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(peer.WaitForReceived(0, "onetwothree"));
  // The wait is met by any stream that contains the text; the equality also rules out repeated or
  // extra bytes.
  EXPECT_EQ(peer.Received(0), "onetwothree");
}

// The TCP connect stays under way, so its send remains queued at the front. Two echoes in turn
// show that the entries behind it still go out, both at the start and on a later post. The held
// bytes must then arrive once the connect completes.
TEST_F(PollerTest, ASendWaitingForItsConnectionHoldsBackNoOtherConnection) {
  StuckListener stuck;
  UdpEchoPeer echo;
  poller.PostOpenTcp(3, kLoopback, stuck.Port(), 0);
  poller.PostSend(3, Bytes("waits"), 0, 0);
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  poller.PostSend(1, Bytes("goes"), 0, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(listener.WaitForData(1, "goes"));
  poller.PostSend(1, Bytes("again"), 0, 0);
  ASSERT_TRUE(listener.WaitForData(1, "again"));
  EXPECT_EQ(listener.Count(Kind::Closed, 3), 0);
  EXPECT_EQ(stuck.ReleaseAndRead(5), "waits");
}

TEST_F(PollerTest, PostCloseDropsEveryQueuedEntryOfItsIdAndClosesItsSocket) {
  UdpEchoPeer echo;
  TcpPeer web;
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  poller.PostOpenUdp(2, kLoopback, echo.Port(), 0);
  ASSERT_TRUE(poller.Start());
  poller.PostSend(1, Bytes("open1"), 0, 0);
  ASSERT_TRUE(listener.WaitForData(1, "open1"));

  const std::string url = "http://127.0.0.1:" + std::to_string(web.Port()) + "/x";
  poller.PostSend(1, Bytes("delayed1"), 4, 500);
  poller.PostHttpGet(1, Bytes(url), 4, 500, 1);
  poller.PostSend(2, Bytes("delayed2"), 4, 500);
  EXPECT_TRUE(poller.PostClose(1));
  clock.Advance(500);
  poller.PostSend(1, Bytes("after-close"), 0, 0);
  poller.PostSend(2, Bytes("marker"), 0, 0);
  ASSERT_TRUE(listener.WaitForData(2, "marker"));

  EXPECT_EQ(echo.Received(), (Texts{"open1", "delayed2", "marker"}));
  EXPECT_EQ(web.Connections(), 0);
}

TEST_F(PollerTest, CancelQueuedByTagRemovesThoseEntriesOfEveryId) {
  UdpEchoPeer echo;
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  poller.PostOpenUdp(2, kLoopback, echo.Port(), 0);
  poller.PostSend(1, Bytes("1/4"), 4, 100);
  poller.PostSend(2, Bytes("2/5"), 5, 100);
  poller.PostSend(2, Bytes("2/4"), 4, 100);
  poller.PostSend(1, Bytes("1/5"), 5, 100);
  // The poller has not started, so nothing is sent before the cancel. An id of -1 covers both ids,
  // and the two entries with tag 5 keep their order.
  poller.CancelQueued(-1, 4);
  clock.Advance(100);
  poller.PostSend(1, Bytes("marker"), 0, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(listener.WaitForData(1, "marker"));
  EXPECT_EQ(echo.Received(), (Texts{"2/5", "1/5", "marker"}));
}

TEST_F(PollerTest, QueueRefusesAPostPastItsLimitAndSaysSo) {
  // Nothing drains the queue, as the poller is not started. Nine entries of 9986 + 14 bytes and
  // one of 9972 + 14 make 99986 of 100000, leaving 14.
  const FixedBuffer big(std::string(9986, 'x').c_str());
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(poller.PostSend(1, big, 0, 0));
  ASSERT_TRUE(poller.PostSend(1, FixedBuffer(std::string(9972, 'y').c_str()), 0, 0));
  EXPECT_TRUE(messages.Messages().empty());

  EXPECT_FALSE(poller.PostSend(1, Bytes("z"), 0, 0));
  EXPECT_EQ(messages.Messages(), Texts{"Request Queue overflowed"});
  // A request without payload needs just those 14 bytes, so the restart still fits. The reset
  // after it finds no room and adds the second message.
  EXPECT_TRUE(poller.PostRestart());
  EXPECT_FALSE(poller.PostResetAll());
  EXPECT_EQ(messages.Messages().size(), 2u);
}

TEST_F(PollerTest, RestartDropsQueueAndSocketsThenReportsReadyOnce) {
  UdpEchoPeer echo;
  const int descriptorsBefore = OpenDescriptorCount();
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  poller.PostSend(1, Bytes("hello"), 0, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(listener.WaitForData(1, "hello"));
  // The one extra descriptor is the UDP socket of id 1; the count falls back once the restart has
  // closed it.
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore + 1);

  // Id 2 is opened after the restart and the clock then passes this due time, so "stale" would
  // reach the echo peer if the restart had left it in the queue.
  poller.PostSend(2, Bytes("stale"), 0, 1000);
  poller.PostRestart();
  ASSERT_TRUE(listener.WaitForCount(Kind::Ready, 1, 1));
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);

  poller.PostOpenUdp(2, kLoopback, echo.Port(), 0);
  clock.Advance(1000);
  poller.PostSend(1, Bytes("to-dropped-socket"), 0, 0);
  poller.PostSend(2, Bytes("marker"), 0, 0);
  ASSERT_TRUE(listener.WaitForData(2, "marker"));
  EXPECT_EQ(echo.Received(), (Texts{"hello", "marker"}));
  const auto events = listener.Events();
  EXPECT_EQ(listener.Count(Kind::Ready, 1), 1);
  // Counts Ready events of any value, so a failure, recorded as -1, would show up here too.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const PollerEvent& e) { return e.kind == Kind::Ready; }),
            1);
}

TEST_F(PollerTest, The21stSocketIsRefusedAndClosed) {
  UdpEchoPeer echo;
  const int descriptorsBefore = OpenDescriptorCount();
  for (int id = 1; id <= WPoller::kSlotCount; ++id) {
    poller.PostOpenUdp(id, kLoopback, echo.Port(), 0);
    poller.PostSend(id, Bytes("s" + std::to_string(id)), 0, 0);
  }
  ASSERT_TRUE(poller.Start());
  // Each id sends one datagram, so this many arrivals prove that every slot holds a working socket
  // before the descriptors are counted.
  ASSERT_TRUE(echo.WaitForReceived(WPoller::kSlotCount));
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore + WPoller::kSlotCount);

  poller.PostOpenUdp(21, kLoopback, echo.Port(), 0);
  poller.PostSend(21, Bytes("s21"), 0, 0);
  poller.PostSend(1, Bytes("marker"), 0, 0);
  ASSERT_TRUE(listener.WaitForData(1, "marker"));
  // An unchanged count shows that the refused socket was closed rather than leaked. The refusal
  // also leaves the message sink empty.
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore + WPoller::kSlotCount);
  const Texts received = echo.Received();
  EXPECT_EQ(std::count(received.begin(), received.end(), "s21"), 0);
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(PollerTest, DatagramsFromAForeignSourceOrOver4096BytesAreNotDelivered) {
  UdpEchoPeer echo;
  UdpEchoPeer foreign;
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  poller.PostSend(1, Bytes("hello"), 0, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(listener.WaitForData(1, "hello"));

  // The address the poller's socket sent "hello" from, so peers can send to it unasked.
  const sockaddr_in pollerSocket = echo.LastSource();
  const std::string longest(WPoller::kReadSize, 'y');
  foreign.SendTo(pollerSocket, "foreign");
  // One byte over the read size must drop the whole datagram, not deliver its first part. The next
  // one, of exactly kReadSize, must arrive in full.
  echo.SendTo(pollerSocket, std::string(WPoller::kReadSize + 1, 'x'));
  echo.SendTo(pollerSocket, longest);
  echo.SendTo(pollerSocket, "marker");
  ASSERT_TRUE(listener.WaitForData(1, "marker"));
  EXPECT_EQ(listener.DataOf(1), "hello" + longest + "marker");
  EXPECT_EQ(listener.Count(Kind::Data, 1), 3);
}

// Holds the poller thread in its first OnData until released, so datagrams pile up unread.
class HoldingListener : public WPollerListener {
 public:
  explicit HoldingListener(WPollerListener& inner) : inner_(inner) {}
  void OnPollerReady(bool ok, int value) override { inner_.OnPollerReady(ok, value); }
  void OnConnectionClosed(int id, uint32_t request) override {
    inner_.OnConnectionClosed(id, request);
  }
  void OnConnectionFailed(int id, uint32_t request) override {
    inner_.OnConnectionFailed(id, request);
  }
  void OnData(int id, const FixedBuffer& data, int length, uint32_t request) override {
    inner_.OnData(id, data, length, request);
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
  WPollerListener& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

TEST_F(PollerTest, AFloodFromAnotherAddressCannotCrowdOutThePeersDatagrams) {
  HoldingListener holding(listener);
  poller.SetListener(&holding);
  UdpEchoPeer echo;
  UdpEchoPeer foreign;
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  poller.PostSend(1, Bytes("hello"), 0, 0);
  ASSERT_TRUE(poller.Start());
  holding.WaitUntilHeld();

  // Far more than a socket's receive buffer holds, while nothing reads it.
  const sockaddr_in pollerSocket = echo.LastSource();
  const std::string voice(212, 'v');  // a media frame's size
  // 4000 datagrams of 1000 bytes, 4 million in all. If they took up buffer space, the kernel would
  // drop the peer's datagram sent after them, and sorting by source after reading would come too
  // late.
  for (int i = 0; i < 4000; ++i) foreign.SendTo(pollerSocket, std::string(1000, 'j'));
  echo.SendTo(pollerSocket, voice);
  holding.Release();
  EXPECT_TRUE(listener.WaitForData(1, "hello" + voice));
  // "hello" and the voice datagram are the two deliveries; none of the flood may show up.
  EXPECT_EQ(listener.Count(Kind::Data, 1), 2);
  poller.StopAndWait();  // before the holding listener it calls goes
}

TEST_F(PollerTest, APeersCloseGivesExactlyOneConnectionClosed) {
  TcpPeer peer;
  UdpEchoPeer echo;
  poller.PostOpenTcp(3, kLoopback, peer.Port(), 0);
  poller.PostSend(3, Bytes("hi"), 0, 0);
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(peer.WaitForReceived(0, "hi"));
  peer.Send(0, "answer");
  ASSERT_TRUE(listener.WaitForData(3, "answer"));

  peer.Close(0);
  ASSERT_TRUE(listener.WaitForCount(Kind::Closed, 3, 1));
  // Each echo shows that the poller went on working after the close. A closed connection reported
  // again on a later pass would raise the count checked below.
  for (const char* marker : {"pass1", "pass2"}) {
    poller.PostSend(1, Bytes(marker), 0, 0);
    ASSERT_TRUE(listener.WaitForData(1, marker));
  }
  EXPECT_EQ(listener.Count(Kind::Closed, 3), 1);
  EXPECT_EQ(listener.DataOf(3), "answer");
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(PollerTest, AnOrdinaryCloseAndAResetEndTheConnectionEachInItsOwnWay) {
  struct Case {
    const char* name;
    bool reset;
    Kind expected;
    Kind never;
  };
  const Case cases[] = {{"ordinary close", false, Kind::Closed, Kind::Failed},
                        {"reset", true, Kind::Failed, Kind::Closed}};
  TcpPeer peer;
  ASSERT_TRUE(poller.Start());
  int connection = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int id = 3 + 16 * connection;
    poller.PostOpenTcp(id, kLoopback, peer.Port(), 0);
    poller.PostSend(id, Bytes("hi"), 0, 0);
    ASSERT_TRUE(peer.WaitForReceived(connection, "hi"));
    peer.Send(connection, "answer");
    ASSERT_TRUE(listener.WaitForData(id, "answer"));
    if (c.reset) {
      peer.Reset(connection);
    } else {
      peer.Close(connection);
    }
    ASSERT_TRUE(listener.WaitForCount(c.expected, id, 1));
    EXPECT_EQ(listener.Count(c.never, id), 0);
    ++connection;
  }
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(PollerTest, ARefusedConnectEndsTheConnectionWithoutAMessage) {
  RefusingPort refusing;
  poller.PostOpenTcp(3, kLoopback, refusing.Port(), 0);
  poller.PostSend(3, Bytes("never"), 0, 0);
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(listener.WaitForCount(Kind::Failed, 3, 1));
  EXPECT_EQ(listener.Count(Kind::Closed, 3), 0);
  EXPECT_EQ(listener.Count(Kind::Data, 3), 0);
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(PollerTest, WithoutAListenerReceivedBytesGoToTheMessageSink) {
  UdpEchoPeer echo;
  poller.SetListener(nullptr);
  poller.PostOpenUdp(1, kLoopback, echo.Port(), 0);
  poller.PostSend(1, Bytes("shown"), 0, 0);
  ASSERT_TRUE(poller.Start());
  // There is no listener to wait on, so the log is polled. Contains compares whole messages: the
  // received bytes must arrive as a message of their own, with nothing added.
  EXPECT_TRUE(WaitUntil([&] { return messages.Contains("shown"); }));
}

}  // namespace
