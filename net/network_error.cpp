#include "net/network_error.h"

#include <cerrno>

namespace {

// Several errno values may share one code, as EBADF and ENOTSOCK do with 10038, so the mapping
// cannot be reversed.
struct ErrnoCode {
  int errnoValue;
  int code;
};

// Several errno names share a value on Linux (EAGAIN and EWOULDBLOCK), so this is a table
// rather than a switch.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},      {EBADF, 10038},      {ENOTSOCK, 10038},     {EINVAL, 10022},
    {EFAULT, 10014},     {ENETDOWN, 10050},   {ENOTCONN, 10057},     {EINPROGRESS, 10036},
    {ENETRESET, 10052},  {EOPNOTSUPP, 10045}, {ESHUTDOWN, 10058},    {EWOULDBLOCK, 10035},
    {EAGAIN, 10035},     {EMSGSIZE, 10040},   {ECONNABORTED, 10053}, {ETIMEDOUT, 10060},
    {ECONNRESET, 10054},
};

struct CodeText {
  int code;
  const char* text;
};

constexpr CodeText kCodeTexts[] = {
    {10093, "Network Error: WSANOTINITIALISED"}, {10050, "Network Error: WSAENETDOWN"},
    {10014, "Network Error: WSAEFAULT"},         {10057, "Network Error: WSAENOTCONN"},
    {10004, "Network Error: WSAEINTR"},          {10036, "Network Error: WSAEINPROGRESS"},
    {10052, "Network Error: WSAENETRESET"},      {10038, "Network Error: WSAENOTSOCK"},
    {10045, "Network Error: WSAEOPNOTSUPP"},     {10058, "Network Error: WSAESHUTDOWN"},
    {10035, "Network Error: WSAEWOULDBLOCK"},    {10040, "Network Error: WSAEMSGSIZE"},
    {10022, "Network Error: WSAEINVAL"},         {10053, "Network Error: WSAECONNABORTED"},
    {10060, "Network Error: WSAETIMEDOUT"},      {10054, "Network Error: WSAECONNRESET"},
};

}  // namespace

// The first matching row wins, so the second of two equal errno names is harmless while both carry
// the same code.
int NetworkErrorCode(int errnoValue) {
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.errnoValue == errnoValue) return entry.code;
  }
  return 0;
}

// The 0 that NetworkErrorCode gives for an unmapped errno has no row here, so it ends in the
// Unknown text.
std::string NetworkErrorText(int code) {
  for (const CodeText& entry : kCodeTexts) {
    if (entry.code == code) return entry.text;
  }
  return "Network Error: Unknown";
}
