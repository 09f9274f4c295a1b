#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "net/network_error.h"
#include "net/socket_set.h"
#include "net/system_resolver.h"

namespace {

TEST(NetworkError, ErrnoValuesReadAsTheDialersTexts) {
  struct Case {
    int errnoValue;
    const char* text;
  };
  // Several values share a text: EBADF and ENOTSOCK both read as WSAENOTSOCK, and on Linux EAGAIN
  // equals EWOULDBLOCK. Values without a counterpart, 0 included, read as Unknown.
  const Case cases[] = {
      {EINTR, "Network Error: WSAEINTR"},
      {EBADF, "Network Error: WSAENOTSOCK"},
      {ENOTSOCK, "Network Error: WSAENOTSOCK"},
      {EINVAL, "Network Error: WSAEINVAL"},
      {EFAULT, "Network Error: WSAEFAULT"},
      {ENETDOWN, "Network Error: WSAENETDOWN"},
      {ENOTCONN, "Network Error: WSAENOTCONN"},
      {EINPROGRESS, "Network Error: WSAEINPROGRESS"},
      {ENETRESET, "Network Error: WSAENETRESET"},
      {EOPNOTSUPP, "Network Error: WSAEOPNOTSUPP"},
      {ESHUTDOWN, "Network Error: WSAESHUTDOWN"},
      {EWOULDBLOCK, "Network Error: WSAEWOULDBLOCK"},
      {EAGAIN, "Network Error: WSAEWOULDBLOCK"},
      {EMSGSIZE, "Network Error: WSAEMSGSIZE"},
      {ECONNABORTED, "Network Error: WSAECONNABORTED"},
      {ETIMEDOUT, "Network Error: WSAETIMEDOUT"},
      {ECONNRESET, "Network Error: WSAECONNRESET"},
      {ENOMEM, "Network Error: Unknown"},
      {0, "Network Error: Unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetworkErrorText(NetworkErrorCode(c.errnoValue)), c.text) << c.errnoValue;
  }
}

// These codes are passed straight to NetworkErrorText, without NetworkErrorCode, as no errno leads
// to them.
TEST(NetworkError, CodesWithoutAnErrnoKeepTheirTexts) {
  EXPECT_EQ(NetworkErrorText(10093), "Network Error: WSANOTINITIALISED");
  EXPECT_EQ(NetworkErrorText(10055), "Network Error: Unknown");
}

TEST(SocketSet, KeepsInsertionOrderThroughRemoval) {
  SocketSet set;
  for (int socket : {7, 3, 9, 5}) ASSERT_TRUE(set.Add(socket));
  // Adding a member again succeeds without a second entry, and removing the absent 42 changes
  // nothing: four sockets less 9 leave three.
  EXPECT_TRUE(set.Add(3));
  set.Remove(9);
  set.Remove(42);
  ASSERT_EQ(set.Size(), 3);
  EXPECT_EQ(set[0], 7);
  EXPECT_EQ(set[1], 3);
  EXPECT_EQ(set[2], 5);
  EXPECT_TRUE(set.Contains(3));
  EXPECT_FALSE(set.Contains(9));
}

TEST(SocketSet, RefusesThe65thSocketAndNegativeDescriptors) {
  SocketSet set;
  EXPECT_FALSE(set.Add(-1));
  EXPECT_TRUE(set.Add(4096));
  // 4096 already holds one place, so the loop adds 0 up to kCapacity - 2. On the full set a new
  // socket is refused, while 0 still succeeds because it is a member.
  for (int socket = 0; set.Size() < SocketSet::kCapacity; ++socket) ASSERT_TRUE(set.Add(socket));
  EXPECT_FALSE(set.Add(100));
  EXPECT_TRUE(set.Add(0));
  EXPECT_EQ(set.Size(), SocketSet::kCapacity);
}

TEST(SystemResolver, ResolvesLocalhostToLoopback) {
  // The result is in host byte order, with 127 in the top byte.
  EXPECT_EQ(SystemResolver().ResolveIpv4("localhost"), 0x7F000001u);
  EXPECT_EQ(SystemResolver().ResolveIpv4("127.0.0.1"), 0x7F000001u);
}

}  // namespace
