#include "provisioning/relay_wrapping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

TEST(XorScramble, KeepsBytesEqualToTheirKeyByte) {
  // The key repeats, so the bytes meet a, b, a. The first two equal their key byte and stay, since
  // XOR would turn them into zero; the third is 0x63 ^ 0x61 = 0x02. An empty key changes nothing.
  EXPECT_EQ(Text(XorScramble(FixedBuffer("abc"), FixedBuffer("ab"))), std::string("ab\x02"));
  EXPECT_EQ(Text(XorScramble(FixedBuffer("abc"), FixedBuffer())), "abc");
}

TEST(XorScramble, NeverMakesAZeroByteAndUndoesItself) {
  std::string all;
  // Zero is left out on purpose: 0 ^ k gives k, which could not be told from a kept byte k, so the
  // inverse holds only for input without zeros. The kept case does occur here: byte 255 stands at
  // position 254, and 254 mod 5 is 4, the key's \xff.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const FixedBuffer input(all.data(), static_cast<int>(all.size()));
  const FixedBuffer key("k3y\x01\xff");
  const FixedBuffer scrambled = XorScramble(input, key);
  EXPECT_EQ(Text(scrambled).find('\0'), std::string::npos);
  EXPECT_EQ(Text(XorScramble(scrambled, key)), all);
}

TEST(RelayValues, PrefixIsCutFromTheSourceAndWrappingRoundTrips) {
  RelayValues relay;
  EXPECT_EQ(relay.Wrap(FixedBuffer("[X]")).Length(), 3);  // nothing installed yet

  relay.Install(5, FixedBuffer("SECRET"));
  EXPECT_EQ(Text(relay.Prefix()), std::string(kDefaultRelayPrefixSource, 5));
  const FixedBuffer wrapped = relay.Wrap(FixedBuffer("[TICKET:1:2:abc]"));
  EXPECT_EQ(Text(wrapped.Mid(0, 5)), std::string(kDefaultRelayPrefixSource, 5));
  EXPECT_NE(Text(wrapped.MidFrom(5)), "[TICKET:1:2:abc]");
  EXPECT_EQ(Text(relay.Unwrap(wrapped)), "[TICKET:1:2:abc]");

  relay.Install(50, FixedBuffer("k"));
  EXPECT_EQ(Text(relay.Prefix()), kDefaultRelayPrefixSource);
  EXPECT_EQ(Text(relay.Unwrap(relay.Wrap(FixedBuffer("[TICKET:1:2:abc]")))), "[TICKET:1:2:abc]");
  relay.Install(0, FixedBuffer("k"));
  EXPECT_EQ(relay.Prefix().Length(), 0);
  EXPECT_EQ(std::string(kDefaultRelayPrefixSource).size(), 37u);
}

// Wrapped in its own storage, a message gives the bytes Wrap gives, and a secret one stays
// secret (the registration image holds the password).
TEST(RelayValues, WrappingInPlaceGivesWhatWrapGivesAndKeepsASecretSecret) {
  RelayValues relay;
  relay.Install(5, FixedBuffer("k3y\x01"));
  for (const bool secret : {false, true}) {
    for (const char* text : {"", "[ACK:1:2:3:4]", "[REGIMAGE:1:2:3:pw1:]"}) {
      FixedBuffer message = secret ? FixedBuffer::Secret(text) : FixedBuffer(text);
      const FixedBuffer wrapped = relay.Wrap(message);
      relay.WrapInPlace(message);
      EXPECT_EQ(Text(message), Text(wrapped)) << text;
      EXPECT_EQ(message.IsSecret(), secret) << text;
      EXPECT_EQ(Text(relay.Unwrap(message)), text);
    }
  }
}

TEST(DeriveUserKey, WeightsTheFirstSixteenBytes) {
  // 'A' (65) alone: 65 × 1² = 65.
  EXPECT_EQ(DeriveUserKey(FixedBuffer("A")), 65u);
  // 'AB': 65 + 66 × 3² = 659.
  EXPECT_EQ(DeriveUserKey(FixedBuffer("AB")), 659u);
  // Bytes past the sixteenth do not count; the sum is taken modulo 100000.
  const FixedBuffer sixteen("zzzzzzzzzzzzzzzz");
  EXPECT_EQ(DeriveUserKey(sixteen), DeriveUserKey(FixedBuffer("zzzzzzzzzzzzzzzzEXTRA")));
  EXPECT_LT(DeriveUserKey(sixteen), 100000u);
  // Weights are the squares of the odd numbers 1 to 31, which add up to 5456. Bytes have to count
  // as unsigned: 255 × 5456 = 1391280, which leaves 91280, whereas a signed \xff would count as
  // -1.
  EXPECT_EQ(DeriveUserKey(
                FixedBuffer("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff")),
            (255u * 5456u) % 100000u);
}

}  // namespace
