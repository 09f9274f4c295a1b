/*
 * Drives a DialerAgent through the fixture's recording doubles and checks what it posts to the
 * poller, tells the window and reports about itself. The tests play the network side with
 * OnPollerReady, Deliver, ServerSays and Closed, and move a manual clock with AdvanceMs, so each
 * timing is exact. A typical test brings the agent to a state with a Reach helper, clears the
 * recorded posts or events, takes one step and compares what that step left. Table-driven tests
 * run their cases on one agent, so a case starts from where the one before it ended.
 */
#include "agent/dialer_agent.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "agent/media_frames.h"
#include "agent/silence_frame.h"
#include "provisioning/account_services.h"
#include "tests/agent/agent_fixture.h"

namespace {

// Walks the whole sign-in, one outside event per step: Start, the poller's readiness, a Tick, the
// portal's reply and a relay's ticket. Each event moves the connection state by one, so a state
// that is skipped or entered early fails here first.
TEST_F(AgentTest, ConnectionStatesFromStartToOnline) {
  EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
  Start();
  EXPECT_EQ(agent.ConnectionStateValue(), kStarting);
  EXPECT_EQ(poller.OfKind(RequestKind::Restart).size(), 1u);

  agent.OnPollerReady(true, 1);
  EXPECT_EQ(agent.ConnectionStateValue(), kTransportReady);
  EXPECT_EQ(ui.Notable(), std::vector<std::string>{"TransportReady"});

  // The move to fetching comes with the Tick, not with the poller's readiness, so a test that
  // leaves out this call never sees the settings request.
  agent.Tick();
  EXPECT_EQ(agent.ConnectionStateValue(), kFetchingSettings);
  const auto gets = poller.OfKind(RequestKind::HttpGet);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].id, kPortalConnection);
  EXPECT_EQ(gets[0].tag, 2);
  EXPECT_EQ(gets[0].payload, "portal.lab:8080/ssettings.php?oc=2010&dialeros=0&model=Tessavin");

  PortalAnswers(kSettings);
  EXPECT_EQ(agent.ConnectionStateValue(), kAwaitingTicket);
  EXPECT_EQ(ui.Count("SettingsResult(1,0,0,0)"), 1);
  // One UDP channel for each of the three relays in kSettings. Channel ids step by 16 from relay
  // to relay: 1, 17 and 33 are these, 3, 19 and 35 the TCP ones.
  EXPECT_EQ(poller.OfKind(RequestKind::OpenUdp).size(), 3u);
  EXPECT_EQ(voice.bundleSizes, std::vector<int>{200});

  ServerSays(17, "[TICKET:1:77:AB]");
  EXPECT_EQ(agent.ConnectionStateValue(), kOnline);
  EXPECT_EQ(agent.CallStateValue(), kRegistering);
  EXPECT_EQ(agent.ConnectionStatusValue(), 0);
}

// A poller that cannot restart ends the attempt at once. The Tick afterwards shows that an offline
// agent does not go on to ask for the settings.
TEST_F(AgentTest, FailedRestartGoesOfflineWithStatus1) {
  Start();
  agent.OnPollerReady(false, 1);
  EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
  EXPECT_EQ(agent.ConnectionStatusValue(), 1);
  agent.Tick();
  EXPECT_TRUE(poller.OfKind(RequestKind::HttpGet).empty());
  EXPECT_EQ(Text(agent.ErrorLineText()), "Internet error");
}

// The Tick sends the first request, and the replies bring the six others with no Tick in between.
// The seventh unusable reply ends the attempt instead of bringing an eighth request.
TEST_F(AgentTest, SevenUnusableRepliesEndWithStatus1) {
  Start();
  agent.OnPollerReady(true, 1);
  agent.Tick();
  for (int attempt = 0; attempt < 7; ++attempt) PortalAnswers("<NOSTATUS>");
  EXPECT_EQ(poller.OfKind(RequestKind::HttpGet).size(), 7u);
  EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
  EXPECT_EQ(agent.ConnectionStatusValue(), 1);
  EXPECT_EQ(ui.Notable().back(), "SettingsResult(0,0,0,1)");
}

// Each row ties a settings reply and an account to the state, the status code, the last window
// event and the error line they lead to. The two PINTYPE 2 rows differ in the relay address given
// to Start: without one the account counts as incomplete, with one the sign-in goes on.
TEST_F(AgentTest, SettingsVerdicts) {
  struct Case {
    const char* body;
    const char* user;
    uint32_t relayIp;
    int32_t operatorCode;
    int32_t state, status;
    const char* result;
    const char* errorLine;
  };
  // In the expected texts \\n is a backslash followed by the letter n, two characters and not a
  // line break.
  const Case cases[] = {
      {"<STATUS>0:Account blocked", "ann", 0, 2010, kOffline, 8, "SettingsResult(0,0,0,0)",
       "Account blocked"},
      {"<STATUS>1", "", 0, 2010, kOffline, 5, "SettingsResult(1,1,0,0)",
       "Account not complete\\nChange account"},
      {"<STATUS>1<PINTYPE>2", "ann", 0, 2010, kOffline, 5, "SettingsResult(1,1,0,0)",
       "Account not complete\\nChange account"},
      {"<STATUS>1", "ann", 0, -1, kOffline, 4, "SettingsResult(0,0,0,0)", "Invalid Operator code"},
      {"<STATUS>1<PINTYPE>2", "ann", 0x0A010203, 2010, kAwaitingTicket, 0,
       "SettingsResult(1,0,0,0)", ""},
  };
  for (const auto& c : cases) {
    AgentTest::TearDown();
    ui.Clear();
    // The same agent is started again for each row. The rows that end offline come first, so each
    // Start here finds it offline; a row added after the last one would start from
    // kAwaitingTicket.
    Start(c.user, "5551234", c.relayIp, 5060, c.operatorCode);
    agent.OnPollerReady(true, 1);
    agent.Tick();
    PortalAnswers(c.body);
    EXPECT_EQ(agent.ConnectionStateValue(), c.state) << c.body;
    EXPECT_EQ(agent.ConnectionStatusValue(), c.status) << c.body;
    EXPECT_EQ(ui.Notable().back(), c.result) << c.body;
    EXPECT_EQ(Text(agent.ErrorLineText()), c.errorLine) << c.body;
  }
}

// Start takes the relay as one number with the first octet highest, so 0x0A010203 appears as
// 10.1.2.3. Address, port and SIP text are joined by #, since a colon already separates the fields
// of the message.
TEST_F(AgentTest, PinType2PutsTheRelayInFrontOfTheSipText) {
  Start("ann", "5551234", 0x0A010203, 5060);
  agent.OnPollerReady(true, 1);
  agent.Tick();
  PortalAnswers(std::string(kSettings) + "<PINTYPE>2");
  ServerSays(1, "[TICKET:1:77:AB]");
  const auto sent = SentTexts(1);
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent[0].find(":123456789:ann:pw:5551234:10.1.2.3#5060#sip.lab]"), std::string::npos)
      << sent[0];
}

