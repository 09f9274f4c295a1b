// SystemResolver: host-name lookup through the C library's getaddrinfo, IPv4 only.
//
// Handed to WPoller, whose web requests resolve their host with it. A lookup blocks the
// calling thread until the system's resolver answers.
//
// Threads: any; it holds no state.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/url.h"

class SystemResolver final : public HostResolver {
 public:
  uint32_t ResolveIpv4(const std::string& host) const override;
};
