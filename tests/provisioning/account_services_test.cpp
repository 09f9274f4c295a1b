#include "account_services.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(Text(PercentEncode(FixedBuffer("Hi there & bye"))), "Hi%20there%20%26%20bye");
  EXPECT_EQ(Text(PercentEncode(FixedBuffer("017111,017222"))), "017111%2C017222");
  EXPECT_EQ(Text(PercentEncode(FixedBuffer("a-b.c_d~e"))), "a-b.c_d~e");
  EXPECT_EQ(Text(PercentEncode(FixedBuffer("\xc3\xa9/?=+%"))), "%C3%A9%2F%3F%3D%2B%25");
}

TEST(BalanceUrl, ReplaceIsFilledOnceWithTheEncodedUser) {
  FixedBuffer url("http://h/b?u=REPLACE");
  CompleteBalanceUrl(url, FixedBuffer("ann"));
  EXPECT_EQ(Text(url), "http://h/b?u=ann");
  CompleteBalanceUrl(url, FixedBuffer("bob"));
  EXPECT_EQ(Text(url), "http://h/b?u=ann");

  FixedBuffer encoded("h/?u=REPLACE");
  CompleteBalanceUrl(encoded, FixedBuffer("a b&c"));
  EXPECT_EQ(Text(encoded), "h/?u=a%20b%26c");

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

TEST(CutBalance, NeverExceedsTheAdmissionLimit) {
  const std::string body(20000, '9');
  const FixedBuffer line =
      CutBalance(FixedBuffer(body.c_str()), FixedBuffer(), FixedBuffer(), FixedBuffer("Balance"));
  EXPECT_EQ(line.Length(), FixedBuffer::MaxLength());
}

TEST(Sms, RequestUrlAndSuccessMarker) {
  EXPECT_EQ(Text(SmsRequestUrl(FixedBuffer("sms.example"), FixedBuffer("svc"), FixedBuffer("p&w"),
                               FixedBuffer("+100"), FixedBuffer("017111,017222"),
                               FixedBuffer("Hi there & bye"))),
            "sms.example/WS/CMPWebService.asmx/SendTextMultiMessage?Username=svc&Password=p%26w"
            "&From=%2B100&To=017111%2C017222&Message=Hi%20there%20%26%20bye");
  EXPECT_TRUE(IsSmsAccepted(FixedBuffer("<r><ErrorCode>0</ErrorCode></r>")));
  EXPECT_FALSE(IsSmsAccepted(FixedBuffer("<r><ErrorCode>10</ErrorCode></r>")));
}

}  // namespace
