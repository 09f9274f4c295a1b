#include "foundation/token_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

TEST(NextNumber, ReadsDigitsAndAdvancesPastTheStop) {
  const FixedBuffer text("TICKET:123:45:xyz");
  // Position 7 is just after "TICKET:". The digits 123 fill 7 to 9 and the colon is at 10, so
  // reading goes on at 11.
  int32_t pos = 7;
  EXPECT_EQ(NextNumber(text, pos, ':', ']'), 123);
  EXPECT_EQ(pos, 11);
  EXPECT_EQ(NextNumber(text, pos, ':', ']'), 45);
  EXPECT_EQ(pos, 14);
}

TEST(NextNumber, Table) {
  struct Case {
    const char* text;
    int32_t start;
    int32_t expected;
    int32_t endPos;
  };
  // Running off the end counts as passing a stop, so the five bytes of "1:ab7" leave the position
  // at 6.
  const Case cases[] = {
      {"1:ab7", 2, 7, 6},         // last field: position one past the end
      {"1:ab7", 5, 0, 5},         // at the length: 0, position unchanged
      {"-12]", 0, 12, 4},         // no sign
      {"1a2:", 0, 12, 4},         // other bytes skipped
      {"::", 0, 0, 1},            // empty field
      {"4294967297:", 0, 1, 11},  // 32-bit wrap
      {"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t pos = c.start;
    EXPECT_EQ(NextNumber(FixedBuffer(c.text), pos, ':', ']'), c.expected) << c.text;
    EXPECT_EQ(pos, c.endPos) << c.text;
  }
}

TEST(NextToken, ReadsUpToTheStop) {
  const FixedBuffer text("x:yz");
  int32_t pos = 2;
  EXPECT_EQ(Text(NextToken(text, pos, ':', ']')), "yz");
  EXPECT_EQ(pos, 5);
  // 4 is the length of the text, so there is nothing to read and the position stays put.
  pos = 4;
  EXPECT_EQ(Text(NextToken(text, pos, ':', ']')), "");
  EXPECT_EQ(pos, 4);

  FixedBuffer copy("stale");
  pos = 0;
  EXPECT_EQ(Text(NextTokenCopy(copy, text, pos, ':', ']')), "x");
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(Text(NextTokenCopy(copy, text, pos, ':', ']')), "yz");
  EXPECT_EQ(Text(NextTokenCopy(copy, text, pos, ':', ']')), "");
}

TEST(Tags, FindTextAndNumber) {
  EXPECT_EQ(FindTag(FixedBuffer("<STATUS>1<"), "STATUS"), 0);
  // The closing bracket must follow the name directly, and case matters.
  EXPECT_EQ(FindTag(FixedBuffer("<STATUSX>1"), "STATUS"), -1);
  EXPECT_EQ(FindTag(FixedBuffer("x<status>1<"), "STATUS"), -1);

  FixedBuffer out("stale");
  EXPECT_EQ(Text(TagText(out, FixedBuffer("..<VPN1>10.0.0.1<..", 19), "VPN1")), "10.0.0.1");
  // A missing tag empties the output, so the address read just before does not linger.
  EXPECT_EQ(Text(TagText(out, FixedBuffer("..<VPN1>10.0.0.1<.."), "VPN2")), "");
  EXPECT_EQ(Text(TagText(out, FixedBuffer("<A>first<A>second"), "A")), "first");

  // Bytes that are not digits are skipped, which joins 6 and 0 into 60. An absent tag also gives
  // 0, so the caller cannot tell it from a real zero.
  EXPECT_EQ(TagNumber(FixedBuffer("<PINGTIME>6x0</PINGTIME>"), "PINGTIME"), 60);
  EXPECT_EQ(TagNumber(FixedBuffer("<OTHER>5<"), "PINGTIME"), 0);
}

TEST(TextField, EntriesOfAColonList) {
  struct Case {
    const char* list;
    int n;
    const char* expected;
  };
  // Entries count from 0, and a leading colon makes entry 0 empty.
  const Case cases[] = {
      {":A:B", 0, ""}, {":A:B", 2, "B"}, {":A:B", 3, ""}, {"X:Y", 0, "X"},
      {"X", 0, "X"},   {"a:b:", 2, ""},  {"", 0, ""},     {"a:b:c", 1, "b"},
  };
  for (const auto& c : cases) {
    FixedBuffer out("stale");
    EXPECT_EQ(Text(TextField(out, FixedBuffer(c.list), c.n)), c.expected) << c.list << " " << c.n;
  }
}

TEST(ScratchBuffer, EachThreadHasItsOwn) {
  const FixedBuffer text("main:other");
  int32_t pos = 0;
  // Held by reference on purpose: with one buffer for all threads, the second thread would
  // overwrite it with "other".
  FixedBuffer& mine = NextToken(text, pos, ':', ']');
  std::thread([&] {
    int32_t otherPos = 5;
    EXPECT_EQ(Text(NextToken(text, otherPos, ':', ']')), "other");
  }).join();
  EXPECT_EQ(Text(mine), "main");
}

}  // namespace
