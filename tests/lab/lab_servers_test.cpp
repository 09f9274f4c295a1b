// Behaviour of the running lab: servers started in-process on free ports, driven with raw
// sockets as the dialer would drive them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <optional>
#include <string>

#include "foundation/token_readers.h"
#include "lab/lab.h"
#include "provisioning/relay_wrapping.h"

namespace {

// An upper limit for replies that should come: the waits return as soon as something arrives, so a
// passing run seldom spends it. Tests that expect silence use shorter waits, since those run to
// their end.
constexpr int kWaitMs = 5000;

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

// The address is given in host byte order, so 0x7F000002 is 127.0.0.2. The relays share their port
// numbers and differ only in this loopback address.
sockaddr_in Loopback(uint32_t address, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// What one GET got back: the bytes, and how the connection ended by the time waited.
struct HttpExchange {
  std::string reply;
  // Starts as kOpen and changes only when recv reports an end, so a timeout and a failed connect
  // both leave it that way.
  enum class End { kClosed, kReset, kOpen } end = End::kOpen;
};

// Sends one request and collects bytes until the server ends the connection or the time is up.
// What had arrived by then is returned in either case, which lets a test examine a reply on a
// connection that stays open.
HttpExchange ExchangeHttpGet(int port, const std::string& target, int waitMs) {
  HttpExchange got;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = Loopback(INADDR_LOOPBACK, port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return got;
  }
  const std::string request = "GET " + target + " HTTP/1.0\r\nHost:127.0.0.1\r\n\r\n";
  send(fd, request.data(), request.size(), 0);
  // One deadline covers the whole exchange. A server that writes its reply in small pieces cannot
  // stretch the wait, because each poll gets only the time that is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) {
      // recv returns 0 after an orderly close and a negative value on an error, which is counted
      // as a reset here.
      got.end = n == 0 ? HttpExchange::End::kClosed : HttpExchange::End::kReset;
      break;
    }
    got.reply.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return got;
}

// Sends the request and reads until the server ends the connection; nothing when it does not
// end it in time.
std::optional<std::string> RawHttpGet(int port, const std::string& target) {
  HttpExchange got = ExchangeHttpGet(port, target, kWaitMs);
  // A reset counts as an end too, so callers that care how the connection ended use
  // ExchangeHttpGet directly.
  if (got.end == HttpExchange::End::kOpen) return std::nullopt;
  return std::move(got.reply);
}

// The socket is never connected, so one client can ask several relays and receive from all of
// them; Receive tells them apart by sender. It owns its descriptor and is handed to helpers by
// reference.
class UdpClient {
 public:
  UdpClient() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
  ~UdpClient() { close(fd_); }
  void SendTo(uint32_t address, int port, const FixedBuffer& bytes) {
    const sockaddr_in a = Loopback(address, port);
    sendto(fd_, bytes.Ptr(), static_cast<size_t>(bytes.Length()), 0,
           reinterpret_cast<const sockaddr*>(&a), sizeof(a));
  }
  // The next datagram, and the port it came from.
  std::optional<FixedBuffer> Receive(int* fromPort = nullptr, uint32_t* fromAddress = nullptr,
                                     int waitMs = kWaitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return std::nullopt;
    char buffer[4096];
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const ssize_t n =
        recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return std::nullopt;
    // The outputs are written only when a datagram has arrived. After a timeout they keep their
    // earlier values.
    if (fromPort != nullptr) *fromPort = ntohs(from.sin_port);
    if (fromAddress != nullptr) *fromAddress = ntohl(from.sin_addr.s_addr);
    return FixedBuffer(buffer, static_cast<int>(n));
  }

 private:
  int fd_;
};

// A TCP connection to one relay, read a chunk (one recv) at a time.
class TcpClient {
 public:
  TcpClient(uint32_t address, int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    const sockaddr_in a = Loopback(address, port);
    // The constructor cannot return a failure, so the result is stored and tests check Connected()
    // before they send.
    connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
  }
  ~TcpClient() { close(fd_); }
  bool Connected() const { return connected_; }
  void Send(const FixedBuffer& bytes) {
    // MSG_NOSIGNAL makes a write to a connection closed by the lab fail with an error; otherwise
    // SIGPIPE could end the whole test process.
    send(fd_, bytes.Ptr(), static_cast<size_t>(bytes.Length()), MSG_NOSIGNAL);
  }
  // Returns what a single recv delivers and does not gather more, so a test can see whether two
  // messages were written apart or together. Timeout, close and error all give nothing.
  std::optional<FixedBuffer> ReceiveChunk() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
    if (n <= 0) return std::nullopt;
    return FixedBuffer(buffer, static_cast<int>(n));
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Every test gets a fixture of its own, with a fresh lab, one account and an SMS login. The
// constructor starts the servers and then derives the relay prefix and key from the lab's resolved
// settings, so Wrap and NextText speak the same wrapping as the relays.
class LabServersTest : public ::testing::Test {
 protected:
  LabServersTest() : log(clock) {
    log.OpenFile("/dev/null");
    // The balance is in ten-thousandths, so 50000 is the 5.00 that the balance page reports.
    config.accounts = {{"ann", "pw1", "5551001", 50000}};
    config.smsUser = "svc";
    config.smsPassword = "svc-secret";
    lab = std::make_unique<Lab>(config, clock, log);
    std::string error;
    started = lab->Start(LabPorts{}, error);
    // ASSERT macros cannot be used in a constructor, so the outcome is kept in started, and each
    // test asserts it before touching the lab.
    EXPECT_TRUE(started) << error;
    // The VPN_PRE setting is put into a tag and read with TagNumber, the same reader that is used
    // on a portal document.
    prefix = RelayPrefixOf(
        FixedBuffer(kDefaultRelayPrefixSource),
        TagNumber(FixedBuffer(("<VPN_PRE>" + Setting("VPN_PRE")).c_str()), "VPN_PRE"));
    key = FixedBuffer(Setting("VPN_SEC").c_str());
  }

