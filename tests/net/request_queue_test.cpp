#include "net/request_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Seen {
  int id;
  int kind;
  int tag;
  std::string payload;
  bool operator==(const Seen&) const = default;
};

// Copies each payload into a string before returning step, so the result stays valid after the
// entries are removed. With the default Keep, a walk leaves the queue as it was.
std::vector<Seen> WalkAll(RequestQueue& queue, uint32_t nowMs,
                          RequestQueue::Step step = RequestQueue::Step::Keep) {
  std::vector<Seen> seen;
  queue.Walk(nowMs, [&](const QueuedRequest& entry) {
    seen.push_back({entry.id, entry.kind, entry.tag,
                    std::string(reinterpret_cast<const char*>(entry.payload),
                                static_cast<size_t>(entry.payloadLength))});
    return step;
  });
  return seen;
}

// A failed ASSERT_TRUE leaves only this helper, not the calling test, which goes on with a shorter
// queue.
void PostText(RequestQueue& queue, int id, int tag, const std::string& text, uint32_t dueMs = 0) {
  ASSERT_TRUE(queue.Post(id, 3, tag, text.data(), static_cast<int>(text.size()), dueMs));
}

TEST(RequestQueue, EntryLayoutIsBigEndianWithTwoTrailingZeros) {
  RequestQueue queue;
  ASSERT_TRUE(queue.Post(-2, 0x0102, -3, "ab", 2, 0x0A0B0C0D));
  // Two bytes each for the entry's total length (0x0010 = 16), id, kind and tag, then four for the
  // due time, the payload and two zeros. Negative values are in two's complement: -2 is FF FE. Two
  // payload bytes in 16 leave an overhead of 14.
  const std::vector<uint8_t> expected = {0x00, 0x10, 0xFF, 0xFE, 0x01, 0x02, 0xFF, 0xFD,
                                         0x0A, 0x0B, 0x0C, 0x0D, 'a',  'b',  0x00, 0x00};
  ASSERT_EQ(queue.UsedLength(), 16);
  EXPECT_EQ(std::vector<uint8_t>(queue.Bytes(), queue.Bytes() + 16), expected);

  const auto seen = WalkAll(queue, 0x0A0B0C0D);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (Seen{-2, 0x0102, -3, "ab"}));
}

TEST(RequestQueue, ExactByteLimit) {
  RequestQueue queue;
  // 9986 payload bytes plus 14 of overhead make 10000, so nine entries take 90000. The tenth takes
  // 9972 + 14 = 9986, which leaves room for exactly one entry without payload.
  const std::string big(9986, 'x');
  for (int i = 0; i < 9; ++i) PostText(queue, 1, 0, big);
  PostText(queue, 1, 0, std::string(9972, 'y'));
  ASSERT_EQ(queue.UsedLength(), RequestQueue::kLimitBytes - RequestQueue::kEntryOverhead);

  // One payload byte needs 15 bytes where 14 are left. The refused post must leave the used length
  // unchanged.
  EXPECT_FALSE(queue.Post(2, 3, 0, "z", 1, 0));
  EXPECT_EQ(queue.UsedLength(), RequestQueue::kLimitBytes - RequestQueue::kEntryOverhead);
  EXPECT_TRUE(queue.Post(2, 3, 0, nullptr, 0, 0));
  EXPECT_EQ(queue.UsedLength(), RequestQueue::kLimitBytes);
  EXPECT_FALSE(queue.Post(2, 3, 0, nullptr, 0, 0));
}

TEST(RequestQueue, RefusesAPayloadTheLengthFieldCannotCount) {
  RequestQueue queue;
  const std::string longest(RequestQueue::kMaxPayloadLength, 'x');
  EXPECT_TRUE(queue.Post(1, 3, 0, longest.data(), RequestQueue::kMaxPayloadLength, 0));
  const std::string tooLong(RequestQueue::kMaxPayloadLength + 1, 'x');
  // Empties the queue so that the refusal below cannot come from bytes already queued.
  queue.Clear();
  EXPECT_FALSE(queue.Post(1, 3, 0, tooLong.data(), RequestQueue::kMaxPayloadLength + 1, 0));
  EXPECT_EQ(queue.UsedLength(), 0);
}