// The rows cover a number stripped to its digits, one too short to be used as it is, one replaced
// by the user name through USERPHONE, and an empty one. An expectedLength of 0 means that the
// length is not fixed; the test then asks for at least one character and for digits alone.
TEST_F(AgentTest, CallerIdRework) {
  struct Case {
    const char* extra;
    const char* callerId;
    const char* expectedPrefix;
    size_t expectedLength;
  };
  const Case cases[] = {
      {"", "+44 (020) 7", "440207", 6},
      {"", "x1", "1", 0},
      {"<USERPHONE>1", "5551234", "ann", 3},
      {"<SIPUSER>bob", "", "", 0},
  };
  for (const auto& c : cases) {
    AgentTest::TearDown();
    poller.Clear();
    Start("ann", c.callerId);
    agent.OnPollerReady(true, 1);
    agent.Tick();
    PortalAnswers(std::string(kSettings) + c.extra);
    ServerSays(1, "[TICKET:1:77:AB]");
    std::string reg;
    // The registration is sent more than once, so the loop keeps the last copy found.
    for (const auto& text : SentTexts(1)) {
      if (text.rfind("[REGIMAGE:", 0) == 0) reg = text;
    }
    // ...:deviceId:user:password:callerId:sip]
    const size_t end = reg.rfind(':');
    // Searching from the end avoids counting the fields in front: the last colon stands before the
    // SIP text, the one before it in front of the caller id. This works because the SIP text of
    // these settings holds no colon.
    ASSERT_NE(end, std::string::npos) << c.callerId;
    const size_t start = reg.rfind(':', end - 1) + 1;
    const std::string callerId = reg.substr(start, end - start);
    EXPECT_EQ(callerId.rfind(c.expectedPrefix, 0), 0u) << c.callerId << " gave " << callerId;
    if (c.expectedLength) {
      EXPECT_EQ(callerId.size(), c.expectedLength) << c.callerId;
    } else {
      EXPECT_GE(callerId.size(), 1u);
      EXPECT_EQ(callerId.find_first_not_of("0123456789"), std::string::npos) << callerId;
    }
  }
}

// The body passes 12000 bytes, so it arrives in at least three pieces of up to 4096 bytes. The
// sign-in still goes on, and title and footer come from the start of the document: the oversized
// second FOOTER does not replace "Foot".
TEST_F(AgentTest, OverlongSettingsReplyIsCutBeforeParsing) {
  Start();
  agent.OnPollerReady(true, 1);
  agent.Tick();
  std::string body = std::string(kSettings) + "<FOOTER>" + std::string(12000, 'f') + "</FOOTER>";
  std::string reply =
      "HTTP/1.0 200 OK\r\n\r\n" + Text(XorScramble(FixedBuffer(body.c_str()), FixedBuffer("J27M")));
  for (size_t at = 0; at < reply.size(); at += 4096)
    Deliver(kPortalConnection, reply.substr(at, 4096));
  Closed(kPortalConnection);
  EXPECT_EQ(agent.ConnectionStateValue(), kAwaitingTicket);
  EXPECT_EQ(Text(agent.FooterText()), "Foot");
  EXPECT_EQ(Text(agent.TitleText()), "Lab");
}

// With no call to end, hanging up during the sign-in gives up the attempt itself: the connections
// are reset and status 6 is set.
TEST_F(AgentTest, HangUpBeforeOnlineCancelsTheAttempt) {
  ReachAwaitingTicket();
  ui.Clear();
  agent.HangUp();
  EXPECT_EQ(poller.OfKind(RequestKind::ResetAll).size(), 1u);
  EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
  EXPECT_EQ(agent.ConnectionStatusValue(), 6);
  EXPECT_EQ(Text(agent.ErrorLineText()), "Operation cancelled");

  // The second hang-up finds nothing left to cancel, so a bare StatusChanged is the whole of its
  // effect on the window.
  ui.Clear();
  agent.HangUp();
  EXPECT_EQ(ui.Events(), std::vector<std::string>{"StatusChanged"});
}

// The clock stands still while ReachAwaitingTicket runs, so the wait is measured from the settings
// reply. The two steps pin the limit to the millisecond: still waiting at 8059, given up at 8060.
TEST_F(AgentTest, NoTicketBeforeTheDeadlineIsVpnNotFound) {
  ReachAwaitingTicket();
  AdvanceMs(8059);
  agent.Tick();
  EXPECT_EQ(agent.ConnectionStateValue(), kAwaitingTicket);
  AdvanceMs(1);
  agent.Tick();
  EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
  EXPECT_EQ(Text(agent.ErrorLineText()), "VPN not found");
}

// The ticket comes on 17, so the other five channels are closed and 17 stays for the session. The
// text behind the closing bracket does no harm to the ticket.
TEST_F(AgentTest, TicketRegistersOnItsChannelAndClosesTheOthers) {
  ReachAwaitingTicket();
  poller.Clear();
  ServerSays(17, "[TICKET:1:77:AB]trailing");
  std::vector<int> closed;
  for (const auto& p : poller.OfKind(RequestKind::Close)) closed.push_back(p.id);
  EXPECT_EQ(closed, (std::vector<int>{1, 3, 19, 33, 35}));
  const auto sent = poller.OfKind(RequestKind::Send);
  ASSERT_EQ(sent.size(), 3u);
  // The registration goes out under tag 0 and is repeated under tag 1, the last time 4 seconds
  // later. The separate tag lets the repeats be cancelled by themselves once the relay has
  // answered.
  EXPECT_EQ(sent[0].tag, 0);
  EXPECT_EQ(sent[1].tag, 1);
  EXPECT_EQ(sent[2].delayMs, 4000);
  EXPECT_EQ(SentTexts(17)[0].rfind("[REGIMAGE:", 0), 0u);

  // The first ticket wins: one from another relay, arriving when the session is online, brings no
  // post at all.
  poller.Clear();
  ServerSays(1, "[TICKET:2:78:CD]");
  EXPECT_TRUE(poller.posts.empty());
}

// A balance reply counts once, when it is whole: what waits for the figure after a call (the
// cost, a session's end) must not take a first read of the headers alone for it.
struct BalanceReplyCase {
  const char* name;
  std::vector<std::string> chunks;
  unsigned countedBeforeTheEnd;  // after the last chunk, before the connection ends
  // True ends the connection with Closed, false with Failed.
  bool endsInOrder;
};

class BalanceReplyCount : public AgentTest,
                          public ::testing::WithParamInterface<BalanceReplyCase> {};

// The counter is read twice, before and after the connection ends. A reply already counted by its
// length must not be counted again at the end, and a failed connection must still count, or
// whoever waits for the figure would wait on.
TEST_P(BalanceReplyCount, CountsOnceWhenTheReplyIsWhole) {
  const BalanceReplyCase& c = GetParam();
  ReachOnline();
  poller.Clear();
  // Registration itself makes the agent ask for the balance, so the test sends no request of its
  // own.
  ServerSays(1, ImageMessage(40, kRegistered, 0));
  ASSERT_EQ(poller.OfKind(RequestKind::HttpGet).size(), 1u);
  for (const std::string& chunk : c.chunks) Deliver(kBalanceConnection, chunk);
  EXPECT_EQ(agent.Lines().balanceReplies, c.countedBeforeTheEnd);
  if (c.endsInOrder) {
    Closed(kBalanceConnection);
  } else {
    Failed(kBalanceConnection);
  }
  EXPECT_EQ(agent.Lines().balanceReplies, 1u);
}