  std::string Setting(const std::string& name) { return SettingValue(lab->Settings(), name); }

  FixedBuffer Wrap(const std::string& message) {
    return WrapRelayMessage(FixedBuffer(message.c_str()), prefix, key);
  }

  // The next text reply on the socket, unwrapped; media frames are skipped.
  std::string NextText(UdpClient& client, int* fromPort = nullptr,
                       uint32_t* fromAddress = nullptr) {
    // Media can arrive between replies, and a leading zero byte gives it away. An empty result
    // means that nothing came in time, while "(unreadable)" means that a datagram came without a
    // bracketed message in it.
    for (;;) {
      const auto chunk = client.Receive(fromPort, fromAddress);
      if (!chunk) return "";
      if (chunk->At(0) == 0) continue;
      EXPECT_EQ(Text(chunk->Mid(0, prefix.Length())), Text(prefix));
      const auto body = BracketedBody(UnwrapRelayMessage(*chunk, prefix.Length(), key));
      return body ? Text(*body) : "(unreadable)";
    }
  }

  // The texts of the messages one chunk holds, unwrapped.
  std::vector<std::string> TextsIn(const FixedBuffer& chunk) {
    std::vector<std::string> texts;
    for (const auto& piece : SplitRelayChunk(chunk, prefix, key)) {
      if (!piece.isMedia) texts.push_back(Text(piece.bytes));
    }
    return texts;
  }

  // The registration image for a ticket reply, as the dialer sends it.
  FixedBuffer RegistrationFor(const std::string& ticketReply, const std::string& password,
                              uint32_t& userKey) {
    const FixedBuffer ticket(ticketReply.c_str());
    // Seven characters skip "TICKET:". Each read then moves pos on: for "TICKET:10005:5001:LTABC"
    // the time 10005 is read and dropped, 5001 is the ticket number and LTABC the ticket text. The
    // order of these reads must follow the order of the fields.
    int32_t pos = 7;
    NextNumber(ticket, pos, ':', ']');
    const uint32_t number = static_cast<uint32_t>(NextNumber(ticket, pos, ':', ']'));
    FixedBuffer text;
    NextTokenCopy(text, ticket, pos, ':', ']');
    // The reply does not carry the user key. Client and lab both derive it from the ticket text,
    // and the acknowledgement checked in Register shows that they agree.
    userKey = DeriveUserKey(text);
    FixedBuffer reg = FixedBuffer(("[REGIMAGE:10100:0:" + std::to_string(userKey) +
                                   ":20:1:0:" + std::to_string(number) +
                                   ":2010:10:1:123456789:ann:" + password + ":5551001:lab]")
                                      .c_str());
    // Appended with an explicit length and before wrapping, so the padding is wrapped with the
    // text, behind the closing bracket.
    reg.Append("\x03\x04\x05", 3);  // the image padding
    return WrapRelayMessage(reg, prefix, key);
  }

  // Gets a ticket on relay 2's UDP port and registers with it; returns the lab's image.
  std::string Register(UdpClient& client, const std::string& password, uint32_t& userKey) {
    const int udp = lab->Ports().udp;
    client.SendTo(0x7F000002, udp, Wrap("[GETTICKET:10000:2010:10:1:123456789]"));
    // The inner NextText takes the ticket off the socket before the registration is sent. A
    // registration needs the number and text of a ticket, so the two requests cannot go out
    // together.
    client.SendTo(0x7F000002, udp, RegistrationFor(NextText(client), password, userKey));
    // The lab answers a registration twice: first an acknowledgement with the time, session 0 and
    // sequence 20 of the image it got, then an image of its own. Both must be read, or the next
    // NextText on this socket would return a leftover.
    const std::string ack = NextText(client);
    EXPECT_EQ(ack, "ACK:10100:0:" + std::to_string(userKey) + ":20");
    return NextText(client);
  }