TEST(RequestQueue, CancelSelectsByIdAndTag) {
  struct Case {
    int id;
    int tag;
    std::vector<std::string> left;
  };
  // An id or tag of -1 matches any value, and both must match for an entry to go. For {2, 4} only
  // "2/4" goes; id 3 matches nothing and leaves all five in order.
  const Case cases[] = {
      {-1, 4, {"1/2", "2/5"}},
      {1, -1, {"2/4", "2/5"}},
      {2, 4, {"1/4", "1/2", "1/4", "2/5"}},
      {-1, -1, {}},
      {3, -1, {"1/4", "1/2", "2/4", "1/4", "2/5"}},
  };
  for (const Case& c : cases) {
    RequestQueue queue;
    PostText(queue, 1, 4, "1/4");
    PostText(queue, 1, 2, "1/2");
    PostText(queue, 2, 4, "2/4");
    PostText(queue, 1, 4, "1/4");
    PostText(queue, 2, 5, "2/5");
    queue.Cancel(c.id, c.tag);
    std::vector<std::string> left;
    for (const Seen& s : WalkAll(queue, 0)) left.push_back(s.payload);
    EXPECT_EQ(left, c.left) << "id " << c.id << " tag " << c.tag;
  }
}

TEST(RequestQueue, CancelAllButSparesOneKindOfTheIdAndEveryOtherId) {
  RequestQueue queue;
  for (const auto& [id, kind] : {std::pair{128, 3}, {128, 2}, {129, 3}, {128, 6}, {128, 2}}) {
    const std::string text = std::to_string(id) + "/" + std::to_string(kind);
    ASSERT_TRUE(queue.Post(id, static_cast<uint16_t>(kind), 0, text.data(),
                           static_cast<int>(text.size()), 0));
  }
  queue.CancelAllBut(128, 2);
  std::vector<std::string> left;
  for (const Seen& s : WalkAll(queue, 0)) left.push_back(s.payload);
  EXPECT_EQ(left, (std::vector<std::string>{"128/2", "129/3", "128/2"}));
}

TEST(RequestQueue, WalkSkipsEntriesNotYetDueAndKeepsOrder) {
  RequestQueue queue;
  PostText(queue, 1, 0, "late", 1000);
  PostText(queue, 1, 0, "a", 500);
  PostText(queue, 2, 0, "b", 999);

  auto payloads = [](const std::vector<Seen>& seen) {
    std::vector<std::string> out;
    for (const Seen& s : seen) out.push_back(s.payload);
    return out;
  };
  // At 499 nothing is due. At 999 "a" (500) and "b" (999) come out although "late" stands before
  // them, and a due time equal to now counts as due.
  EXPECT_EQ(payloads(WalkAll(queue, 499)), std::vector<std::string>{});
  EXPECT_EQ(payloads(WalkAll(queue, 999, RequestQueue::Step::Remove)),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(payloads(WalkAll(queue, 999)), std::vector<std::string>{});
  EXPECT_EQ(payloads(WalkAll(queue, 1000)), std::vector<std::string>{"late"});
}

TEST(RequestQueue, DueTimesCompareAcrossTheClockWrap) {
  RequestQueue queue;
  PostText(queue, 1, 0, "after-wrap", 10);
  // 0xFFFFFFF0 lies 26 ms before 10 once the 32-bit clock wraps: 16 to reach zero, then 10 more. A
  // plain comparison of the two numbers would call the entry due already.
  EXPECT_TRUE(WalkAll(queue, 0xFFFFFFF0u).empty());
  EXPECT_EQ(WalkAll(queue, 10).size(), 1u);
}

TEST(RequestQueue, WalkContinuesAfterRemovalAndMeetsEntriesPostedDuringIt) {
  RequestQueue queue;
  PostText(queue, 1, 0, "keep");
  PostText(queue, 1, 0, "post");
  PostText(queue, 1, 0, "drop");

  std::vector<std::string> order;
  queue.Walk(0, [&](const QueuedRequest& entry) {
    const std::string text(reinterpret_cast<const char*>(entry.payload),
                           static_cast<size_t>(entry.payloadLength));
    order.push_back(text);
    if (text == "keep") return RequestQueue::Step::Keep;
    // Posts from inside the callback; the new entry joins at the end and is met by this same walk,
    // after "drop".
    if (text == "post") queue.Post(9, 3, 0, "new", 3, 0);
    return RequestQueue::Step::Remove;
  });
  EXPECT_EQ(order, (std::vector<std::string>{"keep", "post", "drop", "new"}));
  // Only "keep" remains: 14 bytes of overhead and 4 of payload.
  EXPECT_EQ(queue.UsedLength(), RequestQueue::kEntryOverhead + 4);
}

TEST(RequestQueue, StopEndsTheWalkAfterAClear) {
  RequestQueue queue;
  PostText(queue, 1, 0, "reset");
  PostText(queue, 1, 0, "lost");
  int calls = 0;
  queue.Walk(0, [&](const QueuedRequest&) {
    ++calls;
    // Clears the queue under the running walk. Stop then ends it without touching another entry,
    // so "lost" is not visited.
    queue.Clear();
    return RequestQueue::Step::Stop;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(queue.UsedLength(), 0);
}

}  // namespace