// The body "Balance=9.80&x=1" is 16 bytes long. It fills a Content-Length of 16 and counts at
// once, but falls short of 40 and then counts at the close. Without a length, the close alone
// shows that the reply is whole.
INSTANTIATE_TEST_SUITE_P(
    Replies, BalanceReplyCount,
    ::testing::Values(
        BalanceReplyCase{
            "HeadersThenBodyThenClose", {"HTTP/1.0 200 OK\r\n\r\n", "Balance=9.80&x=1"}, 0, true},
        BalanceReplyCase{"LengthReachedInTheSecondRead",
                         {"HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n", "Balance=9.80&x=1"},
                         1,
                         true},
        BalanceReplyCase{"LengthNotYetReached",
                         {"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n", "Balance=9.80&x=1"},
                         0,
                         true},
        BalanceReplyCase{"HeadersThenAReset", {"HTTP/1.0 200 OK\r\n\r\n"}, 0, false}),
    [](const ::testing::TestParamInfo<BalanceReplyCase>& info) { return info.param.name; });

// Registration sets off three things at once, checked in turn: the acknowledgement of image 40, a
// test of one further channel on each relay, and the balance request. The session registers on
// channel 1 of relay 0, so the test begins with relay 1.
TEST_F(AgentTest, RegisteredRunsTheChannelTestAndFetchesTheBalance) {
  ReachOnline();
  poller.Clear();
  ServerSays(1, ImageMessage(40, kRegistered, 0));
  EXPECT_EQ(Text(agent.StatusLineText()), "Registered");
  EXPECT_EQ(SentTexts(1).at(0), "[ACK:1:9:659:40]");

  const auto opens = poller.OfKind(RequestKind::OpenUdp);
  ASSERT_EQ(opens.size(), 3u);
  EXPECT_EQ(opens[0].id, 18);  // the relay after the registration relay first
  const auto tests = SentTexts(18);
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_NE(tests[0].find(":9:659:18]"), std::string::npos) << tests[0];

  const auto gets = poller.OfKind(RequestKind::HttpGet);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].id, kBalanceConnection);
  // The word REPLACE in the operator's BALANCEURL has become the user name.
  EXPECT_EQ(gets[0].payload, "http://10.9.9.9/b?u=ann");

  EXPECT_EQ(agent.Lines().balanceReplies, 0u);
  // BALANCEPRE and BALANCEPOST are "Balance=" and "&", so 12.50 is what stands between them. The
  // line changes with the data, while the counter waits for the close because the reply gives no
  // length.
  Deliver(kBalanceConnection, "HTTP/1.0 200 OK\r\n\r\nBalance=12.50&x=1");
  EXPECT_EQ(Text(agent.BalanceLineText()), "Balance : 12.50");
  Closed(kBalanceConnection);
  EXPECT_EQ(agent.Lines().balanceReplies, 1u);

  poller.Clear();
  // The first confirmed test channel wins and carries the voice; the other two, 2 and 18, are
  // closed.
  ServerSays(34, "[CHANNELOK:1:9:659:34]");
  std::vector<int> closed;
  for (const auto& p : poller.OfKind(RequestKind::Close)) closed.push_back(p.id);
  EXPECT_EQ(closed, (std::vector<int>{2, 18}));

  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(80, kConnected, 0));
  voice.outgoing.push_back(std::string(200, 'v'));
  poller.Clear();
  agent.Tick();
  const auto media = poller.OfKind(RequestKind::Send);
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].id, 34);
  EXPECT_EQ(media[0].tag, 6);
  // The 200 bytes of voice travel with 10 bytes in front and 2 behind, 212 in all. They leave on
  // 34 and not on registration channel 1.
  EXPECT_EQ(media[0].payload.size(), 212u);
}

TEST_F(AgentTest, TheBalanceIsCutFromTheWholeReplySoFarNotFromItsLastChunk) {
  struct Case {
    std::vector<std::string> chunks;
    const char* line;
  };
  // In the first row the label and the figure come in the second chunk. In the second row a later
  // chunk without a label must not wipe the figure already found. In the third row both label and
  // figure are split, so no single chunk would do.
  const Case cases[] = {
      {{"HTTP/1.0 200 OK\r\n\r\n", "Balance=12.50&"}, "Balance : 12.50"},
      {{"HTTP/1.1 200 OK\r\n\r\n<html><p>Your Balance=3.10&amp;", "</p></html>\r\n"},
       "Balance : 3.10"},
      {{"HTTP/1.0 200 OK\r\n\r\n<b>Bal", "ance=4.", "00", "&</b>"}, "Balance : 4.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunks.back());
    // Each row signs the agent in again, which brings a new balance request. The ASSERT makes sure
    // that the chunks go to that request.
    ReachRegistered();
    ASSERT_EQ(poller.OfKind(RequestKind::HttpGet).back().id, kBalanceConnection);
    for (const auto& chunk : c.chunks) Deliver(kBalanceConnection, chunk);
    EXPECT_EQ(Text(agent.BalanceLineText()), c.line);
    poller.Clear();
  }
}

// The operator's BALANCEURL goes into the request line as it is: with a CR LF it would add
// header lines of the operator's to the dialer's request, so it is refused with a message.
TEST_F(AgentTest, ABalanceAddressWithAControlCharacterIsNotRequested) {
  std::string body = kSettings;
  // The 10 is the length of "?u=REPLACE". The new text puts a CR LF and a further header line into
  // the address.
  body.replace(body.find("?u=REPLACE"), 10, "?u=REPLACE HTTP/1.0\r\nX-Injected: 1\r\n");
  ReachOnline(1, body);
  ServerSays(1, ImageMessage(40, kRegistered, 0));
  // The refusal costs the balance alone; the registration goes through.
  ASSERT_EQ(agent.CallStateValue(), kRegistered);
  EXPECT_EQ(poller.OfKind(RequestKind::HttpGet).size(), 1u);  // the settings alone
  EXPECT_EQ(ui.Count("ShowMessage(Balance,The balance is not fetched: the operator's setting "
                     "BALANCEURL holds a control character)"),
            1);
}

// The channel test starts with the registration. After 825 ms and a Tick it is over, so the
// confirmation on 34 posts nothing and the voice of the next call leaves on registration channel
// 1.
TEST_F(AgentTest, LateConfirmationIsIgnored) {
  ReachRegistered();
  AdvanceMs(825);
  agent.Tick();
  poller.Clear();
  ServerSays(34, "[CHANNELOK:1:9:659:34]");
  EXPECT_TRUE(poller.posts.empty());
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(80, kConnected, 0));
  voice.outgoing.push_back(std::string(20, 'v'));
  poller.Clear();
  agent.Tick();
  ASSERT_EQ(poller.OfKind(RequestKind::Send).size(), 1u);
  EXPECT_EQ(poller.OfKind(RequestKind::Send)[0].id, 1);
}