  SteadyClock clock;
  LabLog log;
  LabConfig config;
  std::unique_ptr<Lab> lab;
  bool started = false;
  FixedBuffer prefix;
  FixedBuffer key;
};

TEST_F(LabServersTest, TicketComesBackOnTheSocketThatAskedForIt) {
  ASSERT_TRUE(started);
  EXPECT_EQ(lab->ReadyLine(), "lab-ready portal=" + std::to_string(lab->Ports().portal) +
                                  " web=" + std::to_string(lab->Ports().web) +
                                  " tcp=" + std::to_string(lab->Ports().tcp) +
                                  " udp=" + std::to_string(lab->Ports().udp) +
                                  " test=" + std::to_string(lab->Ports().test));
  UdpClient client;
  // Sent to relay 3, where Register uses relay 2, so this also shows another relay handing out
  // tickets.
  client.SendTo(0x7F000003, lab->Ports().udp, Wrap("[GETTICKET:10000:2010:10:1:dev]"));
  int fromPort = 0;
  const std::string reply = NextText(client, &fromPort);
  // rfind with position 0 can only match at the start, so a result of 0 means that the text begins
  // with this word. The same test is used throughout.
  EXPECT_EQ(reply.rfind("TICKET:", 0), 0u) << reply;
  EXPECT_EQ(fromPort, lab->Ports().udp);
}

TEST_F(LabServersTest, RegistrationAnswersAckAndRegisteredOrReasonSeven) {
  ASSERT_TRUE(started);
  UdpClient good;
  uint32_t userKey = 0;
  const std::string image = Register(good, "pw1", userKey);
  EXPECT_EQ(image.rfind("IMAGE:", 0), 0u);
  // The lab's image continues with sequence 21 after the client's 20. With the right password it
  // carries state 2 and reason 0, with a wrong one state 3 and reason 7.
  EXPECT_NE(image.find(":" + std::to_string(userKey) + ":21:2:0:"), std::string::npos) << image;
  EXPECT_NE(lab->Execute({"registrations"}).find("user=ann"), std::string::npos);

  UdpClient bad;
  const std::string refused = Register(bad, "wrong", userKey);
  EXPECT_NE(refused.find(":21:3:7:"), std::string::npos) << refused;
}

TEST_F(LabServersTest, ChannelTestIsConfirmedWithTheTestedId) {
  ASSERT_TRUE(started);
  UdpClient client;
  uint32_t userKey = 0;
  // Done first for its user key, which the channel test has to name.
  Register(client, "pw1", userKey);
  UdpClient tester;
  // Another socket and another relay than those used to register: confirmation must not depend on
  // either.
  tester.SendTo(0x7F000003, lab->Ports().test,
                Wrap("[CHANNELTEST:11:101:" + std::to_string(userKey) + ":34]"));
  int fromPort = 0;
  const std::string ok = NextText(tester, &fromPort);
  EXPECT_EQ(ok.rfind("CHANNELOK:", 0), 0u) << ok;
  // Only the last field is compared, the tested id, as the lab's time at the front is not known in
  // advance.
  EXPECT_EQ(ok.substr(ok.rfind(':')), ":34");
  EXPECT_EQ(fromPort, lab->Ports().test);
}

TEST_F(LabServersTest, PortalAnswersScrambledAndCloses) {
  ASSERT_TRUE(started);
  const auto reply =
      RawHttpGet(lab->Ports().portal, "/ssettings.php?oc=2010&dialeros=0&model=Tessavin");
  ASSERT_TRUE(reply) << "the portal did not close the connection";
  const size_t h = reply->find("\r\n\r\n");
  ASSERT_NE(h, std::string::npos);
  EXPECT_EQ(reply->rfind("HTTP/1.", 0), 0u);
  const std::string bodyText = reply->substr(h + 4);
  // Passed with its length, because a scrambled body may hold any byte, zero included.
  const FixedBuffer text = XorScramble(
      FixedBuffer(bodyText.data(), static_cast<int>(bodyText.size())), FixedBuffer("J27M"));
  FixedBuffer value;
  EXPECT_EQ(Text(TagText(value, text, "STATUS")), "1:Welcome");
  EXPECT_EQ(TagNumber(text, "TCPPORT"), lab->Ports().tcp);

  // The words after "refuse" are joined with spaces to form the reason, and the STATUS text then
  // starts with 0 instead of 1.
  lab->Execute({"fault", "portal", "refuse", "Account", "blocked"});
  const auto refused = RawHttpGet(lab->Ports().portal, "/ssettings.php?oc=2010");
  ASSERT_TRUE(refused);
  const std::string refusedBody = refused->substr(refused->find("\r\n\r\n") + 4);
  const FixedBuffer refusedText = XorScramble(
      FixedBuffer(refusedBody.data(), static_cast<int>(refusedBody.size())), FixedBuffer("J27M"));
  EXPECT_EQ(Text(TagText(value, refusedText, "STATUS")), "0:Account blocked");
}

HttpExchange PortalGet(int port, int waitMs) {
  return ExchangeHttpGet(port, "/ssettings.php?oc=2010&dialeros=0&model=Tessavin", waitMs);
}

TEST_F(LabServersTest, PortalWritesItsReplyInTheDialectItIsSet) {
  ASSERT_TRUE(started);
  using End = HttpExchange::End;
  struct Case {
    std::vector<std::string> commands;
    const char* statusLine;
    const char* lengthHeader;  // nullptr: none
    bool numbersClosed;
    bool textClosed;
    End end;
    int bodyBytes;  // -1: the whole document
  };
  // The first case is the default dialect, in which text settings have closing tags and number
  // settings do not. The others change one or more parts of it, and whatever they leave alone must
  // stay at the default.
  const Case cases[] = {
      {{}, "HTTP/1.0 200 OK\r\n", nullptr, false, true, End::kClosed, -1},
      {{"tags all", "length on"},
       "HTTP/1.0 200 OK\r\n",
       "\r\nContent-Length: ",
       true,
       true,
       End::kClosed,
       -1},
      {{"tags none", "http 1.1", "case lower", "length on"},
       "HTTP/1.1 200 OK\r\n",
       "\r\ncontent-length: ",
       false,
       false,
       End::kClosed,
       -1},
      {{"case upper", "length on", "pieces 9 1"},
       "HTTP/1.0 200 OK\r\n",
       "\r\nCONTENT-LENGTH: ",
       false,
       true,
       End::kClosed,
       -1},
      {{"cut 40", "end reset"}, "HTTP/1.0 200 OK\r\n", nullptr, false, true, End::kReset, 40},
      {{"hold on"}, "HTTP/1.0 200 OK\r\n", nullptr, false, true, End::kOpen, -1},
  };
  for (const Case& c : cases) {
    // Dialect settings last until they are changed, so each case starts from the default and does
    // not inherit the one before.
    ASSERT_NE(lab->Execute({"portal", "default"}).find("\nok"), std::string::npos);
    std::string name = "default";
    for (const auto& command : c.commands) {
      name += " / " + command;
      ASSERT_NE(lab->Execute(SplitCommandLine("portal " + command)).find("\nok"),
                std::string::npos);
    }
    SCOPED_TRACE(name);
    // A held connection uses up its whole wait, so that case gets 500 ms. The others return as
    // soon as the server ends the connection.
    const HttpExchange got = PortalGet(lab->Ports().portal, c.end == End::kOpen ? 500 : kWaitMs);
    EXPECT_EQ(got.end, c.end);
    const size_t h = got.reply.find("\r\n\r\n");
    ASSERT_NE(h, std::string::npos) << got.reply;
    // Keeps the line end of the last header, so the searches below, which include "\r\n" on both
    // sides, also find a header in the last place.
    const std::string head = got.reply.substr(0, h + 2);
    const std::string body = got.reply.substr(h + 4);
    EXPECT_EQ(head.rfind(c.statusLine, 0), 0u) << head;
    // The expected body is built from the lab's current settings, since they hold ports that
    // differ from run to run. Its full length is also what the length header must name.
    const FixedBuffer whole = BuildPortalBody("1:Welcome", lab->Settings(), "J27M",
                                              !c.numbersClosed && !c.textClosed ? PortalTags::kNone
                                              : c.numbersClosed                 ? PortalTags::kAll
                                                                : PortalTags::kText);
    if (c.lengthHeader == nullptr) {
      // Without the initial L, this matches both "Content-Length:" and "content-length:".
      EXPECT_EQ(head.find("ength:"), std::string::npos) << head;
    } else {
      EXPECT_NE(head.find(c.lengthHeader + std::to_string(whole.Length()) + "\r\n"),
                std::string::npos)
          << head;
    }
    // In the cut case the reply must hold exactly the first 40 bytes of the body before the
    // connection is reset.
    EXPECT_EQ(body, Text(c.bodyBytes < 0 ? whole : whole.Mid(0, c.bodyBytes)));
    const FixedBuffer document =
        XorScramble(FixedBuffer(body.data(), static_cast<int>(body.size())), FixedBuffer("J27M"));
    // A document cut short cannot be expected to hold the closing tags looked for below.
    if (c.bodyBytes >= 0) continue;
    EXPECT_EQ(document.Find("</VPN_SEC>") >= 0, c.textClosed);
    EXPECT_EQ(document.Find("</TCPPORT>") >= 0, c.numbersClosed);
    EXPECT_EQ(document.Find("</TEMPSTATUSTIMEOUT>") >= 0, c.numbersClosed);
  }
  EXPECT_EQ(lab->Execute({"portal", "tags", "some"}).rfind("error: portal [tags", 0), 0u);
  EXPECT_EQ(lab->Execute({"portal", "pieces", "0"}).rfind("error: ", 0), 0u);
}

// A reply padded to any size after its document, its Content-Length naming all of it, the
// connection kept open after it (and said to be); the portal lists when each request came.
TEST_F(LabServersTest, PortalPadsItsReplyHoldsItsConnectionAndListsItsRequests) {
  ASSERT_TRUE(started);
  for (const char* command : {"portal length on", "portal hold on", "portal pad 100000"}) {
    ASSERT_NE(lab->Execute(SplitCommandLine(command)).find("\nok"), std::string::npos) << command;
  }
  // The connection stays open, so this request takes the full second, and the whole reply has to
  // arrive within it.
  const HttpExchange got = PortalGet(lab->Ports().portal, 1000);
  EXPECT_EQ(got.end, HttpExchange::End::kOpen);
  const size_t h = got.reply.find("\r\n\r\n");
  ASSERT_NE(h, std::string::npos);
  const std::string head = got.reply.substr(0, h + 2);
  EXPECT_NE(head.find("\r\nContent-Length: 100000\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nConnection: keep-alive\r\n"), std::string::npos) << head;
  const std::string body = got.reply.substr(h + 4);
  // The pad setting is the size of the whole body and not the number of bytes added: the document,
  // the PAD tag and the filler come to 100000 together.
  ASSERT_EQ(body.size(), 100000u);
  const FixedBuffer document = BuildPortalDocument("1:Welcome", lab->Settings(), PortalTags::kText);
  const std::string descrambled = Text(
      XorScramble(FixedBuffer(body.data(), static_cast<int>(body.size())), FixedBuffer("J27M")));
  // Six more characters than the document: the five of "<PAD>" and the first filler letter. The
  // check after it starts behind the tag and finds nothing but that letter up to the end.
  EXPECT_EQ(descrambled.substr(0, static_cast<size_t>(document.Length()) + 6),
            Text(document) + "<PAD>p");
  EXPECT_EQ(descrambled.find_first_not_of('p', static_cast<size_t>(document.Length()) + 5),
            std::string::npos);

  const std::string requests = lab->Execute({"portal", "requests"});
  EXPECT_EQ(requests.rfind("portal-request ms=", 0), 0u) << requests;
  // The listing ends with the number of requests, and this test has made a single one.
  EXPECT_NE(requests.find("\nok 1\n"), std::string::npos) << requests;
  EXPECT_EQ(lab->Execute({"portal", "pad", "0"}).rfind("error: ", 0), 0u);
}

TEST_F(LabServersTest, PortalSettingsChangeWhileTheLabRuns) {
  ASSERT_TRUE(started);
  // A setting can be replaced, removed with "(absent)", given a value of several words or added
  // under a new name. No restart lies between the commands and the request below.
  for (const char* command : {"portal set RTPBUNDLE 1500", "portal set SIP (absent)",
                              "portal set FOOTER Two words", "portal set EXTRA_1 x"}) {
    ASSERT_NE(lab->Execute(SplitCommandLine(command)).find("\nok"), std::string::npos) << command;
  }
  const auto settings = lab->Settings();
  EXPECT_EQ(SettingValue(settings, "RTPBUNDLE"), "1500");
  EXPECT_EQ(SettingValue(settings, "FOOTER"), "Two words");
  EXPECT_EQ(SettingValue(settings, "EXTRA_1"), "x");
  // Counts entries by name, so a SIP entry left behind with an empty value would fail as well.
  EXPECT_EQ(std::count_if(settings.begin(), settings.end(),
                          [](const PortalSetting& p) { return p.name == "SIP"; }),
            0);
  const std::string reply = PortalGet(lab->Ports().portal, kWaitMs).reply;
  const std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
  const FixedBuffer document =
      XorScramble(FixedBuffer(body.data(), static_cast<int>(body.size())), FixedBuffer("J27M"));
  // In the default dialect a number has no closing tag, so the '<' here begins whatever tag comes
  // next. It shows that the value ends after 1500.
  EXPECT_GE(document.Find("<RTPBUNDLE>1500<"), 0);
  EXPECT_LT(document.Find("<SIP>"), 0);
  // A name in small letters is refused, and so is a value with '<', which a reader of the document
  // would take for the start of a tag.
  for (const char* refused : {"portal set lower 1", "portal set SIP a<b"}) {
    EXPECT_EQ(lab->Execute(SplitCommandLine(refused)).rfind("error: ", 0), 0u) << refused;
  }
}

TEST_F(LabServersTest, WebPortServesBalanceSmsAndAdmin) {
  ASSERT_TRUE(started);
  const int web = lab->Ports().web;
  const auto balance = RawHttpGet(web, "/balance.php?user=ann");
  ASSERT_TRUE(balance);
  EXPECT_NE(balance->find("\r\n\r\nBalance=5.00&"), std::string::npos) << *balance;

  const std::string sms = "/WS/CMPWebService.asmx/SendTextMultiMessage?Username=svc&Password=";
  // "%2C" decodes to a comma, so this one request names two recipients.
  const auto accepted = RawHttpGet(web, sms +
                                            "svc-secret&From=5551001&To=017111%2C017222"
                                            "&Message=Hi%20there%20%26%20bye");
  ASSERT_TRUE(accepted);
  EXPECT_NE(accepted->find("<ErrorCode>0</ErrorCode>"), std::string::npos);
  const auto refused = RawHttpGet(web, sms + "guess&From=1&To=017111&Message=x");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->find("<ErrorCode>0</ErrorCode>"), std::string::npos);
  EXPECT_NE(refused->find("<ErrorCode>1</ErrorCode>"), std::string::npos);

