/*
 * Runs the lab's protocol functions directly, with no server or socket: message parsing and
 * formatting, relay chunk splitting, media frames, the portal document, web queries and the config
 * reader. Inputs are written as literals or assembled byte by byte, and results are compared with
 * literal texts, lengths and sums. Where a format works in both directions, as with wrapped chunks
 * and the scrambled portal body, a test builds the bytes with one function and reads them back
 * with its counterpart. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/token_readers.h"
#include "lab/lab_config.h"
#include "lab/lab_media.h"
#include "lab/lab_messages.h"
#include "lab/portal_document.h"
#include "lab/web_services.h"
#include "provisioning/relay_wrapping.h"

namespace {

// Built from pointer and length, so zero bytes, which media frames contain, take part in
// comparisons instead of ending the string early.
std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

TEST(ClientMessages, ParsesEveryKindAsTheDialerFormatsIt) {
  const ClientMessage ticket = ParseClientMessage(FixedBuffer("GETTICKET:-12345:2010:10:1:dev9"));
  EXPECT_EQ(ticket.kind, ClientMessageKind::GetTicket);
  EXPECT_EQ(ticket.time, 12345u);  // the sign of "%d" is skipped like any non-digit
  EXPECT_EQ(ticket.operatorCode, 2010u);
  EXPECT_EQ(ticket.valueA, 10u);
  EXPECT_EQ(ticket.valueB, 1u);
  EXPECT_EQ(ticket.deviceId, "dev9");

  // The ticket number is the eighth token, behind the state and one more zero field. A shift by
  // one field would show here, because almost every checked value is different.
  const ClientMessage reg = ParseClientMessage(
      FixedBuffer("REGIMAGE:10020:0:4242:20:1:0:5001:2010:10:1:123456789:ann:pw1:5551001:lab"));
  EXPECT_EQ(reg.kind, ClientMessageKind::RegImage);
  EXPECT_EQ(reg.userKey, 4242u);
  EXPECT_EQ(reg.sequence, 20u);
  EXPECT_EQ(reg.state, 1u);
  EXPECT_EQ(reg.ticketNumber, 5001u);
  EXPECT_EQ(reg.deviceId, "123456789");
  EXPECT_EQ(reg.userName, "ann");
  EXPECT_EQ(reg.password, "pw1");
  EXPECT_EQ(reg.callerId, "5551001");
  EXPECT_EQ(reg.sipText, "lab");

  const ClientMessage image = ParseClientMessage(FixedBuffer("IMAGE:12345:7:4242:40:4:0:0:0123:"));
  EXPECT_EQ(image.kind, ClientMessageKind::Image);
  EXPECT_EQ(image.sessionId, 7u);
  EXPECT_EQ(image.sequence, 40u);
  EXPECT_EQ(image.state, 4u);
  // Kept as text, since a number would lose the leading zero of "0123".
  EXPECT_EQ(image.number, "0123");

  const ClientMessage dtmf = ParseClientMessage(FixedBuffer("DTMF:1:7:4242:20:35:"));
  EXPECT_EQ(dtmf.kind, ClientMessageKind::Dtmf);
  EXPECT_EQ(dtmf.keyCounter, 20u);
  // The key travels as a decimal character code: 35 is '#' in ASCII.
  EXPECT_EQ(dtmf.keyCode, static_cast<uint32_t>('#'));

  const ClientMessage test = ParseClientMessage(FixedBuffer("CHANNELTEST:11:7:4242:34"));
  EXPECT_EQ(test.kind, ClientMessageKind::ChannelTest);
  EXPECT_EQ(test.channelId, 34u);

  const ClientMessage ack = ParseClientMessage(FixedBuffer("ACK:9:7:4242:41"));
  EXPECT_EQ(ack.kind, ClientMessageKind::Ack);
  EXPECT_EQ(ack.sequence, 41u);

  // An unknown leading word still gives a message back, marked Unknown, so callers must look at
  // the kind before using the fields.
  EXPECT_EQ(ParseClientMessage(FixedBuffer("HELLO:1")).kind, ClientMessageKind::Unknown);
  // Missing fields read as 0 or empty.
  const ClientMessage shortImage = ParseClientMessage(FixedBuffer("IMAGE:1:2"));
  EXPECT_EQ(shortImage.userKey, 0u);
  EXPECT_EQ(shortImage.number, "");
}

TEST(ClientMessages, BracketedBodyAndLogMasking) {
  // The body ends at the closing bracket, so the padding bytes 5 and 6 behind it are dropped.
  // Without either bracket there is no body at all.
  EXPECT_EQ(Text(*BracketedBody(FixedBuffer("[ACK:1:2:3:4]\x05\x06"))), "ACK:1:2:3:4");
  EXPECT_FALSE(BracketedBody(FixedBuffer("ACK:1]")));
  EXPECT_FALSE(BracketedBody(FixedBuffer("[ACK:1")));
  // Only the password, the fourteenth token of a registration, is masked. The four stars stand for
  // a six-letter word here, so the masked text does not give its length away.
  EXPECT_EQ(
      LoggableMessageText(FixedBuffer("REGIMAGE:1:0:2:20:1:0:5:2010:10:1:dev:ann:secret:55:")),
      "REGIMAGE:1:0:2:20:1:0:5:2010:10:1:dev:ann:****:55:");
  EXPECT_EQ(LoggableMessageText(FixedBuffer("IMAGE:1:2")), "IMAGE:1:2");
}

TEST(ServerMessages, FormatsReplies) {
  EXPECT_EQ(Text(FormatTicket(10005, 5001, "LTABC")), "[TICKET:10005:5001:LTABC]");
  EXPECT_EQ(Text(FormatAck(12345, 0, 4242, 20)), "[ACK:12345:0:4242:20]");
  EXPECT_EQ(Text(FormatChannelOk(12, 101, 4242, 18)), "[CHANNELOK:12:101:4242:18]");
  ServerImage image;
  image.time = 5;
  image.sessionId = 101;
  image.userKey = 4242;
  image.sequence = 21;
  image.state = 9;
  image.otherParty = "5551001";
  // Six fields are set above. The two zeros after state 9 and the empty tail are what the
  // formatter writes for the rest, which keeps the field positions fixed.
  EXPECT_EQ(Text(FormatServerImage(image)), "[IMAGE:5:101:4242:21:9:0:0:5551001::]");
}

TEST(SplitRelayChunk, CutsMessagesFramesAndPaddingApart) {
  const FixedBuffer prefix("cV7#R");
  const FixedBuffer key("K3y!");
  // An image with 3 padding bytes, a media frame, then an acknowledgement, back to back.
  FixedBuffer image("[IMAGE:1:2:3:60:2:2:0::]");
  // Padding goes on before wrapping, so it is wrapped together with the text. Its bytes count up
  // from the padding length: 3, 4, 5.
  image.Append("\x03\x04\x05", 3);
  FixedBuffer chunk = WrapRelayMessage(image, prefix, key);
  FixedBuffer frame;
  // A zero byte marks media, then come session 7, user key 0x1092 (4242) and counter 4, high bytes
  // first. The payload length 10 ends at the ninth byte, and the last byte says there is no
  // padding.
  const uint8_t header[] = {0, 0, 7, 0x10, 0x92, 4, 0, 0, 10, 0};
  frame.Append(header, sizeof(header));
  frame.Append("0123456789", 10);
  const uint16_t check = MediaCheckValue(0, 10, 4);
  frame.AppendByte(static_cast<uint8_t>(check >> 8));
  frame.AppendByte(static_cast<uint8_t>(check & 0xFF));
  chunk.Append(frame);
  chunk.Append(WrapRelayMessage(FixedBuffer("[ACK:9:2:3:61]"), prefix, key));

  const auto pieces = SplitRelayChunk(chunk, prefix, key);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(Text(pieces[0].bytes), "IMAGE:1:2:3:60:2:2:0::");
  EXPECT_TRUE(pieces[1].isMedia);
  // 10 header bytes, 10 of payload and 2 of check value. The splitter has to take the frame's end
  // from its length fields, as the next message follows without a separator.
  EXPECT_EQ(pieces[1].bytes.Length(), 22);
  EXPECT_EQ(Text(pieces[2].bytes), "ACK:9:2:3:61");

  // Text that does not unwrap to a bracketed message yields nothing.
  EXPECT_TRUE(SplitRelayChunk(FixedBuffer("cV7#Rgarbage"), prefix, key).empty());
}

TEST(MediaFrames, ServerFrameLayoutAndCheckValue) {
  struct Case {
    int counter;
    int payload;
    int padding;
    uint16_t check;
  };
  // The expected sums fit counter + 2 × payload + 3 × padding + 109. For the second case that is
  // 255 + 40 + 9 + 109 = 413, too large for one byte, hence the two check bytes.
  const Case cases[] = {
      {0, 200, 0, 509},  // 2 × 200 + 109
      {255, 20, 3, 255 + 40 + 9 + 109},
      {7, 0, 0, 116},
  };
  for (const auto& c : cases) {
    const FixedBuffer payload(std::string(c.payload, 'x').c_str());
    const FixedBuffer frame = FormatServerMediaFrame(static_cast<uint8_t>(c.counter), payload,
                                                     static_cast<uint8_t>(c.padding));
    ASSERT_EQ(frame.Length(), c.payload + c.padding + kServerFrameOverhead);
    EXPECT_EQ(frame.At(0), 0);
    EXPECT_EQ(frame.At(1), c.counter);
    // At must return unsigned bytes for this to hold: the low length byte 200, like the counter
    // 255 above, would be negative as a signed char.
    EXPECT_EQ((frame.At(3) << 8) | frame.At(4), c.payload);
    EXPECT_EQ(frame.At(5), c.padding);
    // Padding follows the payload directly, and byte j holds padding + j, so 3 bytes of padding
    // read 3, 4, 5.
    for (int j = 0; j < c.padding; ++j) EXPECT_EQ(frame.At(6 + c.payload + j), c.padding + j);
    const int end = frame.Length();
    EXPECT_EQ((frame.At(end - 2) << 8) | frame.At(end - 1), c.check) << c.counter;
  }
}

TEST(MediaFrames, SkewRepeatsOrLeavesOutAFrameAsTheCreditComesToAWholeOne) {
  // A server frame of the coded frames named by letters (each frame ten of its letter).
  const auto frameOf = [](const std::string& letters) {
    FixedBuffer coded;
    for (char letter : letters) coded.Append(std::string(kCodedFrameBytes, letter).c_str(), 10);
    return FormatServerMediaFrame(9, CodedFramesToBlocks(coded), 2);
  };
  struct Case {
    std::string in;
    int ppm;
    int64_t creditBefore;
    std::string out;
    int64_t creditAfter;
  };
  // Each coded frame adds ppm to the credit, counted in millionths of a frame. At +1000000 the
  // current frame is repeated, at -1000000 it is left out, and that million is taken off again.
  // From 999800 at 300 ppm, "a" reaches 1000100 and is doubled, leaving 100; b, c and d then bring
  // it to 1000.
  const Case cases[] = {
      {"abcd", 250000, 0, "abcdd", 0},
      {"abcd", -250000, 0, "abc", 0},
      {"ab", 250000, 500000, "abb", 0},
      {"ab", 300, 999000, "ab", 999600},
      {"abcd", 300, 999800, "aabcd", 1000},
      {"a", -1000000, 0, "a", 0},  // a frame it would leave empty stays whole, credit and all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + " at " + std::to_string(c.ppm) + " ppm");
    int64_t credit = c.creditBefore;
    // The credit is passed by reference and updated, so a caller keeps one per stream and small
    // rates add up from frame to frame.
    const FixedBuffer skewed = SkewServerMediaFrame(frameOf(c.in), c.ppm, credit);
    // Comparing whole frames also shows that counter 9 and padding 2 survive, and that the length
    // and check value are made anew for the changed payload.
    EXPECT_EQ(Text(skewed), Text(frameOf(c.out)));
    EXPECT_EQ(credit, c.creditAfter);
  }
  int64_t credit = 0;
  const FixedBuffer text("[ACK:1:2:3:4]");
  EXPECT_EQ(Text(SkewServerMediaFrame(text, 250000, credit)), Text(text)) << "not media";
}

TEST(MediaFrames, ClientFrameIsCheckedAndBlocksArePacked) {
  FixedBuffer frame;
  const uint8_t header[] = {0, 0x00, 0x65, 0x10, 0x92, 9, 0, 0, 20, 2};
  frame.Append(header, sizeof(header));
  frame.Append(std::string(20, 'v').c_str());
  frame.Append("\x02\x03", 2);
  const uint16_t check = MediaCheckValue(2, 20, 9);
  frame.AppendByte(static_cast<uint8_t>(check >> 8));
  frame.AppendByte(static_cast<uint8_t>(check & 0xFF));
  int length = 0;
  const auto parsed = ParseClientMediaFrame(frame, length);
  ASSERT_TRUE(parsed);
  // The parser reports how many bytes the frame takes: 10 header + 20 payload + 2 padding + 2
  // check.
  EXPECT_EQ(length, 34);
  EXPECT_EQ(parsed->sessionId, 0x65);
  EXPECT_EQ(parsed->userKey, 0x1092);
  EXPECT_EQ(parsed->counter, 9);
  EXPECT_EQ(Text(parsed->payload), std::string(20, 'v'));

  FixedBuffer damaged(frame);
  // One flipped bit in the check value is enough to have the frame refused.
  damaged.Ptr()[damaged.Length() - 1] ^= 1;
  EXPECT_FALSE(ParseClientMediaFrame(damaged, length));
  EXPECT_FALSE(ParseClientMediaFrame(frame.Mid(0, 30), length));  // claims more than it holds

  // 26 frames and a stray byte: a block of 250, a block of 10, the stray byte dropped.
  const FixedBuffer blocks = CodedFramesToBlocks(FixedBuffer(std::string(261, 'f').c_str()));
  // Each block starts with a length byte, so 1 + 250 + 1 + 10 = 262. The second length byte is
  // therefore at index 251.
  ASSERT_EQ(blocks.Length(), 262);
  EXPECT_EQ(blocks.At(0), 250);
  EXPECT_EQ(blocks.At(251), 10);
  EXPECT_TRUE(CodedFramesToBlocks(FixedBuffer("123456789")).IsEmpty());
}

TEST(PortalDocument, ScrambledBodyReadsBackWithTagText) {
  LabConfig config;
  // PINGTIME and EXTRA are given plain values, "(absent)" leaves a setting out of the document,
  // and "{web}" is replaced by the web port, turning "*{web}" into "*2".
  config.portalSettings = {
      {"PINGTIME", "60"}, {"EXTRA", "x"}, {"TRYTCP", "(absent)"}, {"IVR", "*{web}"}};
  // Five different numbers, so that a port placed in the wrong setting shows up.
  const LabPorts ports{1, 2, 3, 4, 5};
  const auto settings = ResolvePortalSettings(config, ports, "Key123");
  for (const PortalTags tags : {PortalTags::kAll, PortalTags::kText, PortalTags::kNone}) {
    SCOPED_TRACE(static_cast<int>(tags));
    const FixedBuffer body = BuildPortalBody("1:Welcome", settings, "J27M", tags);
    EXPECT_LT(body.Find("PINGTIME"), 0);  // scrambled

    FixedBuffer reply("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
    const int h = reply.Length();
    reply.Append(body);
    // Read as the dialer reads it: headers as they are, the rest descrambled with the portal key.
    FixedBuffer text = reply.Mid(0, h);
    // Scrambling is its own inverse under the same key. The headers are sent unscrambled and must
    // be kept out of this step, which is why their length was noted before the body was appended.
    text.Append(XorScramble(reply.MidFrom(h), FixedBuffer("J27M")));
    FixedBuffer value;
    const std::pair<const char*, const char*> expected[] = {
        {"STATUS", "1:Welcome"}, {"TCPPORT", "3"},
        {"UDPPORT", "4:5"},      {"VPN_SEC", "Key123"},
        {"VPN2", "127.0.0.2"},   {"PINGTIME", "60"},
        {"EXTRA", "x"},          {"IVR", "*2"},
        {"TRYTCP", ""},          {"BALANCEURL", "http://127.0.0.1:2/balance.php?user=REPLACE"},
    };
    for (const auto& [name, want] : expected) {
      // The value buffer is reused for every name. TRYTCP comes after IVR in the list, so its
      // empty result also shows that the earlier "*2" is not handed back for a missing tag.
      EXPECT_EQ(Text(TagText(value, text, name)), want) << name;
    }
    EXPECT_EQ(TagNumber(text, "VPN_PRE"), 6);
    // With another key the STATUS tag is unreadable.
    FixedBuffer wrong = reply.Mid(0, h);
    wrong.Append(XorScramble(reply.MidFrom(h), FixedBuffer("XXXX")));
    EXPECT_LT(FindTag(wrong, "STATUS"), 0);
  }
}

TEST(WebServices, PercentDecodingAndQueries) {
  // Hex digits may be of either case, a plus sign stays a plus sign, and a percent sign without
  // two hex digits behind it is kept as it stands.
  const std::pair<const char*, const char*> decoded[] = {
      {"Hi%20there%20%26%20bye", "Hi there & bye"},
      {"017111%2C017222", "017111,017222"},
      {"a+b", "a+b"},
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
      {"%c3%A9", "\xc3\xa9"},
  };
  for (const auto& [in, out] : decoded) EXPECT_EQ(PercentDecode(in), out) << in;

  const std::string target = "/x?Username=u&Password=p%26q&To=&Message=hi";
  // The query is cut at '&' before decoding; the other way round, "p%26q" would end at "p". An
  // empty value and a missing name are different results, as the next lines show.
  EXPECT_EQ(QueryValue(target, "Password"), "p&q");
  EXPECT_EQ(QueryValue(target, "To"), "");
  EXPECT_FALSE(QueryValue(target, "From"));
  EXPECT_EQ(MaskQueryValue(target, "Password"), "/x?Username=u&Password=****&To=&Message=hi");

  EXPECT_EQ(PortalRequestOperatorCode("/ssettings.php?oc=2010&dialeros=0&model=Tessavin"), 2010u);
  EXPECT_FALSE(PortalRequestOperatorCode("/other.php?oc=2010"));
  EXPECT_FALSE(PortalRequestOperatorCode("/ssettings.php?oc=20x"));
}

TEST(WebServices, BalanceTargetsMatchTheTemplate) {
  const std::string tmpl = "/balance.php?user=REPLACE&v=1";
  // REPLACE matches any user name, which is then percent-decoded. The text around it must match
  // exactly, so a target without "&v=1" is refused.
  EXPECT_EQ(MatchBalanceTarget(tmpl, "/balance.php?user=ann&v=1"), "ann");
  EXPECT_EQ(MatchBalanceTarget(tmpl, "/balance.php?user=a%20b&v=1"), "a b");
  EXPECT_FALSE(MatchBalanceTarget(tmpl, "/balance.php?user=ann"));
  EXPECT_FALSE(MatchBalanceTarget(tmpl, "/other?user=ann&v=1"));
  EXPECT_EQ(BalanceReplyBody("Balance=", "12.50", "&"), "Balance=12.50&");
}

TEST(WebServices, SmsRequestsAreCheckedAndAnswered) {
  const std::string base = std::string(kSmsServicePath);
  struct Case {
    std::string query;
    SmsErrorCode code;
  };
  // Apart from the first, each request has a single fault. "To=," is not an empty value, yet it
  // holds no recipient between its commas.
  const Case cases[] = {
      {"?Username=svc&Password=pw&From=1&To=017111%2C017222&Message=Hi%20there", kSmsAccepted},
      {"?Username=svc&Password=bad&From=1&To=017111&Message=Hi", kSmsBadLogin},
      {"?Username=other&Password=pw&From=1&To=017111&Message=Hi", kSmsBadLogin},
      {"?Username=svc&Password=pw&From=1&To=,&Message=Hi", kSmsNoRecipient},
      {"?Username=svc&Password=pw&From=1&To=5&Message=", kSmsNoText},
  };
  for (const auto& c : cases) {
    // Parsing succeeds even for requests that will be refused. It fails for a foreign path, while
    // faults of content are left to CheckSmsRequest, so that they can be answered with an error
    // code.
    const auto request = ParseSmsRequest(base + c.query);
    ASSERT_TRUE(request) << c.query;
    EXPECT_EQ(CheckSmsRequest(*request, "svc", "pw"), c.code) << c.query;
  }
  const auto ok = ParseSmsRequest(base + cases[0].query);
  EXPECT_EQ(ok->message, "Hi there");
  EXPECT_EQ(SplitRecipients(ok->to), (std::vector<std::string>{"017111", "017222"}));
  // A service without a password accepts nobody, not even an empty password.
  EXPECT_EQ(CheckSmsRequest(SmsRequest{"", "", "1", "5", "x"}, "", ""), kSmsBadLogin);
  EXPECT_FALSE(ParseSmsRequest("/WS/Other?Username=svc"));

  EXPECT_NE(SmsReplyBody(kSmsAccepted).find("<ErrorCode>0</ErrorCode>"), std::string::npos);
  EXPECT_EQ(SmsReplyBody(kSmsBadLogin).find("<ErrorCode>0</ErrorCode>"), std::string::npos);
}

TEST(LabConfig, ReadsSectionsAndRejectsFaults) {
  LabConfig config;
  std::string error;
  ASSERT_TRUE(
      ParseLabConfig("# lab\n[lab]\nrate_per_minute = 0.25\nring_ms=50\n"
                     "announcement_wav = /tmp/a b.wav\n"
                     "[numbers]\necho = 600\n[portal]\nVPN_PRE = 9\n"
                     "[account ann]\npassword = pw1\ncallerid = 5551001\nbalance = 2.5\r\n",
                     config, error))
      << error;
  // Money is kept in ten-thousandths: 0.25 becomes 2500.
  EXPECT_EQ(config.ratePerMinute, 2500);
  EXPECT_EQ(config.timings.ringMs, 50);
  EXPECT_EQ(config.announcementWav, "/tmp/a b.wav");
  EXPECT_EQ(config.numbers.echo, "600");
  ASSERT_EQ(config.portalSettings.size(), 1u);
  EXPECT_EQ(config.portalSettings[0].second, "9");
  ASSERT_EQ(config.accounts.size(), 1u);
  EXPECT_EQ(config.accounts[0].password, "pw1");
  // The line ends in CR LF, and the carriage return must not become part of the value.
  EXPECT_EQ(config.accounts[0].balance, 25000);

  // In order: a key before any section, an unknown key, a negative time, a '<' in a portal value,
  // an account given twice, more than four decimals and an unknown section.
  const char* faulty[] = {"key = 1\n",
                          "[lab]\nbogus = 1\n",
                          "[lab]\nring_ms = -5\n",
                          "[portal]\nFOOTER = <b>\n",
                          "[account a]\n[account a]\n",
                          "[account ann]\nbalance = 1.23456\n",
                          "[nowhere]\n"};
  for (const char* text : faulty) {
    LabConfig c;
    EXPECT_FALSE(ParseLabConfig(text, c, error)) << text;
  }
}

TEST(LabConfig, MoneyReadsAndPrintsExactly) {
  const std::pair<const char*, int64_t> values[] = {
      {"12.5", 125000}, {"0.0001", 1}, {"-1", -10000}, {"7", 70000}};
  for (const auto& [text, amount] : values) EXPECT_EQ(ParseMoney(text), amount) << text;
  for (const char* bad : {"", "1.23456", "x", "1.2.3", "-"}) EXPECT_FALSE(ParseMoney(bad)) << bad;
  // At least two decimals are printed, and up to four when the amount needs them, so no
  // ten-thousandth is lost.
  EXPECT_EQ(FormatMoney(125000), "12.50");
  EXPECT_EQ(FormatMoney(1), "0.0001");
  EXPECT_EQ(FormatMoney(-10000), "-1.00");
}

}  // namespace
