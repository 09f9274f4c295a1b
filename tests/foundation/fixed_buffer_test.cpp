/*
 * Pins down the exact behaviour of FixedBuffer: contents, terminator, capacity figures, clamping
 * of positions, and what copies and moves leave behind. Many checks name precise capacities, so a
 * change of growth policy fails here even when the contents stay right. The later tests cover the
 * secret mark, which must survive every way of passing a buffer on, and WipedString, which must
 * keep its value like an ordinary string and be empty once moved from.
 */
#include "foundation/fixed_buffer.h"
#include "foundation/secret_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Takes the length from the buffer and not from the terminator, so zero bytes inside the contents
// are compared too.
std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

TEST(FixedBuffer, TerminatorFollowsContentsAfterEveryChange) {
  FixedBuffer b;
  EXPECT_EQ(b.Capacity(), 100);
  b.Append("abc");
  EXPECT_EQ(b.Ptr()[3], 0);
  b.AppendByte('d');
  b.Delete(1, 1);
  EXPECT_EQ(Text(b), "acd");
  EXPECT_EQ(b.Ptr()[3], 0);
  // The terminator sits at index 10000 while Capacity is 10000, so the storage must hold one byte
  // more than Capacity reports. Shrinking to 0 afterwards keeps the capacity but moves the
  // terminator to the front.
  b.SetLength(10000);
  EXPECT_EQ(b.Capacity(), 10000);
  EXPECT_EQ(b.Ptr()[10000], 0);
  b.SetLength(0);
  EXPECT_EQ(b.Capacity(), 10000);
  EXPECT_EQ(b.Ptr()[0], 0);
}

// Reading past the end gives 0 instead of failing, so a scan may look ahead without checking the
// length. Bytes come back unsigned: 0xff is 255, not -1.
TEST(FixedBuffer, AtPastTheEndIsZero) {
  const FixedBuffer b("xy");
  EXPECT_EQ(b.At(1), 'y');
  EXPECT_EQ(b.At(b.Length()), 0);
  EXPECT_EQ(b.At(b.Length() + 5), 0);
  EXPECT_EQ(FixedBuffer("\xff").At(0), 255);
}

// A buffer built from contents starts with 100 bytes to spare: 5 bytes give 105, 2 give 102, and a
// Mid of 3 gives 103.
TEST(FixedBuffer, StartingCapacitiesAndCopyGrowth) {
  EXPECT_EQ(FixedBuffer("hello").Capacity(), 105);
  EXPECT_EQ(FixedBuffer("abc", 2).Capacity(), 102);
  const FixedBuffer source("abcdef");
  EXPECT_EQ(FixedBuffer(source).Capacity(), 106);
  EXPECT_EQ(source.Mid(1, 3).Capacity(), 103);

  FixedBuffer b;
  // Copy keeps the existing storage when the text fits, so 5 bytes leave the capacity at 100. 150
  // bytes do not fit, and the new capacity is 150 + 100 = 250.
  b.Copy("hello");
  EXPECT_EQ(b.Capacity(), 100);
  const std::string large(150, 'z');
  b.Copy(large.data(), 150);
  EXPECT_EQ(b.Capacity(), 250);
  EXPECT_EQ(Text(b), large);

  FixedBuffer grown;
  // Reserving far more than 10000 must leave MaxLength at the value a fresh buffer reports.
  grown.Reserve(100000);
  EXPECT_EQ(grown.MaxLength(), 10000);
  EXPECT_EQ(FixedBuffer().MaxLength(), 10000);
}

TEST(FixedBuffer, FindScansForward) {
  struct Case {
    const char* haystack;
    const char* needle;
    int expected;
  };
  // An empty needle matches at 0, even in an empty haystack; a needle longer than the haystack
  // gives -1; of overlapping matches the first one counts.
  const Case cases[] = {
      {"", "", 0},       {"abc", "", 0},      {"", "x", -1},
      {"ab", "abc", -1}, {"abcabc", "ca", 2}, {"u=REPLACE&x", "REPLACE", 2},
      {"aaa", "aa", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixedBuffer(c.haystack).Find(c.needle), c.expected) << c.haystack << "/" << c.needle;
  }
  // The needle is five bytes long with a zero after "ab", yet it is found at 1: the search uses
  // the needle only up to its first zero byte, unlike Length, which counts such bytes.
  EXPECT_EQ(FixedBuffer("xaby").Find(FixedBuffer("ab\0zz", 5)), 1);
}