  const auto messages = lab->Messages();
  // One stored message for each recipient of the accepted request. The refused one must leave none
  // behind.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].to, "017222");
  EXPECT_EQ(messages[1].message, "Hi there & bye");

  // The path segments after /admin/ become the words of a control command, and the reply is that
  // command's output. A command that fails is answered with status 400.
  const auto admin = RawHttpGet(web, "/admin/balance/ann/1.25");
  ASSERT_TRUE(admin);
  EXPECT_NE(admin->find("amount=1.25\nok"), std::string::npos) << *admin;
  const auto unknown = RawHttpGet(web, "/admin/nonsense");
  ASSERT_TRUE(unknown);
  EXPECT_NE(unknown->find(" 400 "), std::string::npos);
}

TEST_F(LabServersTest, SilentRelayAnswersNothingWhileTheOthersDo) {
  ASSERT_TRUE(started);
  lab->Execute({"fault", "relay", "1", "silent"});
  UdpClient client;
  // Relay 1 is asked first, but the first (and only) answer comes from relay 2.
  client.SendTo(0x7F000001, lab->Ports().udp, Wrap("[GETTICKET:1:2010:10:1:dev]"));
  client.SendTo(0x7F000002, lab->Ports().udp, Wrap("[GETTICKET:1:2010:10:1:dev]"));
  uint32_t from = 0;
  EXPECT_EQ(NextText(client, nullptr, &from).rfind("TICKET:", 0), 0u);
  // The sender's address has to be checked, because a ticket reply alone does not say which relay
  // it came from.
  EXPECT_EQ(from, 0x7F000002u);

  lab->Execute({"fault", "clear"});
  client.SendTo(0x7F000001, lab->Ports().udp, Wrap("[GETTICKET:2:2010:10:1:dev]"));
  EXPECT_EQ(NextText(client, nullptr, &from).rfind("TICKET:", 0), 0u);
  EXPECT_EQ(from, 0x7F000001u);
}

TEST_F(LabServersTest, UdpSilentRelayAnswersOnTcpOnly) {
  ASSERT_TRUE(started);
  UdpClient client;
  uint32_t userKey = 0;
  // Registration goes through relay 2 over UDP, so it has to come before the fault is set. The
  // user key is needed for the channel tests below.
  Register(client, "pw1", userKey);
  EXPECT_NE(lab->Execute({"fault", "relay", "2", "udp", "silent"}).find("relay2=drop0%,udp-silent"),
            std::string::npos);
  // Relay 2 is asked first on both UDP ports, but the answers come from relay 3.
  const int udp = lab->Ports().udp;
  const int test = lab->Ports().test;
  uint32_t from = 0;
  client.SendTo(0x7F000002, udp, Wrap("[GETTICKET:1:2010:10:1:dev]"));
  client.SendTo(0x7F000003, udp, Wrap("[GETTICKET:1:2010:10:1:dev]"));
  EXPECT_EQ(NextText(client, nullptr, &from).rfind("TICKET:", 0), 0u);
  EXPECT_EQ(from, 0x7F000003u);
  const std::string channelTest = "[CHANNELTEST:11:101:" + std::to_string(userKey) + ":18]";
  client.SendTo(0x7F000002, test, Wrap(channelTest));
  client.SendTo(0x7F000003, test, Wrap(channelTest));
  EXPECT_EQ(NextText(client, nullptr, &from).rfind("CHANNELOK:", 0), 0u);
  EXPECT_EQ(from, 0x7F000003u);

  // The same relay is now reached over TCP, which shows that the fault covers its datagrams and
  // not the relay as a whole.
  TcpClient tcp(0x7F000002, lab->Ports().tcp);
  ASSERT_TRUE(tcp.Connected());
  tcp.Send(Wrap("[GETTICKET:2:2010:10:1:dev]"));
  const auto ticket = tcp.ReceiveChunk();
  ASSERT_TRUE(ticket);
  const auto texts = TextsIn(*ticket);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("TICKET:", 0), 0u);