// Follows one outgoing call through dialling, ringing, connection and hang-up, with the texts the
// window would show on the way. Dialling also resets the voice engine once, before any voice
// flows.
TEST_F(AgentTest, CallFromDialToHangUp) {
  ReachRegistered();
  AdvanceMs(1000);
  agent.Dial(FixedBuffer("555"));
  EXPECT_EQ(voice.resets, 1);
  EXPECT_EQ(SentTexts(1).back().rfind("[IMAGE:", 0), 0u);
  EXPECT_EQ(Text(agent.StatusLineText()), "Calling#");
  EXPECT_EQ(Text(agent.CallButtonMode()), "end");

  // Ringing as the first reply: the priming frame opens the media path.
  poller.Clear();
  ServerSays(1, ImageMessage(80, kRinging, 0));
  const auto media = poller.OfKind(RequestKind::Send);
  ASSERT_EQ(media.size(), 2u);  // the acknowledgement and the priming frame
  // Tag 6 marks media, which is why SentTexts leaves it out. The priming frame carries the
  // character '0' a hundred times from byte 10 on, not zero bytes.
  EXPECT_EQ(media[1].tag, 6);
  EXPECT_EQ(media[1].payload.substr(10, 100), std::string(100, '0'));

  ServerSays(1, ImageMessage(100, kConnected, 0));
  // The call lasts 75 seconds, shown as 01:15 and reported as CallFinished(75). The line keeps
  // this duration after the hang-up.
  AdvanceMs(75000);
  EXPECT_EQ(Text(agent.DurationLineText()), "Duration 01:15");
  ui.Clear();
  agent.HangUp();
  EXPECT_EQ(ui.Notable().front(), "CallFinished(75)");
  EXPECT_EQ(agent.CallStateValue(), kRegistered);
  EXPECT_EQ(Text(agent.ErrorLineText()), "Call disconnected");
  EXPECT_EQ(Text(agent.DurationLineText()), "Duration 01:15");
}

// Dial (the same number, another one, the IVR number) and AnswerCall in every call state: the
// images they send, the calls they report ended and the duration line afterwards.
TEST_F(AgentTest, CallOperationsInEveryCallState) {
  enum Operation { kDialSame, kDialOther, kDialIvr, kAnswer };
  struct Case {
    int32_t state;
    Operation operation;
    std::vector<std::string> images;  // state:reason:duration:number of each image sent
    const char* finished;             // the CallFinished reported, or ""
    const char* durationLine;
  };
  // In the expected images, 4 opens a call, 2 with reason 3 ends one and 10 with reason 10 answers
  // one. Dialling another number while connected therefore gives two images, the first with the 10
  // seconds of the old call. While calling or ringing, the new call image alone replaces the old
  // one. A call that is offered but not yet answered cannot be dialled over, and answering does
  // nothing unless a call is offered.
  const Case cases[] = {
      {kRegistered, kDialSame, {"4:0:0:555"}, "", ""},
      {kRegistered, kAnswer, {}, "", ""},
      {kCalling, kDialSame, {}, "", ""},
      {kCalling, kDialOther, {"4:0:0:666"}, "", ""},
      {kRinging, kDialIvr, {"4:0:0:9001"}, "", ""},
      {kRinging, kAnswer, {}, "", ""},
      {kConnected, kDialSame, {}, "", "Duration 00:10"},
      {kConnected, kDialOther, {"2:3:10:555", "4:0:0:666"}, "CallFinished(10)", ""},
      {kConnected, kDialIvr, {"2:3:10:555", "4:0:0:9001"}, "CallFinished(10)", ""},
      {kConnected, kAnswer, {}, "", "Duration 00:10"},
      {kIncomingConnected, kDialSame, {}, "", "Duration 00:10"},
      {kIncomingConnected, kDialOther, {"2:3:10:", "4:0:0:666"}, "CallFinished(10)", ""},
      {kIncomingConnected, kAnswer, {}, "", "Duration 00:10"},
      {kIncomingCall, kDialOther, {}, "", ""},
      {kIncomingCall, kAnswer, {"10:10:0:"}, "", "Duration 00:00"},
      {kIncomingRinging, kDialIvr, {}, "", ""},
      {kIncomingRinging, kAnswer, {"10:10:0:"}, "", "Duration 00:00"},
      {kCallProgress, kDialOther, {}, "", ""},
      {kCallProgress, kAnswer, {}, "", ""},
      {kUnregistered, kDialSame, {}, "", ""},
      {kUnregistered, kAnswer, {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + ", operation " + std::to_string(c.operation));
    AgentTest::TearDown();
    poller.Clear();
    ReachOnline(1, std::string(kSettings) + "<IVR>9001");
    ServerSays(1, ImageMessage(40, kRegistered, 0));
    const auto serverImage = [&](int32_t state, const char* party = "") {
      // The sequence number is taken 20 above the session's own, because the steps before it
      // differ from row to row and have moved that number by different amounts.
      ServerSays(1, ImageMessage(agent.SessionImage().sequence + 20, state, 0, party));
    };
    // The outgoing states need a Dial first. For kCalling that is enough, while kRinging and
    // kConnected also take an image from the server. kIncomingConnected is reached by answering an
    // offered call.
    const bool outgoing = c.state == kCalling || c.state == kRinging || c.state == kConnected;
    if (outgoing) agent.Dial(FixedBuffer("555"));
    if (c.state == kIncomingConnected) {
      serverImage(kIncomingRinging, "777");
      agent.AnswerCall();
    } else if (c.state != kRegistered && c.state != kCalling) {
      serverImage(c.state, c.state == kIncomingCall || c.state == kIncomingRinging ? "777" : "");
    }
    ASSERT_EQ(agent.CallStateValue(), c.state);
    // These ten seconds are the 10 in the table. They count for the connected states alone, so a
    // call answered afterwards starts at 00:00.
    AdvanceMs(10000);
    // Marks where the messages of the set-up end, so that the comparison takes in what the
    // operation sent and nothing older.
    const size_t before = SentTexts(1).size();
    ui.Clear();

    switch (c.operation) {
      case kDialSame:
        // An answered call has the caller's number, 777, so that is the same number there.
        agent.Dial(FixedBuffer(c.state == kIncomingConnected ? "777" : "555"));
        break;
      case kDialOther:
        agent.Dial(FixedBuffer("666"));
        break;
      case kDialIvr:
        agent.Dial(agent.IvrNumber());
        break;
      case kAnswer:
        agent.AnswerCall();
        break;
    }

    std::vector<std::string> images;
    const auto sent = SentTexts(1);
    for (size_t i = before; i < sent.size(); ++i) {
      if (sent[i].rfind("[IMAGE:", 0) != 0) continue;
      // [IMAGE:time:session:key:sequence:state:reason:duration:number:]
      size_t at = 0;
      // Each step moves behind the next colon: after "[IMAGE", time, session, key and sequence, at
      // stands on the state. The 2 taken off the length removes the closing ":]", so a dial to 555
      // leaves "4:0:0:555".
      for (int field = 0; field < 5; ++field) at = sent[i].find(':', at) + 1;
      const std::string fields = sent[i].substr(at, sent[i].size() - at - 2);
      // An image is sent several times for safety against loss, and equal neighbours count as one.
      if (images.empty() || images.back() != fields) images.push_back(fields);
    }
    EXPECT_EQ(images, c.images);
    const auto notable = ui.Notable();
    const bool finished = !notable.empty() && notable.front().rfind("CallFinished", 0) == 0;
    EXPECT_EQ(finished ? notable.front() : "", c.finished);
    EXPECT_EQ(Text(agent.DurationLineText()), c.durationLine);
  }
}

// The two waits add up to 72 seconds. Stop must send two images in this order: the end of the
// call, then the unregistration, which is state 3 and carries the same 72 seconds.
TEST_F(AgentTest, StopDuringACallEndsItFirst) {
  ReachRegistered();
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(80, kConnected, 0));
  AdvanceMs(42000);
  agent.Tick();  // a keep-alive of the running call carries no negative length
  AdvanceMs(30000);
  agent.Tick();
  ui.Clear();
  EXPECT_TRUE(agent.Stop());
  EXPECT_EQ(ui.Count("CallFinished(72)"), 1);
  std::vector<std::string> images;
  for (const auto& text : SentTexts(1)) {
    // Repeats are folded together, so that the last two entries are two different images.
    const bool repeat = !images.empty() && images.back() == text;
    if (text.rfind("[IMAGE:", 0) == 0 && !repeat) images.push_back(text);
  }
  ASSERT_GE(images.size(), 2u);
  EXPECT_NE(images[images.size() - 2].find(":2:3:72:555:]"), std::string::npos);
  EXPECT_NE(images.back().find(":3:0:72:555:]"), std::string::npos);
  // A small negative number held in 32 unsigned bits prints as 4294967 and more digits, so
  // ":42949" would show a length that had gone below zero.
  for (const auto& image : images) EXPECT_EQ(image.find(":42949"), std::string::npos) << image;
  EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
}

