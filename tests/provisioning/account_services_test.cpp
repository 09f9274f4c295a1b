#include "provisioning/account_services.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies by length rather than up to a zero byte, so a wrong length shows up in the comparison.
std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

// Letters, digits and - . _ ~ pass through, and another byte becomes % with two uppercase hex
// digits. Encoding works on bytes, not characters: the two UTF-8 bytes c3 a9 become %C3%A9, six
// characters for one letter.
TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(Text(PercentEncode(FixedBuffer("Hi there & bye"))), "Hi%20there%20%26%20bye");
  EXPECT_EQ(Text(PercentEncode(FixedBuffer("017111,017222"))), "017111%2C017222");
  EXPECT_EQ(Text(PercentEncode(FixedBuffer("a-b.c_d~e"))), "a-b.c_d~e");
  EXPECT_EQ(Text(PercentEncode(FixedBuffer("\xc3\xa9/?=+%"))), "%C3%A9%2F%3F%3D%2B%25");
}

// Filling in the user removes the placeholder, so the second call with "bob" finds nothing to
// replace and the URL keeps "ann".
TEST(BalanceUrl, ReplaceIsFilledOnceWithTheEncodedUser) {
  FixedBuffer url("http://h/b?u=REPLACE");
  CompleteBalanceUrl(url, FixedBuffer("ann"));
  EXPECT_EQ(Text(url), "http://h/b?u=ann");
  CompleteBalanceUrl(url, FixedBuffer("bob"));
  EXPECT_EQ(Text(url), "http://h/b?u=ann");

  FixedBuffer encoded("h/?u=REPLACE");
  CompleteBalanceUrl(encoded, FixedBuffer("a b&c"));
  EXPECT_EQ(Text(encoded), "h/?u=a%20b%26c");

  // A placeholder at the very start of the text is left alone; it is filled in only when something
  // stands before it.
  FixedBuffer atStart("REPLACE/x");
  CompleteBalanceUrl(atStart, FixedBuffer("ann"));
  EXPECT_EQ(Text(atStart), "REPLACE/x");
}

TEST(CutBalance, Table) {
  struct Case {
    const char* chunk;
    const char* prefix;
    const char* suffix;
    const char* expected;
  };
  // The first row drops the headers up to the empty line, then keeps what lies between the
  // markers: "Balance=12.50&x=1" gives 12.50. Without an empty line the whole chunk counts as the
  // body. Empty markers, or markers that are both absent, keep the whole body. A suffix standing
  // before the prefix gives an empty result, and so does an empty body, in both cases without the
  // "Balance : " label.
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\nBalance=12.50&x=1", "Balance=", "&", "Balance : 12.50"},
      {"HTTP/1.0 200 OK\r\n\r\n12.50", "", "", "Balance : 12.50"},
      {"12.50", "", "", "Balance : 12.50"},
      {"HTTP/1.0 200 OK\r\n\r\n&x Balance=3", "Balance=", "&", ""},
      {"HTTP/1.0 200 OK\r\n\r\nno markers", "Balance=", "&", "Balance : no markers"},
      {"HTTP/1.0 200 OK\r\n\r\n", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(CutBalance(FixedBuffer(c.chunk), FixedBuffer(c.prefix), FixedBuffer(c.suffix),
                              FixedBuffer("Balance"))),
              c.expected)
        << c.chunk;
  }
}

// The label goes in front of a body that is already oversized, and the line is expected to end
// exactly at the buffer's limit: the excess is cut, and the result is not dropped.
TEST(CutBalance, NeverExceedsTheAdmissionLimit) {
  const std::string body(20000, '9');
  const FixedBuffer line =
      CutBalance(FixedBuffer(body.c_str()), FixedBuffer(), FixedBuffer(), FixedBuffer("Balance"));
  EXPECT_EQ(line.Length(), FixedBuffer::MaxLength());
}

TEST(Sms, RequestUrlAndSuccessMarker) {
  // Each value is encoded on its own before it is joined in. Left as it is, the & in "p&w" would
  // start a new parameter, and a + in the sender is commonly read back as a space.
  EXPECT_EQ(Text(SmsRequestUrl(FixedBuffer("sms.example"), FixedBuffer("svc"), FixedBuffer("p&w"),
                               FixedBuffer("+100"), FixedBuffer("017111,017222"),
                               FixedBuffer("Hi there & bye"))),
            "sms.example/WS/CMPWebService.asmx/SendTextMultiMessage?Username=svc&Password=p%26w"
            "&From=%2B100&To=017111%2C017222&Message=Hi%20there%20%26%20bye");
  EXPECT_TRUE(IsSmsAccepted(FixedBuffer("<r><ErrorCode>0</ErrorCode></r>")));
  // Code 10 also contains a 0, so the check has to match the whole number between the tags, not
  // just a digit.
  EXPECT_FALSE(IsSmsAccepted(FixedBuffer("<r><ErrorCode>10</ErrorCode></r>")));
}