  // Lifts the faults of this one relay, where "fault clear" lifts them for the whole lab.
  lab->Execute({"fault", "relay", "2", "ok"});
  client.SendTo(0x7F000002, udp, Wrap("[GETTICKET:3:2010:10:1:dev]"));
  EXPECT_EQ(NextText(client, nullptr, &from).rfind("TICKET:", 0), 0u);
  EXPECT_EQ(from, 0x7F000002u);
}

TEST_F(LabServersTest, RelaySilentAfterRepliesSendsThatManyThenNothing) {
  ASSERT_TRUE(started);
  EXPECT_NE(lab->Execute({"fault", "relay", "2", "silent", "after", "1"})
                .find("relay2=drop0%,silent-after-1"),
            std::string::npos);
  UdpClient client;
  const int udp = lab->Ports().udp;
  client.SendTo(0x7F000002, udp, Wrap("[GETTICKET:1:2010:10:1:dev]"));
  uint32_t from = 0;
  EXPECT_EQ(NextText(client, nullptr, &from).rfind("TICKET:", 0), 0u);
  EXPECT_EQ(from, 0x7F000002u);
  // The second request to relay 2 meets silence; relay 3 still answers. The count ends once
  // the socket has been quiet for a while.
  client.SendTo(0x7F000002, udp, Wrap("[GETTICKET:2:2010:10:1:dev]"));
  client.SendTo(0x7F000003, udp, Wrap("[GETTICKET:2:2010:10:1:dev]"));
  std::vector<uint32_t> answeredBy;
  while (client.Receive(nullptr, &from, 500)) answeredBy.push_back(from);
  // Comparing the whole list proves two things: relay 3 answered exactly once, and no late reply
  // came from relay 2.
  EXPECT_EQ(answeredBy, std::vector<uint32_t>{0x7F000003u});
  // Once its one reply is used up, the relay is listed as plainly silent. The space in the search
  // text keeps "silent-after-1" from matching.
  EXPECT_NE(lab->Execute({"faults"}).find("relay2=silent "), std::string::npos);

  lab->Execute({"fault", "clear"});
  client.SendTo(0x7F000002, udp, Wrap("[GETTICKET:3:2010:10:1:dev]"));
  EXPECT_EQ(NextText(client, nullptr, &from).rfind("TICKET:", 0), 0u);
  EXPECT_EQ(from, 0x7F000002u);
}

