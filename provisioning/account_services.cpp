#include "provisioning/account_services.h"

FixedBuffer PercentEncode(const FixedBuffer& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  FixedBuffer out;
  for (int i = 0; i < value.Length(); ++i) {
    const int b = value.At(i);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                       b == '-' || b == '.' || b == '_' || b == '~';
    if (plain) {
      out.AppendByteDoubling(static_cast<uint8_t>(b));
    } else {
      // The high four bits give the first digit and the low four the second: a space, 0x20,
      // becomes "%20". Multi-byte characters are encoded byte by byte.
      out.AppendByteDoubling('%');
      out.AppendByteDoubling(static_cast<uint8_t>(kHex[b >> 4]));
      out.AppendByteDoubling(static_cast<uint8_t>(kHex[b & 0xF]));
    }
  }
  return out;
}

void CompleteBalanceUrl(FixedBuffer& balanceUrl, const FixedBuffer& userName) {
  const int at = balanceUrl.Find("REPLACE");
  // 7 is the length of "REPLACE"; an address without the marker stays as it is.
  if (at > 0) balanceUrl.Replace(at, 7, PercentEncode(userName));
}

FixedBuffer CutBalance(const FixedBuffer& chunk, const FixedBuffer& prefix,
                       const FixedBuffer& suffix, const FixedBuffer& label) {
  int start = -1;
  int end = -1;
  if (!prefix.IsEmpty()) {
    const int at = chunk.Find(prefix);
    if (at >= 0) start = at + prefix.Length();
  }
  if (!suffix.IsEmpty()) end = chunk.Find(suffix);
  // Without a prefix match the text starts after the header's empty line, or at 0 when the chunk
  // has none.
  if (start < 0) {
    const int body = chunk.Find("\r\n\r\n");
    start = body >= 0 ? body + 4 : 0;
  }
  if (end < 0) end = chunk.Length();

  FixedBuffer balance;
  // With the prefix "Bal=" and the suffix ";", the chunk "Bal=12.50;" gives start 4 and end 9, so
  // five bytes follow the label. When end is not past start, the result stays empty, without even
  // the label.
  if (end > start) {
    balance = label;
    balance.Append(" : ");
    const int room = FixedBuffer::MaxLength() - balance.Length();
    const int count = end - start;
    balance.Append(chunk.Ptr() + start, count < room ? count : room);
  }
  return balance;
}

FixedBuffer SmsRequestUrl(const FixedBuffer& host, const FixedBuffer& user,
                          const FixedBuffer& password, const FixedBuffer& sender,
                          const FixedBuffer& recipients, const FixedBuffer& text) {
  FixedBuffer url(host);
  url.Append("/WS/CMPWebService.asmx/SendTextMultiMessage?Username=");
  url.Append(PercentEncode(user));
  url.Append("&Password=");
  url.Append(PercentEncode(password));
  url.Append("&From=");
  url.Append(PercentEncode(sender));
  url.Append("&To=");
  url.Append(PercentEncode(recipients));
  url.Append("&Message=");
  url.Append(PercentEncode(text));
  return url;
}

bool IsSmsAccepted(const FixedBuffer& chunk) {
  return chunk.Find("<ErrorCode>0</ErrorCode>") >= 0;
}

namespace {

constexpr char kErrorCodeOpen[] = "<ErrorCode>";

}  // namespace

FixedBuffer SmsRequestProblem(const FixedBuffer& host, const FixedBuffer& user,
                              const FixedBuffer& password, const FixedBuffer& sender,
                              const FixedBuffer& recipients, const FixedBuffer& text) {
  FixedBuffer problem;
  if (host.IsEmpty()) {
    problem.Append("SMS not sent: no SMS service is set up");
    return problem;
  }
  if (HasControlCharacter(host)) {
    problem.Append(
        "SMS not sent: the SMS service's address (setting [sms] Host) holds a control character");
    return problem;
  }
  const int length = SmsRequestUrl(host, user, password, sender, recipients, text).Length();
  if (length <= kSmsRequestLimit) return problem;
  const int room = kSmsRequestLimit - (length - PercentEncode(text).Length());
  if (room <= 0) {
    problem.Append("SMS not sent: too many recipients for one message; send to fewer at a time");
  } else {
    problem.AppendFormat(
        "SMS not sent: the text is too long. It may be %d characters long, where a character "
        "other than a letter, a digit or - . _ ~ counts three",
        room);
  }
  return problem;
}

SmsReplyVerdict ReadSmsReply(const FixedBuffer& reply, bool replyEnded, FixedBuffer& failureText) {
  if (IsSmsAccepted(reply)) return SmsReplyVerdict::kAccepted;
  const int open = reply.Find(kErrorCodeOpen);
  if (open < 0) return SmsReplyVerdict::kUndecided;
  const int start = open + static_cast<int>(sizeof kErrorCodeOpen) - 1;
  // The code runs up to the next tag, closing or not, or to the end of a reply that ended.
  int length = reply.MidFrom(start).Find("<");
  if (length < 0) {
    if (!replyEnded) return SmsReplyVerdict::kUndecided;
    length = reply.Length() - start;
  }
  const FixedBuffer code = reply.Mid(start, length);
  // Only the service's success marker itself says the message was sent.
  if (code.IsEmpty() || code.View() == "0") return SmsReplyVerdict::kUndecided;
  failureText.Zero();
  failureText.Append("SMS not sent: the SMS service answered with error code ");
  constexpr int kLongestCodeShown = 32;
  failureText.Append(code.Mid(0, kLongestCodeShown));
  return SmsReplyVerdict::kRefused;
}

FixedBuffer SmsNoAnswerText(const FixedBuffer& replySoFar) {
  return FixedBuffer(replySoFar.IsEmpty()
                         ? "SMS not sent: no answer from the SMS service"
                         : "SMS not sent: the SMS service's answer did not say it was sent");
}
