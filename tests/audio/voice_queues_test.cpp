/*
 * Exercises the two byte queues that sit between the real-time audio calls and the agent's side.
 * Recorded bytes enter through WriteRecorded and leave as bundles through TakeOutgoingVoice;
 * received payloads enter through PutIncomingVoice and leave through ReadPlayback. The helpers
 * feed numbered bytes, so a comparison shows which positions were kept or dropped. The tests run
 * on one thread, and the probe holds a lock where the other side has to be busy.
 */
#include "audio/voice_queues.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

// Holds a queue's lock the way the other side does, to show that the real-time calls never
// wait for it.
class VoiceQueuesProbe {
 public:
  // The lock moves out to the caller and lasts as long as the variable that receives it, so keep
  // the result in a named variable; a discarded one would unlock at once.
  static std::unique_lock<std::mutex> HoldPlayback(VoiceQueues& q) {
    return std::unique_lock<std::mutex>(q.playbackLock_);
  }
  static std::unique_lock<std::mutex> HoldOutgoing(VoiceQueues& q) {
    return std::unique_lock<std::mutex>(q.outgoingLock_);
  }
};

namespace {

// Bytes first, first + 1, … (mod 256), so that each position is recognisable.
std::vector<uint8_t> Numbered(int count, int first = 0) {
  std::vector<uint8_t> bytes(count);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

std::vector<uint8_t> Contents(const FixedBuffer& b) {
  return {b.Bytes(), b.Bytes() + b.Length()};
}

void Record(VoiceQueues& q, const std::vector<uint8_t>& bytes) {
  q.WriteRecorded(bytes.data(), static_cast<int>(bytes.size()));
}

// Brings bytesSent to `sent` with no drops, through full bundles of the default size.
void SendFullBundles(VoiceQueues& q, int sent) {
  FixedBuffer out;
  // sent has to be a multiple of 200: 2000 takes ten rounds, while 250 would run two and end at
  // 400. Each bundle empties the queue, so no backlog is left to drop.
  for (int s = 0; s < sent; s += 200) {
    Record(q, Numbered(200));
    ASSERT_TRUE(q.TakeOutgoingVoice(out));
  }
  ASSERT_EQ(q.BytesSent(), sent);
  ASSERT_EQ(q.BytesDropped(), 0);
}

FixedBuffer Payload(const std::vector<std::vector<uint8_t>>& blocks) {
  FixedBuffer payload;
  for (const auto& block : blocks) {
    payload.AppendByte(static_cast<uint8_t>(block.size()));
    payload.Append(block.data(), static_cast<int>(block.size()));
  }
  return payload;
}

// A frame is 10 bytes: 150 waiting bytes are fifteen frames, and the next 10 make sixteen. The
// refused take still clears out, so old content cannot pass for a bundle.
TEST(VoiceQueuesOutgoing, NothingIsSentBeforeSixteenFramesWait) {
  VoiceQueues q;
  FixedBuffer out("stale");
  Record(q, Numbered(150));
  EXPECT_FALSE(q.TakeOutgoingVoice(out));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(q.OutgoingLength(), 150);

  Record(q, Numbered(10, 150));
  ASSERT_TRUE(q.TakeOutgoingVoice(out));
  EXPECT_EQ(Contents(out), Numbered(160));
  EXPECT_EQ(q.OutgoingLength(), 0);
}

TEST(VoiceQueuesOutgoing, FirstBundleAfterAResetTakesTheNewestFrames) {
  VoiceQueues q;
  Record(q, Numbered(340));
  FixedBuffer out;
  ASSERT_TRUE(q.TakeOutgoingVoice(out));
  EXPECT_EQ(Contents(out), Numbered(200, 140));
  EXPECT_EQ(q.OutgoingLength(), 0);
  EXPECT_EQ(q.BytesSent(), 200);
}

// Trimming the 50 surplus bytes would lose a quarter as much as the 200 sent, so the oldest 200 go
// out and 50 wait for a later bundle.
TEST(VoiceQueuesOutgoing, BacklogIsKeptWhileDroppingWouldReachFivePercent) {
  VoiceQueues q;
  SendFullBundles(q, 200);
  Record(q, Numbered(250));
  FixedBuffer out;
  ASSERT_TRUE(q.TakeOutgoingVoice(out));
  EXPECT_EQ(Contents(out), Numbered(200));
  EXPECT_EQ(q.OutgoingLength(), 50);
  EXPECT_EQ(q.BytesDropped(), 0);
}

// With 2000 bytes sent, losing 50 is about 2.5 percent, so bytes 0 to 49 go and the bundle is 50
// to 249. The reset clears both counters and makes the next bundle a first one, which is trimmed
// regardless of the share.
TEST(VoiceQueuesOutgoing, BacklogIsTrimmedWhileDropsStayUnderFivePercentAndResetStartsOver) {
  VoiceQueues q;
  SendFullBundles(q, 2000);
  Record(q, Numbered(250));
  FixedBuffer out;
  ASSERT_TRUE(q.TakeOutgoingVoice(out));
  EXPECT_EQ(Contents(out), Numbered(200, 50));
  EXPECT_EQ(q.OutgoingLength(), 0);
  EXPECT_EQ(q.BytesDropped(), 50);
  EXPECT_EQ(q.BytesSent(), 2200);

  q.Reset();
  EXPECT_EQ(q.BytesDropped(), 0);
  EXPECT_EQ(q.BytesSent(), 0);
  Record(q, Numbered(250));
  ASSERT_TRUE(q.TakeOutgoingVoice(out));
  EXPECT_EQ(Contents(out), Numbered(200, 50)) << "the newest frames again, as after any reset";
}

TEST(VoiceQueuesOutgoing, BundleSizeSetsTheLargestBundleInFramePairs) {
  struct Case {
    int bundleSize;
    int queued;
    int expectedBundle;
    int leftQueued;
  };
  // The size is rounded down to a multiple of 20, two frames: 30 gives 20 and 205 gives 200. With
  // 400 allowed and 330 waiting, 320 go out and the odd frame is thrown away.
  const Case cases[] = {
      {30, 160, 20, 0},    // first bundle: the newest 20, the rest thrown away
      {205, 400, 200, 0},  // cut to 200, whole frames
      {400, 330, 320, 0},  // a bundle may be smaller than the bundle size
      {10, 160, 0, 0},     // below 20: no bundle, yet the queue is emptied
      {0, 200, 0, 0},
  };
  for (const Case& c : cases) {
    VoiceQueues q;
    q.SetBundleSize(c.bundleSize);
    Record(q, Numbered(c.queued));
    FixedBuffer out;
    EXPECT_EQ(q.TakeOutgoingVoice(out), c.expectedBundle > 0) << c.bundleSize;
    EXPECT_EQ(out.Length(), c.expectedBundle) << c.bundleSize;
    EXPECT_EQ(q.OutgoingLength(), c.leftQueued) << c.bundleSize;
  }

  // After the first bundle the queue is empty. Twenty bytes would fill a bundle of 20 but miss the
  // 160-byte threshold; 140 more reach it. The oldest 20 then go out and 140 stay, since dropping
  // them would far exceed the share allowed.
  VoiceQueues q;
  q.SetBundleSize(30);
  Record(q, Numbered(160));
  FixedBuffer out;
  ASSERT_TRUE(q.TakeOutgoingVoice(out));
  Record(q, Numbered(20));
  EXPECT_FALSE(q.TakeOutgoingVoice(out)) << "later bundles need 16 waiting frames too";
  Record(q, Numbered(140, 20));
  ASSERT_TRUE(q.TakeOutgoingVoice(out));
  EXPECT_EQ(Contents(out), Numbered(20));
  EXPECT_EQ(q.OutgoingLength(), 140);
}

TEST(VoiceQueuesOutgoing, RecordingKeepsTheNewestTwoSeconds) {
  VoiceQueues q;
  q.SetBundleSize(2000);
  Record(q, Numbered(2000));
  Record(q, Numbered(100, 2000));
  EXPECT_EQ(q.OutgoingLength(), 2000);
  FixedBuffer out;
  ASSERT_TRUE(q.TakeOutgoingVoice(out));
  EXPECT_EQ(Contents(out), Numbered(2000, 100));
}

TEST(VoiceQueuesOutgoing, RecordingNeverWaitsForTheAgentSide) {
  VoiceQueues q;
  {
    // The same thread holds the mutex here, so a Record that waited for it could hang the test
    // instead of failing it.
    auto held = VoiceQueuesProbe::HoldOutgoing(q);
    Record(q, Numbered(100));
  }
  EXPECT_EQ(q.OutgoingLength(), 0) << "parked while the queue was held";
  Record(q, Numbered(100, 100));
  EXPECT_EQ(q.OutgoingLength(), 200);
  FixedBuffer out;
  ASSERT_TRUE(q.TakeOutgoingVoice(out));
  EXPECT_EQ(Contents(out), Numbered(200)) << "parked frames keep their order";

  {
    auto held = VoiceQueuesProbe::HoldOutgoing(q);
    Record(q, Numbered(100));
  }
  q.Reset();
  Record(q, Numbered(100, 50));
  EXPECT_EQ(q.OutgoingLength(), 100) << "frames parked before a reset are dropped with it";
}

TEST(VoiceQueuesPlayback, PayloadBlocksJoinTheQueueWhole) {
  struct Case {
    const char* name;
    FixedBuffer payload;
    std::vector<uint8_t> queued;
  };
  FixedBuffer truncated = Payload({Numbered(20), Numbered(30, 20)});
  truncated.AppendByte(40);
  truncated.Append(Numbered(39).data(), 39);
  // Fifteen bytes are not whole frames, so that block is skipped and reading goes on at the next
  // length byte: bytes 0 to 19, then 100 to 129.
  std::vector<uint8_t> fifty = Numbered(20);
  const std::vector<uint8_t> thirty = Numbered(30, 100);
  fifty.insert(fifty.end(), thirty.begin(), thirty.end());
  Case cases[] = {
      {"skipped 15-byte block", Payload({Numbered(20), Numbered(15, 50), Numbered(30, 100)}),
       fifty},
      {"truncated last block", truncated, Numbered(50)},
      {"empty blocks", Payload({{}, {}}), {}},
  };
  for (Case& c : cases) {
    VoiceQueues q;
    q.PutIncomingVoice(c.payload);
    std::vector<uint8_t> played(2000);
    played.resize(q.ReadPlayback(played.data(), 2000));
    EXPECT_EQ(played, c.queued) << c.name;
  }
}

TEST(VoiceQueuesPlayback, QueueKeepsTheNewestSecondButTakesALargePayloadWhole) {
  VoiceQueues q;
  q.PutIncomingVoice(
      Payload({Numbered(250), Numbered(250, 250), Numbered(250, 500), Numbered(150, 750)}));
  ASSERT_EQ(q.PlaybackLength(), 900);
  // 900 and 250 make 1150, which is 150 over the limit, so the oldest 150 go and playback starts
  // at byte 150.
  q.PutIncomingVoice(Payload({Numbered(250, 900)}));
  EXPECT_EQ(q.PlaybackLength(), 1000);
  std::vector<uint8_t> played(1000);
  ASSERT_EQ(q.ReadPlayback(played.data(), 1000), 1000);
  EXPECT_EQ(played, Numbered(1000, 150));

  q.PutIncomingVoice(
      Payload({Numbered(250), Numbered(250), Numbered(250), Numbered(250), Numbered(250)}));
  EXPECT_EQ(q.PlaybackLength(), 1250);
}

TEST(VoiceQueuesPlayback, ReadPlaybackTakesWholeFramesAndNeverWaitsForAMerge) {
  VoiceQueues q;
  uint8_t dest[400];
  EXPECT_EQ(q.ReadPlayback(dest, 200), 0);
  q.PutIncomingVoice(Payload({Numbered(250), Numbered(200, 250)}));
  EXPECT_EQ(q.ReadPlayback(dest, 200), 200);
  EXPECT_EQ(q.PlaybackLength(), 250);
  EXPECT_EQ(q.ReadPlayback(dest, 15), 10);
  {
    auto merging = VoiceQueuesProbe::HoldPlayback(q);
    EXPECT_EQ(q.ReadPlayback(dest, 200), 0);
    // PlaybackLength is called with the lock still held, so it must answer without taking it.
    EXPECT_EQ(q.PlaybackLength(), 240);
  }
  EXPECT_EQ(q.ReadPlayback(dest, 400), 240);
  q.PutIncomingVoice(Payload({Numbered(100)}));
  q.Reset();
  EXPECT_EQ(q.PlaybackLength(), 0);
}

}  // namespace
