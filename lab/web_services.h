// Web services of the lab: the pure handling of the portal's settings request, the balance
// request and the SMS web service request (request target in, values and reply bodies out).
//
// Request targets arrive as the raw path and query ("/a/b?x=1&y=%20"); values are
// percent-decoded here ('+' stays '+': the dialer encodes every other byte as %XX).
//
// Threads: every function is pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// %XX becomes the byte 0xXX; a '%' without two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view text);
// The part of a target before '?'.
std::string_view TargetPath(std::string_view target);
// The decoded value of the first name=value pair of the query; nothing when it is absent.
std::optional<std::string> QueryValue(std::string_view target, std::string_view name);
// The target with the value of name replaced by "****", for logs.
std::string MaskQueryValue(std::string_view target, std::string_view name);

// The operator code of a settings request "/ssettings.php?oc=CODE&…"; nothing for another path.
std::optional<uint32_t> PortalRequestOperatorCode(std::string_view target);

// The decoded user name of a balance request, when the target matches pathTemplate (the path of
// BALANCEURL, "REPLACE" where the dialer puts the user name).
std::optional<std::string> MatchBalanceTarget(std::string_view pathTemplate,
                                              std::string_view target);
std::string BalanceReplyBody(const std::string& prefix, const std::string& amount,
                             const std::string& suffix);

inline constexpr char kSmsServicePath[] = "/WS/CMPWebService.asmx/SendTextMultiMessage";

struct SmsRequest {
  std::string user;
  std::string password;
  std::string from;
  std::string to;
  std::string message;
};

enum SmsErrorCode : int {
  kSmsAccepted = 0,
  kSmsBadLogin = 1,
  kSmsNoRecipient = 2,
  kSmsNoText = 3,
};

// The fields of an SMS request; nothing when the path is not the service's.
std::optional<SmsRequest> ParseSmsRequest(std::string_view target);
// kSmsAccepted or the reason the request is refused. An empty service password refuses all.
SmsErrorCode CheckSmsRequest(const SmsRequest& request, const std::string& serviceUser,
                             const std::string& servicePassword);
std::string SmsReplyBody(SmsErrorCode code);
// The comma-separated recipients, empty entries dropped.
std::vector<std::string> SplitRecipients(const std::string& to);
