#include "agent/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

TEST(Messages, ClientFormats) {
  FixedBuffer out;
  FormatTicketRequest(out, -5, 2010, FixedBuffer("123456789"));
  // The first number is printed as signed, so -5 keeps its minus sign.
  EXPECT_EQ(Text(out), "[GETTICKET:-5:2010:10:1:123456789]");

  RegistrationFields r;
  r.clockMs = 11000;
  r.sessionId = 0;
  r.userKey = 4242;
  r.sequence = 20;
  r.ticketNumber = 77;
  r.operatorCode = 2010;
  r.valueA = 10;
  r.valueB = 1;
  r.deviceId = FixedBuffer("123456789");
  r.userName = FixedBuffer("ann");
  r.password = FixedBuffer("pw");
  r.callerId = FixedBuffer("5551234");
  r.sipText = FixedBuffer("10.1.2.3#5060#sip");
  out.Zero();
  FormatRegistrationImage(out, r);
  EXPECT_EQ(
      Text(out),
      "[REGIMAGE:11000:0:4242:20:1:0:77:2010:10:1:123456789:ann:pw:5551234:10.1.2.3#5060#sip]");

  // The buffer still holds the registration image, and the acknowledgement must replace it rather
  // than follow it.
  FormatAck(out, 1, 2, 3, 4);
  EXPECT_EQ(Text(out), "[ACK:1:2:3:4]");
  FormatKey(out, 9, 8, 7, 20, '5');
  // The key travels as its character code, so '5' becomes 53, and an empty last field follows it.
  EXPECT_EQ(Text(out), "[DTMF:9:8:7:20:53:]");
  FormatChannelTest(out, 12, 3, 4242, 34);
  EXPECT_EQ(Text(out), "[CHANNELTEST:12:3:4242:34]");
}

TEST(Messages, PaddingLengthAndBytes) {
  struct Case {
    uint32_t clockMs;
    std::string padding;
  };
  // The length is (clockMs + 255) mod 20 and the bytes count up from that length: 12348 gives
  // 12603 mod 20 = 3, hence 3, 4, 5, and 12364 gives 19, hence 0x13 to 0x25.
  const Case cases[] = {
      {12345, ""},  // (12345 + 255) mod 20 = 0
      {12348, std::string("\x03\x04\x05", 3)},
      {12364,
       std::string("\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x20\x21\x22\x23\x24\x25",
                   19)},
  };
  for (const auto& c : cases) {
    // The leading "x" shows that padding is added after existing content.
    FixedBuffer out("x");
    AppendImagePadding(out, c.clockMs);
    EXPECT_EQ(Text(out), "x" + c.padding) << c.clockMs;
  }
}

TEST(Messages, ServerImagesTicketsAndConfirmations) {
  const ServerImage image = ReadServerImage(FixedBuffer("IMAGE:100:7:4242:60:9:0:0:5551234:x:y"));
  EXPECT_FALSE(image.isAck);
  EXPECT_EQ(image.time, 100u);
  EXPECT_EQ(image.sessionId, 7u);
  EXPECT_EQ(image.userKey, 4242u);
  EXPECT_EQ(image.sequence, 60u);
  EXPECT_EQ(image.state, 9);
  EXPECT_EQ(Text(image.firstText), "5551234");

  const ServerImage ack = ReadServerImage(FixedBuffer("ACK:100:7:4242:40"));
  EXPECT_TRUE(ack.isAck);
  EXPECT_EQ(ack.sequence, 40u);
  // An acknowledgement ends after the sequence, so the state it lacks reads as 0.
  EXPECT_EQ(ack.state, 0);

  const ServerTicket t = ReadServerTicket(FixedBuffer("TICKET:99:77:abcdef:ignored"));
  EXPECT_EQ(t.ticketNumber, 77u);
  EXPECT_EQ(Text(t.ticket), "abcdef");

  EXPECT_EQ(ReadConfirmedChannel(FixedBuffer("CHANNELOK:1:2:3:34")), 34);
  EXPECT_EQ(ReadConfirmedChannel(FixedBuffer("CHANNELOK:1:2")), 0);
}

TEST(Messages, BracketedMessageAtTheStartOfAChunk) {
  struct Case {
    const char* text;
    bool found;
    const char* message;
  };
  // The message must open at the first byte and ends at the first closing bracket. The pair "[]"
  // is found yet empty, so callers need the return value to tell it from a failure.
  const Case cases[] = {
      {"[TICKET:1:2:abc]stray]bytes", true, "TICKET:1:2:abc"},
      {"[]", true, ""},
      {"x[TICKET:1]", false, ""},
      {"[TICKET:1", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    FixedBuffer message;
    EXPECT_EQ(ExtractBracketedMessage(FixedBuffer(c.text), message), c.found) << c.text;
    EXPECT_EQ(Text(message), c.message) << c.text;
  }
}

}  // namespace