// Answering sets the reason to 10, although nothing has gone wrong. The error line must not turn
// that reason into a text; it fills when the call is ended.
TEST_F(AgentTest, AnAnsweredCallShowsNoError) {
  ReachRegistered();
  ServerSays(1, ImageMessage(60, kIncomingRinging, 0, "777"));
  agent.AnswerCall();
  EXPECT_EQ(agent.SessionImage().reason, 10);
  EXPECT_EQ(Text(agent.ErrorLineText()), "");
  agent.HangUp();
  EXPECT_EQ(Text(agent.ErrorLineText()), "Call disconnected");
}

// The engine is given a bundle that keeps up with the microphone (200 bytes at least: it
// records 100 bytes at a time and sends nothing under 160) and fits one media frame (1000 bytes
// at most), in whole frame pairs; without a bundle size it keeps its 200. The connection report
// shows the size used.
TEST_F(AgentTest, TheBundleSizeKeepsUpWithTheMicrophoneAndFitsAMediaFrame) {
  const struct {
    const char* bundle;
    int used;
  } cases[] = {
      {"", 200},
      {"<RTPBUNDLE>0", 200},
      {"<RTPBUNDLE>5", 200},
      {"<RTPBUNDLE>10", 200},
      {"<RTPBUNDLE>15", 200},
      {"<RTPBUNDLE>20", 200},
      {"<RTPBUNDLE>60", 200},
      {"<RTPBUNDLE>199", 200},
      {"<RTPBUNDLE>230", 220},
      {"<RTPBUNDLE>300", 300},
      {"<RTPBUNDLE>1000", 1000},
      {"<RTPBUNDLE>1010", 1000},
      {"<RTPBUNDLE>1500", 1000},
      {"<RTPBUNDLE>99999999999", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bundle);
    // Cleared for each row, so that the comparison also proves that the engine is given its size
    // exactly once per sign-in.
    voice.bundleSizes.clear();
    std::string body = kSettings;
    // The 14 is the length of "<RTPBUNDLE>200". The empty text of the first row takes the key out
    // altogether.
    body.replace(body.find("<RTPBUNDLE>200"), 14, c.bundle);
    AgentTest::TearDown();
    ReachAwaitingTicket(body);
    EXPECT_EQ(voice.bundleSizes, std::vector<int>{c.used});
    EXPECT_EQ(agent.Connection().bundleSize, c.used);
  }
}

TEST_F(AgentTest, InboundMessagesAreBelievedOnlyFromTheRegisteredSession) {
  // An image with the key of a reset session (0) before the registration went out.
  ReachAwaitingTicket();
  ui.Clear();
  ServerSays(1, "[IMAGE:1:9:0:60:9:0:0:777::]");
  ServerSays(1, "[ACK:1:9:0:20]");
  EXPECT_EQ(agent.CallStateValue(), kIdle);
  EXPECT_EQ(ui.Count("IncomingCall"), 0);

  // A confirmation naming a channel other than the test channel it came on.
  ServerSays(1, "[TICKET:1:77:AB]");
  ServerSays(1, ImageMessage(40, kRegistered, 0));
  poller.Clear();
  for (const char* forged : {"[CHANNELOK:1:9:659:129]", "[CHANNELOK:1:9:659:1]"}) {
    ServerSays(18, forged);
  }
  ServerSays(2, "[CHANNELOK:1:9:659:18]");
  EXPECT_TRUE(poller.OfKind(RequestKind::Close).empty());
  // The three refused confirmations did not end the channel test: the right one, naming the
  // channel it comes on, still counts, and the voice then leaves on 18.
  ServerSays(18, "[CHANNELOK:1:9:659:18]");
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(80, kConnected, 0));
  voice.outgoing.push_back(std::string(20, 'v'));
  poller.Clear();
  agent.Tick();
  ASSERT_EQ(poller.OfKind(RequestKind::Send).size(), 1u);
  EXPECT_EQ(poller.OfKind(RequestKind::Send)[0].id, 18);
}

// A first UDP port of 70000 is beyond 65535, so no relay gets a UDP channel, even though 5070
// behind it would be valid. The TCP port is the highest valid one and opens on all three relays.
TEST_F(AgentTest, RelayPortsOutsideTheirRangeMakeNoChannel) {
  std::string body = kSettings;
  body.replace(body.find("<UDPPORT>5060:5070"), 18, "<UDPPORT>70000:5070");
  body.replace(body.find("<TCPPORT>443"), 12, "<TCPPORT>65535");
  ReachAwaitingTicket(body);
  EXPECT_TRUE(poller.OfKind(RequestKind::OpenUdp).empty());
  const auto tcp = poller.OfKind(RequestKind::OpenTcp);
  ASSERT_EQ(tcp.size(), 3u);
  EXPECT_EQ(tcp[0].port, 65535);
}