TEST_F(LabServersTest, PortInUseIsRefused) {
  ASSERT_TRUE(started);
  const LabPorts taken = lab->Ports();
  // A pointer to member selects the port under test, so one loop can cover all five.
  struct Case {
    const char* name;
    int LabPorts::*port;
  };
  const Case cases[] = {{"portal", &LabPorts::portal},
                        {"web", &LabPorts::web},
                        {"tcp", &LabPorts::tcp},
                        {"udp", &LabPorts::udp},
                        {"test", &LabPorts::test}};
  for (const Case& c : cases) {
    LabPorts requested;
    // Only this port is asked for by number. The rest keep their defaults, so a failure to start
    // can only be due to the port that is taken.
    requested.*c.port = taken.*c.port;
    Lab second(config, clock, log);
    std::string error;
    EXPECT_FALSE(second.Start(requested, error)) << c.name;
    // The message must name the port, so that whoever starts a second lab can see which one is in
    // use.
    EXPECT_NE(error.find(std::to_string(taken.*c.port)), std::string::npos) << c.name << error;
  }
  // The first lab still serves its portal alone.
  EXPECT_TRUE(RawHttpGet(taken.portal, "/ssettings.php?oc=2010"));
}

TEST_F(LabServersTest, TcpRepliesLeaveOneAWriteUnlessJoinedOnPurpose) {
  ASSERT_TRUE(started);
  // Sends both requests over one connection and reads only the ticket. The replies to the
  // registration are left for the caller, who checks how they are spread over reads.
  const auto registerOverTcp = [&](TcpClient& client) {
    client.Send(Wrap("[GETTICKET:10000:2010:10:1:123456789]"));
    const auto ticket = client.ReceiveChunk();
    EXPECT_TRUE(ticket);
    const auto texts = ticket ? TextsIn(*ticket) : std::vector<std::string>{};
    uint32_t userKey = 0;
    client.Send(RegistrationFor(texts.empty() ? "" : texts[0], "pw1", userKey));
  };

  // The ACK and the IMAGE are written 60 ms apart: each read holds one of them.
  TcpClient apart(0x7F000002, lab->Ports().tcp);
  ASSERT_TRUE(apart.Connected());
  registerOverTcp(apart);
  // This must be read before the image arrives. Had the test waited longer than the gap between
  // the two writes, a single recv could return both.
  const auto ack = apart.ReceiveChunk();
  ASSERT_TRUE(ack);
  const auto ackTexts = TextsIn(*ack);
  ASSERT_EQ(ackTexts.size(), 1u);
  EXPECT_EQ(ackTexts[0].rfind("ACK:", 0), 0u);
  const auto image = apart.ReceiveChunk();
  ASSERT_TRUE(image);
  const auto imageTexts = TextsIn(*image);
  ASSERT_EQ(imageTexts.size(), 1u);
  EXPECT_EQ(imageTexts[0].rfind("IMAGE:", 0), 0u);

  // With joining on, both replies go out in one write and reach the client in one chunk, still
  // with the acknowledgement first. A new connection is used, so nothing is left over from the
  // first part.
  EXPECT_NE(lab->Execute({"fault", "tcp", "join"}).find("tcp=join"), std::string::npos);
  TcpClient joined(0x7F000002, lab->Ports().tcp);
  ASSERT_TRUE(joined.Connected());
  registerOverTcp(joined);
  const auto both = joined.ReceiveChunk();
  ASSERT_TRUE(both);
  const auto bothTexts = TextsIn(*both);
  ASSERT_EQ(bothTexts.size(), 2u);
  EXPECT_EQ(bothTexts[0].rfind("ACK:", 0), 0u);
  EXPECT_EQ(bothTexts[1].rfind("IMAGE:", 0), 0u);
  EXPECT_NE(lab->Execute({"fault", "clear"}).find("tcp=apart"), std::string::npos);
}

