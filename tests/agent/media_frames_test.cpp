#include "agent/media_frames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

// A server frame around payload: 00 | counter | 00 | L | n | payload | padding | check.
std::string ServerFrame(const std::string& payload, int counter, int padding = 0,
                        int checkOffset = 0) {
  const uint16_t check = static_cast<uint16_t>(
      MediaCheckValue(padding, static_cast<uint32_t>(payload.size()), counter) + checkOffset);
  std::string frame;
  frame += '\0';
  frame += static_cast<char>(counter);
  frame += '\0';
  frame += static_cast<char>(payload.size() >> 8);
  frame += static_cast<char>(payload.size() & 0xFF);
  frame += static_cast<char>(padding);
  frame += payload;
  frame += std::string(padding, 'p');
  frame += static_cast<char>(check >> 8);
  frame += static_cast<char>(check & 0xFF);
  return frame;
}

FixedBuffer Bytes(const std::string& s) {
  return FixedBuffer(s.data(), static_cast<int>(s.size()));
}

TEST(ClientMediaFrame, LayoutAndCheckValue) {
  FixedBuffer frame;
  BuildClientMediaFrame(frame, 0x12345, 0xABCDE, 0, Bytes(std::string(200, 'v')), 0);
  ASSERT_EQ(frame.Length(), 212);
  // Only the low 16 bits of the two numbers are sent: 0x12345 leaves 23 45 and 0xABCDE leaves BC
  // DE. The explicit length 10 keeps the expected string from ending at its first zero byte.
  EXPECT_EQ(Text(frame.Mid(0, 10)), std::string("\x00\x23\x45\xBC\xDE\x00\x00\x00\xC8\x00", 10));
  EXPECT_EQ(frame.At(210) * 256 + frame.At(211), 509);

  BuildClientMediaFrame(frame, 1, 1, 256, Bytes("abc"), 4);
  EXPECT_EQ(frame.At(5), 0);  // the 257th frame's counter byte
  // Padding bytes count up from the padding length itself, so four of them start at 4.
  EXPECT_EQ(Text(frame.Mid(13, 4)), "\x04\x05\x06\x07");
  EXPECT_EQ(frame.Length(), 3 + 4 + 12);

  // A 1500-byte payload is cut to 1000, and the 12 bytes of header and check bring the frame to
  // 1012.
  BuildClientMediaFrame(frame, 1, 1, 0, Bytes(std::string(1500, 'v')), 0);
  EXPECT_EQ(frame.Length(), 1012);
}

TEST(ClientMediaFrame, PaddingLength) {
  for (uint32_t varying : {0u, 1u, 6u, 1000000u, 4294967295u}) {
    EXPECT_LT(MediaPaddingLength(varying, 7), 7u);
  }
  // A modulus of zero has to give no padding rather than a division by zero.
  EXPECT_EQ(MediaPaddingLength(12345, 0), 0u);
  EXPECT_EQ(MediaPaddingLength(1, 7), (1u + 255u) % 7u);
  EXPECT_LT(MediaPaddingLength(1000, 1000), 256u);
}

TEST(ServerMediaFrames, ValidFramesJoinDamagedOnesAreSkipped) {
  struct Case {
    std::string chunk;
    std::string payloads;
  };
  const std::string a(20, 'a'), b(30, 'b');
  const Case cases[] = {
      {ServerFrame(a, 1) + ServerFrame(b, 2), a + b},
      {ServerFrame(a, 1, 0, 1) + ServerFrame(b, 2), b},
      {ServerFrame(a, 3, 5) + "xyz" + ServerFrame(b, 4, 2), a + b},
      {ServerFrame(a, 1).substr(0, 20), ""},
      {std::string("\0\0\0", 3), ""},
  };
  for (const auto& c : cases) {
    FixedBuffer payloads;
    CollectServerMediaPayloads(Bytes(c.chunk), payloads);
    EXPECT_EQ(Text(payloads), c.payloads);
  }
}

TEST(ServerMediaFrames, PayloadsStopAtTheAdmissionLimit) {
  std::string chunk;
  // Twelve payloads would be 12000 bytes; the limit leaves room for exactly ten.
  for (int i = 0; i < 12; ++i) chunk += ServerFrame(std::string(1000, 'x'), i);
  FixedBuffer payloads;
  CollectServerMediaPayloads(Bytes(chunk), payloads);
  EXPECT_EQ(payloads.Length(), 10000);
}

}  // namespace
