#include "provisioning/portal_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "provisioning/relay_wrapping.h"

namespace {

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

FixedBuffer Reply(const std::string& body, const char* key = kDefaultPortalKey) {
  FixedBuffer reply("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
  // Only the body is scrambled, and the key starts at the body's first byte. Headers of another
  // length therefore do not shift the key.
  reply.Append(XorScramble(FixedBuffer(body.c_str()), FixedBuffer(key)));
  return reply;
}

PortalSettings Read(const std::string& body) {
  return ReadPortalSettings(Reply(body), FixedBuffer(kDefaultPortalKey));
}

TEST(PortalSettings, RequestUrl) {
  EXPECT_EQ(Text(PortalSettingsUrl(FixedBuffer("portal.example:8080"), 2010)),
            "portal.example:8080/ssettings.php?oc=2010&dialeros=0&model=Tessavin");
}

TEST(PortalSettings, Verdicts) {
  struct Case {
    std::string body;
    PortalVerdict verdict;
    const char* message;
  };
  // A status of 0 is a refusal only if a message follows the colon; a bare 0 is unusable, like a
  // status that is empty or absent. A value needs no closing tag, as it ends at the next < or at
  // the end of the body.
  const Case cases[] = {
      {"<STATUS>0:Account blocked</STATUS>", PortalVerdict::Refused, "Account blocked"},
      {"<STATUS>1", PortalVerdict::Accepted, ""},
      {"<STATUS>0", PortalVerdict::Unusable, ""},
      {"<STATUS><X>", PortalVerdict::Unusable, ""},
      {"<OTHER>1", PortalVerdict::Unusable, ""},
      {"", PortalVerdict::Unusable, ""},
  };
  for (const auto& c : cases) {
    const PortalSettings s = Read(c.body);
    EXPECT_EQ(s.verdict, c.verdict) << c.body;
    EXPECT_EQ(Text(s.customMessage), c.message) << c.body;
  }
  EXPECT_EQ(ReadPortalSettings(FixedBuffer(), FixedBuffer("J27M")).verdict,
            PortalVerdict::Unusable);
}

TEST(PortalSettings, BodyScrambledWithAnotherKeyIsUnusable) {
  // Descrambling with the wrong key does not bring back the <STATUS> key, so a wrong key looks the
  // same as a reply without a status.
  EXPECT_EQ(ReadPortalSettings(Reply("<STATUS>1<TCPPORT>80", "QQQQ"), FixedBuffer("J27M")).verdict,
            PortalVerdict::Unusable);
}

TEST(PortalSettings, AbsentKeysTakeTheirDefaults) {
  // Most absent keys read as zero, false or empty. Two do not: a channel sends twice, and the
  // keep-alive period is 15. hasPingTime tells a period sent by the portal from that default.
  const PortalSettings s = Read("<STATUS>1");
  EXPECT_FALSE(s.tryTcpFirst);
  EXPECT_EQ(s.tcpPort, 0);
  EXPECT_EQ(s.udpPort, 0);
  EXPECT_EQ(s.testPort, 0);
  EXPECT_EQ(s.prefixLength, 0);
  EXPECT_EQ(s.sendsPerChannel, 2);
  EXPECT_EQ(s.keepAlivePeriod, 15u);
  EXPECT_FALSE(s.hasPingTime);
  EXPECT_EQ(s.pinType, 0);
  EXPECT_FALSE(s.useUserAsPhone);
  for (const auto& host : s.relayHosts) EXPECT_TRUE(host.IsEmpty());
  EXPECT_TRUE(s.sipText.IsEmpty());
  EXPECT_TRUE(s.balanceUrl.IsEmpty());
}

TEST(PortalSettings, ValuesClampsAndFirstOccurrence) {
  // Several values in this body are there to be limited or ignored: VPNTIMEOUT 9 comes down to 5,
  // and PINTYPE 3 falls back to 0. TCPPORT and RTPBUNDLE appear again at the end, and their first
  // values, 443 and 200, have to win. The last number is 2^32 + 1, which would be 1 if it were cut
  // to 32 bits.
  const PortalSettings s = Read(
      "<STATUS>1</STATUS><TRYTCP>1<TCPPORT>443<UDPPORT>5060:5070<VPN_PRE>5<VPN_SEC>k3y"
      "<VPN1>10.0.0.1<VPN3>relay.example/x<VPNTIMEOUT>9:1:1<SIP>sip.example<SIPUSER>bob"
      "<IVR>*123<RTPBUNDLE>200<RTPPADDING>7<PINGTIME>60<BALANCEPRE>Balance=<BALANCEPOST>&"
      "<BALANCEURL>http://h/b?u=REPLACE<USERPHONE>1<PINTYPE>3<DIALERNAME>Corvane<FOOTER>Hi"
      "<TCPPORT>999<RTPBUNDLE>4294967297");
  EXPECT_TRUE(s.tryTcpFirst);
  EXPECT_EQ(s.tcpPort, 443);
  // One key carries both ports: "5060:5070" is split at the colon into the UDP port and the test
  // port.
  EXPECT_EQ(s.udpPort, 5060);
  EXPECT_EQ(s.testPort, 5070);
  EXPECT_EQ(s.prefixLength, 5);
  EXPECT_EQ(Text(s.relayKey), "k3y");
  EXPECT_EQ(Text(s.relayHosts[0]), "10.0.0.1");
  // VPN2 is absent and its slot stays empty. VPN3 does not move up, so a host's position always
  // matches the number in its key.
  EXPECT_TRUE(s.relayHosts[1].IsEmpty());
  EXPECT_EQ(Text(s.relayHosts[2]), "relay.example/x");
  EXPECT_EQ(s.sendsPerChannel, 5);
  EXPECT_EQ(Text(s.sipText), "sip.example");
  EXPECT_EQ(Text(s.sipUser), "bob");
  EXPECT_TRUE(s.sipPassword.IsEmpty());
  EXPECT_EQ(Text(s.ivrNumber), "*123");
  EXPECT_EQ(s.bundleSize, 200);
  EXPECT_EQ(s.paddingModulus, 7);
  EXPECT_EQ(s.keepAlivePeriod, 60u);
  EXPECT_TRUE(s.hasPingTime);
  EXPECT_EQ(Text(s.balancePrefix), "Balance=");
  EXPECT_EQ(Text(s.balanceSuffix), "&");
  EXPECT_EQ(Text(s.balanceUrl), "http://h/b?u=REPLACE");
  EXPECT_TRUE(s.useUserAsPhone);
  EXPECT_EQ(s.pinType, 0);
  EXPECT_EQ(Text(s.dialerName), "Corvane");
  EXPECT_EQ(Text(s.footerText), "Hi");
}

TEST(PortalSettings, NumberTable) {
  struct Case {
    const char* body;
    int32_t udp, test, sends;
    uint32_t ping;
    int32_t pin;
  };
  // A lone UDP port leaves the test port at 0. A VPNTIMEOUT of 0 gives the default of two sends
  // while 3 is taken as it is, and a PINGTIME of 7 still gives 15. PINTYPE 2 is kept, unlike the 3
  // in the test above.
  const Case cases[] = {
      {"<STATUS>1<UDPPORT>5060<", 5060, 0, 2, 15, 0}, {"<STATUS>1<VPNTIMEOUT>0<", 0, 0, 2, 15, 0},
      {"<STATUS>1<VPNTIMEOUT>3<", 0, 0, 3, 15, 0},    {"<STATUS>1<PINGTIME>7<", 0, 0, 2, 15, 0},
      {"<STATUS>1<PINTYPE>2<", 0, 0, 2, 15, 2},
  };
  for (const auto& c : cases) {
    const PortalSettings s = Read(c.body);
    EXPECT_EQ(s.udpPort, c.udp) << c.body;
    EXPECT_EQ(s.testPort, c.test) << c.body;
    EXPECT_EQ(s.sendsPerChannel, c.sends) << c.body;
    EXPECT_EQ(s.keepAlivePeriod, c.ping) << c.body;
    EXPECT_EQ(s.pinType, c.pin) << c.body;
  }
}

TEST(PortalSettings, ReplyWithoutHeadersIsStillDescrambledFromItsStart) {
  // No empty line: the body counts from byte 3 on, as a reply without headers would have it.
  FixedBuffer shifted("abc");
  // The text is scrambled separately and then appended, so the key's first byte falls on byte 3 of
  // the reply and not on byte 0.
  shifted.Append(XorScramble(FixedBuffer("<STATUS>1<DIALERNAME>Lab"), FixedBuffer("J27M")));
  const PortalSettings s = ReadPortalSettings(shifted, FixedBuffer("J27M"));
  EXPECT_EQ(s.verdict, PortalVerdict::Accepted);
  EXPECT_EQ(Text(s.dialerName), "Lab");
}

}  // namespace

TEST(PortalReplyCompleteTest, AReplyIsWholeByItsContentLengthOrElseByAnOrdinaryClose) {
  const auto reply = [](const std::string& headers, const std::string& document) {
    const FixedBuffer body = XorScramble(FixedBuffer(document.c_str()), FixedBuffer("J27M"));
    return FixedBuffer((headers + "\r\n\r\n" + std::string(body.Ptr(), body.Length())).c_str());
  };
  const std::string document = "<STATUS>1:Hi</STATUS><TCPPORT>5061<UDPPORT>5060:5062";
  const std::string length = std::to_string(document.size());
  struct Case {
    std::string headers;
    std::string document;
    bool closedInOrder;
    bool complete;
  };
  const Case cases[] = {
      // Without Content-Length the way the connection ended decides; tags are never looked at.
      {"HTTP/1.0 200 OK", document, true, true},
      {"HTTP/1.0 200 OK", document, false, false},
      {"HTTP/1.0 200 OK", "<STATUS>1<SIP>la", true, true},
      {"HTTP/1.1 200 OK\r\nServer: x", "<STATUS>1:Hi</STATUS><SIP>lab</FOOTER>", true, true},
      {"HTTP/1.0 200 OK", "", true, true},
      // With it, the body's length decides, whatever the name's letter case.
      {"HTTP/1.0 200 OK\r\nContent-Length: " + length, document, false, true},
      {"HTTP/1.1 200 OK\r\ncontent-length:" + length, document, true, true},
      {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH:  " + length + " ", document, true, true},
      {"HTTP/1.0 200 OK\r\ncontent-length:" + length, document.substr(0, 30), true, false},
      {"HTTP/1.0 200 OK\r\nContent-length: 9999", document, true, false},
      {"HTTP/1.0 200 OK\r\nX-Content-Length: 9999", document, true, true},
  };
  for (const auto& c : cases) {
    const FixedBuffer whole = reply(c.headers, c.document);
    EXPECT_EQ(PortalReplyComplete(whole, whole.Length(), c.closedInOrder), c.complete)
        << c.headers << " | " << c.document << " | closed in order " << c.closedInOrder;
  }
  // The headers never ended.
  EXPECT_FALSE(PortalReplyComplete(FixedBuffer("HTTP/1.0 200 OK\r\n"), 17, true));

  // Of a long reply only the start is kept; the count of all its bytes decides.
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n";
  const FixedBuffer start((head + std::string(10000 - head.size(), 'p')).c_str());
  EXPECT_FALSE(PortalReplyComplete(start, static_cast<int64_t>(head.size()) + 99999, false));
  EXPECT_TRUE(PortalReplyComplete(start, static_cast<int64_t>(head.size()) + 100000, false));
}
