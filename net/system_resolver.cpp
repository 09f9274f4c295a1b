#include "net/system_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

uint32_t SystemResolver::ResolveIpv4(const std::string& host) const {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return 0;
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const uint32_t value = ntohl(address->sin_addr.s_addr);
  freeaddrinfo(found);
  return value;
}