// TCP keeps no message boundaries, so one read may hold a whole message and the start of the next.
// The first Deliver brings the acknowledgement and 7 bytes of the image; these must be kept until
// the second brings the rest.
TEST_F(AgentTest, RepliesJoinedOnATcpChannelAreEachHandled) {
  ReachOnline(3);  // the ticket came on relay 0's TCP channel
  poller.Clear();
  const std::string ack = Text(relay.Wrap(FixedBuffer("[ACK:1:9:659:20]")));
  const std::string image = Text(relay.Wrap(FixedBuffer(ImageMessage(40, kRegistered, 0).c_str())));
  Deliver(3, ack + image.substr(0, 7));
  Deliver(3, image.substr(7));
  EXPECT_EQ(agent.CallStateValue(), kRegistered);
  EXPECT_EQ(SentTexts(3).at(0), "[ACK:1:9:659:40]");
  const auto repeatsCancelled =
      std::count_if(poller.cancels.begin(), poller.cancels.end(),
                    [](const auto& c) { return c.id == 3 && c.tag == 1; });
  EXPECT_GE(repeatsCancelled, 2);  // by the acknowledgement and by the image
}

// In CallFromDialToHangUp, ringing is the first reply and brings two sends, the second being the
// priming frame. Here an acknowledgement of the call image arrives first, so the ringing image no
// longer brings that frame.
TEST_F(AgentTest, AcknowledgementInCallingUsesUpThePriming) {
  ReachRegistered();
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, "[ACK:1:9:659:60]");
  poller.Clear();
  ServerSays(1, ImageMessage(80, kRinging, 0));
  EXPECT_EQ(poller.OfKind(RequestKind::Send).size(), 1u);  // the acknowledgement only
}

// Voice may arrive before any ringing image. The agent then takes the call as ringing, opens the
// media path and hands the voice to the engine.
TEST_F(AgentTest, FirstVoiceTurnsCallingIntoRinging) {
  ReachRegistered();
  agent.Dial(FixedBuffer("555"));
  EXPECT_FALSE(agent.MediaActive());
  std::string frame(6, '\0');
  // Byte 4 of the 6-byte header holds the length of the voice. With 10 bytes of voice and the 2
  // check bytes, high byte first, the frame is 18 bytes long.
  frame[4] = 10;
  frame += std::string(10, 'f');
  const uint16_t check = MediaCheckValue(0, 10, 0);
  frame += static_cast<char>(check >> 8);
  frame += static_cast<char>(check & 0xFF);
  Deliver(1, frame);
  EXPECT_EQ(Text(agent.StatusLineText()), "Ringing#");
  EXPECT_TRUE(agent.MediaActive());
  EXPECT_EQ(voice.incoming, std::vector<std::string>{std::string(10, 'f')});
}

// The offer raises the event once and each of the two Ticks once more, so the window is told for
// as long as the call is offered. Rejecting ends the call with state 2, reason 3 and a length of
// 0.
TEST_F(AgentTest, OfferedCallRaisesIncomingCallOnEveryTick) {
  ReachRegistered();
  ui.Clear();
  ServerSays(1, ImageMessage(60, kIncomingRinging, 0, "5559876"));
  EXPECT_EQ(ui.Count("IncomingCall"), 1);
  agent.Tick();
  agent.Tick();
  EXPECT_EQ(ui.Count("IncomingCall"), 3);
  EXPECT_EQ(Text(agent.StatusLineText()), "Incoming Ringing#");

  agent.RejectCall();
  EXPECT_EQ(ui.Count("CallFinished(0)"), 1);
  EXPECT_NE(SentTexts(1).back().find(":2:3:0::]"), std::string::npos) << SentTexts(1).back();
}

// Answering does not wait for the server: the image with state 10 and reason 10 goes out, the
// engine is reset and media is active as soon as AnswerCall returns.
TEST_F(AgentTest, AnswerSendsIncomingConnected) {
  ReachRegistered();
  ServerSays(1, ImageMessage(60, kIncomingCall, 0, "5559876"));
  EXPECT_EQ(Text(agent.StatusLineText()), "Incoming Call# 5559876");
  agent.AnswerCall();
  EXPECT_NE(SentTexts(1).back().find(":10:10:0::]"), std::string::npos) << SentTexts(1).back();
  EXPECT_TRUE(agent.MediaActive());
  EXPECT_EQ(voice.resets, 1);
}

// The return value tells whether there was a session to end. The second call finds the agent
// offline and returns false.
TEST_F(AgentTest, StopUnregistersOnce) {
  ReachRegistered();
  EXPECT_TRUE(agent.Stop());
  EXPECT_NE(SentTexts(1).back().find(":3:0:0::]"), std::string::npos) << SentTexts(1).back();
  EXPECT_EQ(agent.ConnectionStateValue(), kOffline);
  EXPECT_FALSE(agent.Stop());
}

// The unregistration has to be posted ahead of the poller's restart, so the test compares the
// posts by position: a Send first, the Restart last.
TEST_F(AgentTest, StartWhileOnlineUnregistersFirst) {
  ReachRegistered();
  poller.Clear();
  Start();
  ASSERT_GE(poller.posts.size(), 2u);
  EXPECT_EQ(poller.posts[0].kind, RequestKind::Send);
  EXPECT_NE(SentTexts(1).front().find(":3:0:0::]"), std::string::npos);
  EXPECT_EQ(poller.posts.back().kind, RequestKind::Restart);
  EXPECT_EQ(agent.ConnectionStateValue(), kStarting);
}

// PINGTIME sets the period in seconds, and it still holds after the ticket and the registration.
// Nothing is sent at 59 seconds; at 60 there are three sends, as many as for the registration in
// TicketRegistersOnItsChannelAndClosesTheOthers.
TEST_F(AgentTest, ConfiguredKeepAlivePeriodOutlivesTheTicket) {
  ReachOnline(1, std::string(kSettings) + "<PINGTIME>60");
  ServerSays(1, ImageMessage(40, kRegistered, 0));
  EXPECT_EQ(agent.SessionImage().keepAlivePeriod, 60u);
  poller.Clear();
  AdvanceMs(59000);
  agent.Tick();
  EXPECT_TRUE(SentTexts(1).empty());
  AdvanceMs(1000);
  agent.Tick();
  EXPECT_EQ(SentTexts(1).size(), 3u);
}

TEST_F(AgentTest, WithoutPingTimeARegisteredSessionKeepsAliveEvery30Seconds) {
  ReachRegistered();
  EXPECT_EQ(agent.SessionImage().keepAlivePeriod, 30u);
}