TEST_F(LabServersTest, DroppingRelayLosesAShareOfItsDatagrams) {
  ASSERT_TRUE(started);
  lab->Execute({"fault", "relay", "2", "drop", "50"});
  UdpClient client;
  constexpr int kRequests = 20;
  for (int i = 0; i < kRequests; ++i) {
    client.SendTo(0x7F000002, lab->Ports().udp, Wrap("[GETTICKET:1:2010:10:1:dev]"));
  }
  // Half the requests are lost, and half the tickets for the others. The count ends once the
  // socket has been quiet for a while.
  int tickets = 0;
  while (client.Receive(nullptr, nullptr, 500)) ++tickets;
  // Of 20 requests 10 get through, and of their 10 tickets 5 are sent. An exact count can be
  // expected only because the loss follows a fixed pattern and not chance.
  EXPECT_EQ(tickets, kRequests / 4);

  lab->Execute({"fault", "relay", "2", "ok"});
  client.SendTo(0x7F000002, lab->Ports().udp, Wrap("[GETTICKET:2:2010:10:1:dev]"));
  EXPECT_EQ(NextText(client).rfind("TICKET:", 0), 0u);

  // A loss set again starts at once: of two requests one is lost, and the reply to the other.
  lab->Execute({"fault", "relay", "2", "drop", "50"});
  client.SendTo(0x7F000002, lab->Ports().udp, Wrap("[GETTICKET:3:2010:10:1:dev]"));
  client.SendTo(0x7F000002, lab->Ports().udp, Wrap("[GETTICKET:4:2010:10:1:dev]"));
  EXPECT_FALSE(client.Receive(nullptr, nullptr, 500));
}