TEST(Sms, RequestThatWouldBeCutIsRefusedNamingTheLongestText) {
  const FixedBuffer host("sms.example:8080");
  const auto problem = [&](const std::string& recipients, const std::string& text) {
    return Text(SmsRequestProblem(host, FixedBuffer("svc"), FixedBuffer("pw"), FixedBuffer("100"),
                                  FixedBuffer(recipients.c_str()), FixedBuffer(text.c_str())));
  };
  const int room =
      kSmsRequestLimit - SmsRequestUrl(host, FixedBuffer("svc"), FixedBuffer("pw"),
                                       FixedBuffer("100"), FixedBuffer("017111"), FixedBuffer())
                             .Length();
  ASSERT_GT(room, 100);
  const std::string tooLong =
      "SMS not sent: the text is too long. It may be " + std::to_string(room) +
      " characters long, where a character other than a letter, a digit or - . _ ~ counts three";
  struct Case {
    std::string recipients;
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"017111", std::string(static_cast<size_t>(room), 'x'), ""},
      {"017111", std::string(static_cast<size_t>(room) + 1, 'x'), tooLong},
      {"017111", std::string(static_cast<size_t>(room) - 3, 'x') + " ", ""},
      {"017111", std::string(static_cast<size_t>(room) - 2, 'x') + " ", tooLong},
      {"017111", std::string(20000, 'x'), tooLong},
      {std::string(300, '1'), "hi",
       "SMS not sent: too many recipients for one message; send to fewer at a time"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(problem(c.recipients, c.text), c.problem) << c.text.size();
  }
  EXPECT_EQ(Text(SmsRequestProblem(FixedBuffer(), FixedBuffer("svc"), FixedBuffer("pw"),
                                   FixedBuffer("100"), FixedBuffer("1"), FixedBuffer("hi"))),
            "SMS not sent: no SMS service is set up");
  // A CR LF in the host would end the request line and add a header line of its own.
  for (const char* bad : {"sms.lab\r\nX-Injected: 1", "sms.lab\t", "sms\x7F.lab"}) {
    EXPECT_EQ(Text(SmsRequestProblem(FixedBuffer(bad), FixedBuffer("svc"), FixedBuffer("pw"),
                                     FixedBuffer("100"), FixedBuffer("1"), FixedBuffer("hi"))),
              "SMS not sent: the SMS service's address (setting [sms] Host) holds a control "
              "character")
        << bad;
  }
}

TEST(Sms, ReplyVerdicts) {
  struct Case {
    const char* reply;
    bool ended;
    SmsReplyVerdict verdict;
    const char* failure;
  };
  const Case cases[] = {
      {"", false, SmsReplyVerdict::kUndecided, ""},
      {"HTTP/1.0 200 OK\r\n\r\n<r><ErrorCode>0</ErrorCode></r>", false, SmsReplyVerdict::kAccepted,
       ""},
      {"HTTP/1.0 200 OK\r\n\r\n<r><ErrorCode>1</ErrorCode></r>", false, SmsReplyVerdict::kRefused,
       "SMS not sent: the SMS service answered with error code 1"},
      {"<ErrorCode>10</ErrorCode>", false, SmsReplyVerdict::kRefused,
       "SMS not sent: the SMS service answered with error code 10"},
      {"HTTP/1.0 200 OK\r\n\r\n<r><ErrorCode>1", false, SmsReplyVerdict::kUndecided, ""},
      {"HTTP/1.0 404 Not Found\r\n\r\nnot found", false, SmsReplyVerdict::kUndecided, ""},
      // No closing tag after the code: the next tag, or the end of the reply, ends it.
      {"<r><ErrorCode>2<Description>No recipient", false, SmsReplyVerdict::kRefused,
       "SMS not sent: the SMS service answered with error code 2"},
      {"HTTP/1.0 200 OK\r\n\r\n<ErrorCode>12", true, SmsReplyVerdict::kRefused,
       "SMS not sent: the SMS service answered with error code 12"},
      {"<ErrorCode>", true, SmsReplyVerdict::kUndecided, ""},
      // Only the success marker itself says the message went out.
      {"<ErrorCode>0<Description>ok", true, SmsReplyVerdict::kUndecided, ""},
      {"HTTP/1.1 200 OK\r\n\r\n<a><ErrorCode>0</ErrorCode>", false, SmsReplyVerdict::kAccepted, ""},
  };
  for (const Case& c : cases) {
    FixedBuffer failure;
    EXPECT_EQ(ReadSmsReply(FixedBuffer(c.reply), c.ended, failure), c.verdict) << c.reply;
    EXPECT_EQ(Text(failure), c.failure) << c.reply;
  }
  EXPECT_EQ(Text(SmsNoAnswerText(FixedBuffer())), "SMS not sent: no answer from the SMS service");
  EXPECT_EQ(Text(SmsNoAnswerText(FixedBuffer("HTTP/1.0 404 Not Found\r\n\r\n"))),
            "SMS not sent: the SMS service's answer did not say it was sent");
}

}  // namespace