TEST_F(AgentTest, SmsRequestAndConfirmation) {
  ReachRegistered();
  agent.SendSmsViaWebService(FixedBuffer("svc"), FixedBuffer("secret"), FixedBuffer("100"),
                             FixedBuffer("017111,017222"), FixedBuffer("Hi there & bye"));
  const auto gets = poller.OfKind(RequestKind::HttpGet);
  EXPECT_EQ(gets.back().id, kSmsConnection);
  EXPECT_EQ(gets.back().tag, 7);
  // Texts are percent-encoded, or the comma, the spaces and above all the & in the message would
  // break up the query.
  EXPECT_EQ(gets.back().payload,
            "sms.lab/WS/CMPWebService.asmx/SendTextMultiMessage?Username=svc&Password=secret"
            "&From=100&To=017111%2C017222&Message=Hi%20there%20%26%20bye");
  // An answer with a code other than 0 is a failure with its own message that names the code; it
  // must not show as sent.
  Deliver(kSmsConnection, "HTTP/1.0 200 OK\r\n\r\n<ErrorCode>1</ErrorCode>");
  EXPECT_EQ(ui.Count("ShowMessage(server said,SMS Sent)"), 0);
  EXPECT_EQ(ui.Count("ShowMessage(SMS,SMS not sent: the SMS service answered with error code 1)"),
            1);
  Closed(kSmsConnection);
  Deliver(kSmsConnection, "HTTP/1.0 200 OK\r\n\r\n<ErrorCode>0</ErrorCode>");
  EXPECT_EQ(ui.Count("ShowMessage(server said,SMS Sent)"), 1);
  // The close came after an answer, so it must not add the message about a missing one.
  EXPECT_EQ(ui.Count("ShowMessage(SMS,SMS not sent: no answer from the SMS service)"), 0);
}

// An SMS goes out in every state of the session, is answered, and leaves the session image as
// it was: sent between the settings and the ticket, the registration image still carries the
// relay that PINTYPE 2 puts in front of the SIP text.
TEST_F(AgentTest, SmsGoesOutSignedInOrNotAndLeavesTheSession) {
  const auto sendAndConfirm = [this] {
    // Settings and balance requests are recorded as HttpGet too, so the helper looks for one more
    // than before and not for a total.
    const size_t before = poller.OfKind(RequestKind::HttpGet).size();
    agent.SendSmsViaWebService(FixedBuffer("svc"), FixedBuffer("secret"), FixedBuffer("100"),
                               FixedBuffer("017111"), FixedBuffer("hello"));
    const auto gets = poller.OfKind(RequestKind::HttpGet);
    ASSERT_EQ(gets.size(), before + 1);
    EXPECT_EQ(gets.back().id, kSmsConnection);
    const int sent = ui.Count("ShowMessage(server said,SMS Sent)");
    Deliver(kSmsConnection, "HTTP/1.0 200 OK\r\n\r\n<ErrorCode>0</ErrorCode>");
    Closed(kSmsConnection);
    EXPECT_EQ(ui.Count("ShowMessage(server said,SMS Sent)"), sent + 1);
  };
  {
    SCOPED_TRACE("never signed in");
    sendAndConfirm();
  }
  // PINTYPE 2 needs a relay, so this Start gives one; it has to survive the text messages sent
  // before the ticket.
  Start("ann", "5551234", 0x0A010203, 5060);
  agent.OnPollerReady(true, 1);
  agent.Tick();
  {
    SCOPED_TRACE("fetching the settings");
    sendAndConfirm();
  }
  PortalAnswers(std::string(kSettings) + "<PINTYPE>2");
  ASSERT_EQ(agent.ConnectionStateValue(), kAwaitingTicket);
  {
    SCOPED_TRACE("between the settings and the ticket");
    sendAndConfirm();
  }
  ServerSays(1, "[TICKET:1:77:AB]");
  const auto registration = SentTexts(1);
  ASSERT_FALSE(registration.empty());
  // The registration built after those messages still carries relay, port and SIP text.
  EXPECT_NE(registration[0].find(":5551234:10.1.2.3#5060#sip.lab]"), std::string::npos)
      << registration[0];
  ServerSays(1, ImageMessage(40, kRegistered, 0));
  {
    SCOPED_TRACE("registered");
    sendAndConfirm();
  }
  EXPECT_EQ(Text(agent.SessionImage().sipText), "10.1.2.3#5060#sip.lab");
  agent.Stop();
  {
    SCOPED_TRACE("signed out");
    sendAndConfirm();
  }
  // All five rounds were answered before their connection closed, so none may have been reported
  // as unanswered.
  EXPECT_EQ(ui.Count("ShowMessage(SMS,SMS not sent: no answer from the SMS service)"), 0);
}

TEST_F(AgentTest, SmsThatCannotGoOutWholeIsRefusedBeforeAnythingIsSent) {
  ReachRegistered();
  const std::string longText(20000, 'x');
  agent.SendSmsViaWebService(FixedBuffer("svc"), FixedBuffer("secret"), FixedBuffer("100"),
                             FixedBuffer("017111"),
                             FixedBuffer(longText.data(), static_cast<int>(longText.size())));
  // Nothing may go out on the SMS connection: the length is checked before the request is posted.
  for (const auto& get : poller.OfKind(RequestKind::HttpGet)) EXPECT_NE(get.id, kSmsConnection);
  // The room is the request limit less all that stands in front of the text, counted with this
  // test's own account and number. Another user name or more recipients would leave a different
  // room. An encoded character such as %20 takes three places, hence the wording of the message.
  const int room = kSmsRequestLimit - static_cast<int>(std::string("sms.lab/WS/CMPWebService.asmx/"
                                                                   "SendTextMultiMessage?Username="
                                                                   "svc&Password=secret&From=100&"
                                                                   "To=017111&Message=")
                                                           .size());
  EXPECT_EQ(ui.Count("ShowMessage(SMS,SMS not sent: the text is too long. It may be " +
                     std::to_string(room) +
                     " characters long, where a character other than a letter, a digit or - . _ "
                     "~ counts three)"),
            1);
}

// The first message gets no answer and is reported at the close. The second gets its answer in two
// reads, split inside the closing tag, and must be recognised once they are joined; the count of
// unanswered messages therefore stays at 1.
TEST_F(AgentTest, SmsWhoseConnectionClosesUnansweredIsReported) {
  ReachRegistered();
  agent.SendSmsViaWebService(FixedBuffer("svc"), FixedBuffer("secret"), FixedBuffer("100"),
                             FixedBuffer("017111"), FixedBuffer("hello"));
  Closed(kSmsConnection);
  EXPECT_EQ(ui.Count("ShowMessage(SMS,SMS not sent: no answer from the SMS service)"), 1);
  agent.SendSmsViaWebService(FixedBuffer("svc"), FixedBuffer("secret"), FixedBuffer("100"),
                             FixedBuffer("017111"), FixedBuffer("hello"));
  Deliver(kSmsConnection, "HTTP/1.0 200 OK\r\n\r\n<ErrorCode>0</Error");
  Deliver(kSmsConnection, "Code>");
  Closed(kSmsConnection);
  EXPECT_EQ(ui.Count("ShowMessage(server said,SMS Sent)"), 1);
  EXPECT_EQ(ui.Count("ShowMessage(SMS,SMS not sent: no answer from the SMS service)"), 1);
}

// None of the three may reach the session: the first fails to unwrap, the second belongs to a key
// other than this session's 659, and the third lacks the form of a message. The call state is
// compared before and after.
TEST_F(AgentTest, WireFaultsAreDropped) {
  ReachOnline();
  const int32_t state = agent.CallStateValue();
  Deliver(1, "garbage that does not unwrap");
  ServerSays(1, "[IMAGE:1:9:12345:40:2:0:0:::]");  // another user key
  ServerSays(1, "IMAGE:1:9:659:40:2:0:0:::");      // no brackets
  EXPECT_EQ(agent.CallStateValue(), state);
}