TEST(FixedBuffer, CompareUnsignedThenLength) {
  struct Case {
    FixedBuffer a, b;
    int expected;
  };
  // Bytes compare as unsigned, so 0x80 ranks above 0x7f; as signed chars the order would flip.
  // When one buffer is a prefix of the other, the shorter ranks lower. Results are exactly -1, 0
  // or 1.
  const Case cases[] = {
      {FixedBuffer("ab"), FixedBuffer("abc"), -1}, {FixedBuffer("abc"), FixedBuffer("ab"), 1},
      {FixedBuffer(), FixedBuffer(), 0},           {FixedBuffer("\x80"), FixedBuffer("\x7f"), 1},
      {FixedBuffer("abd"), FixedBuffer("abc"), 1}, {FixedBuffer("0123"), FixedBuffer("0123"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.Compare(c.b), c.expected) << Text(c.a);
}

TEST(FixedBuffer, DeleteInsertReplace) {
  struct Case {
    int pos, count;
    const char* expected;
  };
  // A count that runs past the end is cut: deleting 5 at position 8 removes only "89". A position
  // beyond the end, such as 12 in ten bytes, changes nothing.
  const Case deletes[] = {{3, 2, "01256789"},
                          {8, 5, "01234567"},
                          {4, 0, "0123456789"},
                          {12, 3, "0123456789"},
                          {0, 10, ""}};
  for (const auto& c : deletes) {
    FixedBuffer b("0123456789");
    b.Delete(c.pos, c.count);
    EXPECT_EQ(Text(b), c.expected) << c.pos << "," << c.count;
    EXPECT_EQ(b.Ptr()[b.Length()], 0);
  }

  FixedBuffer inserted("abc");
  // Position 50 lies past the three bytes held, so the insert becomes an append.
  inserted.Insert(50, FixedBuffer("xy"));
  EXPECT_EQ(Text(inserted), "abcxy");
  inserted.Insert(1, FixedBuffer("--"));
  EXPECT_EQ(Text(inserted), "a--bcxy");

  FixedBuffer url("u=REPLACE&x");
  // Find returns 2, and the 7 bytes from there give way to 3, so the tail "&x" has to move
  // forward.
  url.Replace(url.Find("REPLACE"), 7, FixedBuffer("bob"));
  EXPECT_EQ(Text(url), "u=bob&x");
}

TEST(FixedBuffer, AppendsOfNumbersFormatsAndSelf) {
  FixedBuffer b;
  // The largest 32-bit unsigned value; treated as signed it would print as -1.
  b.AppendNum(4294967295u);
  EXPECT_EQ(Text(b), "4294967295");

  FixedBuffer formatted;
  // The result has 457 characters, well over an empty buffer's capacity of 100, so formatting has
  // to grow the storage and not cut the text.
  const std::string longText(450, 'k');
  formatted.AppendFormat("[%s:%u:%02d]", longText.c_str(), 7u, 5);
  EXPECT_EQ(Text(formatted), "[" + longText + ":7:05]");

  FixedBuffer self("ab");
  // Source and target are the same buffer here, so growing or shifting must not lose the bytes
  // still to be read. "ab" becomes "abab", then "abababab".
  self.Append(self);
  self.Insert(0, self);
  EXPECT_EQ(Text(self), "abababab");

  FixedBuffer doubling;
  // Each growth gives twice the old capacity plus one, so 300 single bytes need two growths.
  for (int i = 0; i < 300; ++i) doubling.AppendByteDoubling('x');
  EXPECT_EQ(doubling.Length(), 300);
  EXPECT_EQ(doubling.Capacity(), 403);  // 100 -> 201 -> 403
}

TEST(FixedBuffer, EmbeddedZeroBytesCount) {
  const FixedBuffer b("a\0b", 3);
  EXPECT_EQ(b.Length(), 3);
  // Read as a C string the contents stop at the inner zero, although all three bytes are held.
  EXPECT_STREQ(b.Ptr(), "a");
}

TEST(FixedBuffer, CopiesOwnTheirBytes) {
  FixedBuffer a("one");
  FixedBuffer b = a;
  b.Append("!");
  EXPECT_EQ(Text(a), "one");
  FixedBuffer moved = std::move(b);
  EXPECT_EQ(Text(moved), "one!");
  EXPECT_EQ(b.Length(), 0);  // NOLINT(bugprone-use-after-move): moved-from stays usable
  b.Append("again");
  EXPECT_EQ(Text(b), "again");
  // Only two bytes follow position 2 of "one!", so a count of 100 is cut to them.
  EXPECT_EQ(Text(moved.Mid(2, 100)), "e!");
  EXPECT_EQ(Text(moved.MidFrom(1)), "ne!");
}

// NOLINTBEGIN(bugprone-use-after-move): moved-from buffers are used on purpose.
TEST(FixedBuffer, AMoveHandsTheStorageOverAndLeavesAnEmptyUsableBuffer) {
  FixedBuffer source("payload");
  // Taken before the move: finding the same pointer in the target proves that the storage changed
  // hands and was not copied. The source then reports capacity 0, but its Ptr must still point to
  // a readable empty string.
  const char* storage = source.Ptr();
  FixedBuffer target(std::move(source));
  EXPECT_EQ(target.Ptr(), storage);
  EXPECT_EQ(source.Length(), 0);
  EXPECT_EQ(source.Capacity(), 0);
  EXPECT_STREQ(source.Ptr(), "");

  // Moving buffers that were moved from, in every direction, keeps each one whole.
  FixedBuffer again(std::move(source));
  EXPECT_STREQ(again.Ptr(), "");
  // The payload goes from target to again, while source and target end up with the emptiness of
  // moved-from buffers. The appends below show that both can take storage again.
  source = std::move(again);
  again = std::move(target);
  target = std::move(source);
  EXPECT_EQ(Text(again), "payload");
  EXPECT_STREQ(target.Ptr(), "");
  target.Append("grows");
  source.AppendByteDoubling('x');
  EXPECT_EQ(Text(target), "grows");
  EXPECT_EQ(Text(source), "x");
  std::swap(again, target);
  EXPECT_EQ(Text(target), "payload");
  EXPECT_EQ(Text(again), "grows");
}
// NOLINTEND(bugprone-use-after-move)

}  // namespace

namespace {

// Covers copy and move construction, both assignments and Copy. A target that began as plain must
// turn secret along with the value it receives.
TEST(FixedBufferSecret, ASecretStaysSecretAndSpreadsToWhatItIsCopiedOrMovedInto) {
  FixedBuffer secret = FixedBuffer::Secret("pw");
  ASSERT_TRUE(secret.IsSecret());
  EXPECT_FALSE(FixedBuffer("plain").IsSecret()) << "other buffers stay as they were";

  const FixedBuffer copied(secret);
  FixedBuffer assigned("plain");
  assigned = secret;
  FixedBuffer copiedIn("plain");
  copiedIn.Copy(secret);
  FixedBuffer moveSource = FixedBuffer::Secret("pw");
  const FixedBuffer movedInto(std::move(moveSource));
  FixedBuffer moveAssigned("plain");
  moveAssigned = FixedBuffer::Secret("pw");
  // The elements of a braced list must share one type, so the addresses of the non-const buffers
  // are cast to match the const ones.
  for (const FixedBuffer* buffer : {&copied, static_cast<const FixedBuffer*>(&assigned),
                                    static_cast<const FixedBuffer*>(&copiedIn), &movedInto,
                                    static_cast<const FixedBuffer*>(&moveAssigned)}) {
    EXPECT_TRUE(buffer->IsSecret());
    EXPECT_EQ(*buffer, "pw");
  }

  // What is assigned to a secret buffer, it keeps in secret storage, however much it grows.
  secret = FixedBuffer("other");
  EXPECT_TRUE(secret.IsSecret());
  secret.Append(std::string(5000, 'x').c_str());
  secret.AppendFormat("%s", "!");
  EXPECT_TRUE(secret.IsSecret());
  EXPECT_EQ(secret.Length(), 5 + 5000 + 1);
  FixedBuffer swapped = FixedBuffer::Secret();
  swapped = std::move(assigned);
  EXPECT_TRUE(swapped.IsSecret());
  EXPECT_EQ(swapped, "pw");
}

TEST(WipedString, KeepsItsValueThroughCopiesMovesAndAssignments) {
  // Two characters usually fit inside a string object itself, while forty usually need heap
  // storage, so both kinds are exercised.
  WipedString shortText("pw");
  WipedString longText(std::string(40, 'p'));
  WipedString moved(std::move(longText));
  EXPECT_EQ(moved, std::string(40, 'p'));
  EXPECT_TRUE(longText.empty());
  WipedString assigned;
  assigned = shortText;
  EXPECT_EQ(assigned, "pw");
  assigned = std::string("other");
  EXPECT_EQ(assigned, "other");
  assigned = std::move(moved);
  EXPECT_EQ(assigned, std::string(40, 'p'));
  EXPECT_TRUE(moved.empty());
  std::string plain = "from a file";
  const WipedString taken(std::move(plain));
  EXPECT_EQ(taken, "from a file");
  // The standard leaves a moved-from std::string unspecified; here the source must be empty, so
  // that no second copy of the value stays behind in it.
  EXPECT_TRUE(plain.empty());
}

}  // namespace