TEST_F(LabServersTest, ControlCommandsRefuseBadNumbers) {
  ASSERT_TRUE(started);
  // Covers numbers that overflow, are negative, have letters in or behind them or lie just past a
  // limit, such as a drop of 101 or a skew of 100001, along with missing and unknown words. Each
  // must be refused with an error and not read in part, as "50abc" would be if it were taken for
  // 50.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"fault", "switch", "answer", "99999999999999999999", "3"},
           {"fault", "switch", "answer", "-1", "3"},
           {"fault", "switch", "answer", "2", "x"},
           {"fault", "switch", "answer", "2"},
           {"fault", "tcp", "sometimes"},
           {"fault", "relay", "2", "drop", "101"},
           {"fault", "relay", "2", "drop", "50abc"},
           {"fault", "relay", "2", "silent", "after", "0"},
           {"fault", "relay", "2", "silent", "after", "x"},
           {"fault", "relay", "2", "silent", "later"},
           {"fault", "relay", "2", "udp"},
           {"fault", "relay", "2", "udp", "loud"},
           {"fault", "relay", "2", "skew", "100001"},
           {"fault", "relay", "2", "skew", "fast"},
           {"fault", "relay", "2", "jitter", "-5"},
           {"fault", "relay", "2", "jitter"}}) {
    EXPECT_EQ(lab->Execute(words).rfind("error: ", 0), 0u) << words[2];
  }
  EXPECT_NE(lab->Execute({"fault", "switch", "answer", "2", "8"}).find("switch=answer:2s:reason8"),
            std::string::npos);
  EXPECT_NE(lab->Execute({"fault", "switch", "ok"}).find("switch=normal"), std::string::npos);
  // Skew and jitter are set by separate commands. The status line after the second shows both, so
  // one does not replace the other.
  lab->Execute({"fault", "relay", "3", "skew", "-300"});
  EXPECT_NE(lab->Execute({"fault", "relay", "3", "jitter", "40"})
                .find("relay3=drop0%,skew-300ppm,jitter40ms"),
            std::string::npos);
  // The space after "drop0%" matters: with skew or jitter still set, a comma would follow there.
  EXPECT_NE(lab->Execute({"fault", "relay", "3", "ok"}).find("relay3=drop0% "), std::string::npos);
}

}  // namespace