// Start is never called, so the ticket finds no session and posts nothing. A connection that
// closes is still answered with a Close for the same id.
TEST_F(AgentTest, OfflineIgnoresDataButStillClosesConnections) {
  ServerSays(1, "[TICKET:1:77:AB]");
  EXPECT_TRUE(poller.posts.empty());
  Closed(19);
  ASSERT_EQ(poller.posts.size(), 1u);
  EXPECT_EQ(poller.posts[0].kind, RequestKind::Close);
  EXPECT_EQ(poller.posts[0].id, 19);
}

// Passing false makes the fixture hand the agent a null voice engine.
class AgentWithoutAudioTest : public AgentTest {
 protected:
  AgentWithoutAudioTest() : AgentTest(false) {}
};

// The call connects, ticks and ends as usual, but media never becomes active. Any use of the
// engine on this path has to check for null first.
TEST_F(AgentWithoutAudioTest, CallsWorkWithoutAVoiceEngine) {
  ReachRegistered();
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(60, kConnected, 0));
  EXPECT_FALSE(agent.MediaActive());
  agent.Tick();
  agent.HangUp();
  EXPECT_EQ(agent.CallStateValue(), kRegistered);
}

}  // namespace

TEST_F(AgentTest, AMutedCallSendsCodedSilenceOfTheSameLengthAndANewCallStartsUnmuted) {
  ReachRegistered();
  agent.Dial(FixedBuffer("555"));
  ServerSays(1, ImageMessage(80, kConnected, 0));
  const std::string bundle = std::string(40, 'v') + "xyz";  // four frames and a stray tail
  const std::string silence(reinterpret_cast<const char*>(kCodedSilenceFrame),
                            sizeof kCodedSilenceFrame);
  // Offers the engine's bundle, lets one Tick send it and returns the voice part, which starts at
  // byte 10 of the payload. With a bundle of 43 bytes, that is four frames of 10 and the tail of
  // 3.
  const auto sentPayload = [&] {
    voice.outgoing.push_back(bundle);
    poller.Clear();
    agent.Tick();
    const auto sent = poller.OfKind(RequestKind::Send);
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? std::string() : sent[0].payload.substr(10, bundle.size());
  };
  EXPECT_EQ(sentPayload(), bundle);

  ui.Clear();
  agent.SetMuted(true);
  EXPECT_TRUE(agent.IsMuted());
  EXPECT_GT(ui.Count("StatusChanged"), 0) << "the window shows the change";
  // Whole frames are replaced by coded silence and the tail passes unchanged, so the length on the
  // wire is the same as before.
  EXPECT_EQ(sentPayload(), silence + silence + silence + silence + "xyz");
  EXPECT_TRUE(voice.outgoing.empty()) << "the engine's bundle is still taken";
  agent.SetMuted(false);
  EXPECT_EQ(sentPayload(), bundle);

  // The mute is left on across the hang-up, so the next Dial must be what clears it.
  agent.SetMuted(true);
  agent.HangUp();
  agent.Dial(FixedBuffer("556"));
  EXPECT_FALSE(agent.IsMuted());
}

// Builds one session step by step with known waits and checks after each step that the report
// gives them back. A figure with nothing measured yet reads -1, not 0.
TEST_F(AgentTest, TheConnectionReportTellsTheRacesTheKeepAliveAndTheCallsFrames) {
  EXPECT_EQ(agent.Connection().portalAnswerMs, -1);
  Start();
  agent.OnPollerReady(true, 1);
  agent.Tick();
  // The 120 ms lie between the settings request and its reply, the 40 ms between the settings and
  // the ticket, so the two races are timed apart.
  AdvanceMs(120);
  PortalAnswers(kSettings);
  AdvanceMs(40);
  ServerSays(TcpChannel(1), "[TICKET:1:77:AB]");
  ConnectionReport report = agent.Connection();
  EXPECT_EQ(report.connectionState, kOnline);
  EXPECT_EQ(report.portalAnswerMs, 120);
  EXPECT_EQ(report.registrationChannel, TcpChannel(1));
  EXPECT_EQ(report.registrationMs, 40);
  EXPECT_EQ(report.sinceLastAcknowledgementMs, -1) << "no image answered yet";

  ServerSays(TcpChannel(1), ImageMessage(40, kRegistered, 0));
  report = agent.Connection();
  EXPECT_EQ(report.channelTestState, kTestRunning);
  EXPECT_EQ(report.mediaChannel, -1);
  AdvanceMs(30);
  ServerSays(UdpTestChannel(2), "[CHANNELOK:1:9:659:" + std::to_string(UdpTestChannel(2)) + "]");
  AdvanceMs(5000);
  report = agent.Connection();
  EXPECT_EQ(report.channelTestState, kTestSucceeded);
  EXPECT_EQ(report.mediaChannel, UdpTestChannel(2));
  EXPECT_EQ(report.channelTestMs, 30);
  EXPECT_EQ(report.keepAlivePeriodSeconds, 30u);
  // Counted from the registered image: the 30 ms up to the confirmation plus the 5000 after it.
  // The confirmation itself does not start the count again.
  EXPECT_EQ(report.sinceLastAcknowledgementMs, 5030);

  agent.Dial(FixedBuffer("555"));
  ServerSays(TcpChannel(1), ImageMessage(80, kConnected, 0));
  voice.outgoing.push_back(std::string(200, 'v'));
  agent.Tick();
  // Two blocks from the soft-switch: two frames, then a lost (all-zero) one and a third.
  const std::string blocks = std::string(1, '\x14') + std::string(20, 'f') +
                             std::string(1, '\x14') + std::string(10, '\0') + std::string(10, 'g');
  std::string media(6, '\0');
  media[4] = static_cast<char>(blocks.size());
  media += blocks;
  const uint16_t check = MediaCheckValue(0, static_cast<uint32_t>(blocks.size()), 0);
  media += static_cast<char>(check >> 8);
  media += static_cast<char>(check & 0xFF);
  Deliver(UdpTestChannel(2), media);
  // The engine gives its queue in bytes: 70 of them are the 7 frames of the report.
  voice.playbackLength = 70;
  voice.playout = {true, -280, 2, 5};
  report = agent.Connection();
  // The 200 bytes sent make 20 frames. Of the 4 received, the lost one is counted as well and
  // appears again in its own figure.
  EXPECT_EQ(report.framesSent, 20u);
  EXPECT_EQ(report.framesReceived, 4u);
  EXPECT_EQ(report.erasedFramesReceived, 1u);
  EXPECT_EQ(report.receiveQueueFrames, 7) << "the engine's playback queue, in frames";
  EXPECT_EQ(report.playout, (PlayoutReport{true, -280, 2, 5})) << "the engine's playout, as it is";

  agent.HangUp();
  agent.Dial(FixedBuffer("556"));
  EXPECT_EQ(agent.Connection().framesSent, 0u) << "each call counts afresh";
  agent.Stop();
  EXPECT_EQ(agent.Connection().registrationChannel, -1);
}
