// The operator's settings: the portal request and the reading of its reply.
//
// The reply is an HTTP response whose body, descrambled with the portal key, is a run of
// '<NAME>value' tags. ReadPortalSettings is pure: it turns the raw reply into a verdict and
// the values of every key, each with its default when absent; the agent applies them.
//
// Threads: any.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/fixed_buffer.h"

enum class PortalVerdict : int32_t { Unusable = -1, Refused = 0, Accepted = 1 };

struct PortalSettings {
  PortalVerdict verdict = PortalVerdict::Unusable;
  FixedBuffer customMessage;  // the operator's text when it refuses the account
  bool tryTcpFirst = false;
  int32_t tcpPort = 0;
  int32_t udpPort = 0;
  int32_t testPort = 0;
  int32_t prefixLength = 0;
  FixedBuffer relayKey;
  std::array<FixedBuffer, 3> relayHosts;
  int32_t sendsPerChannel = 2;
  FixedBuffer sipText;
  FixedBuffer sipUser;
  FixedBuffer sipPassword = FixedBuffer::Secret();
  FixedBuffer ivrNumber;
  int32_t bundleSize = 0;
  int32_t paddingModulus = 0;
  uint32_t keepAlivePeriod = 15;
  bool hasPingTime = false;  // the operator named its keep-alive period
  FixedBuffer balancePrefix;
  FixedBuffer balanceSuffix;
  FixedBuffer balanceUrl;
  bool useUserAsPhone = false;
  int32_t pinType = 0;
  FixedBuffer dialerName;
  FixedBuffer footerText;
};

inline constexpr char kDefaultPortalKey[] = "J27M";

// host + "/ssettings.php?oc=" + code + "&dialeros=0&model=Tessavin".
FixedBuffer PortalSettingsUrl(const FixedBuffer& portalHost, int32_t operatorCode);

PortalSettings ReadPortalSettings(const FixedBuffer& reply, const FixedBuffer& portalKey);

// Whether a settings reply arrived whole: its headers end with an empty line, and then its
// body is as long as its Content-Length header says (header names in any letter case), or,
// without one, the portal ended the connection with an ordinary close (closedInOrder; after a
// reset or a failed read the body may be cut anywhere). The document itself is not looked at:
// closing tags may follow values or not. firstBytes is the start of the reply, length the count
// of all its bytes so far (a caller keeps only the first part of a long one).
bool PortalReplyComplete(const FixedBuffer& firstBytes, int64_t length, bool closedInOrder);

// The text the tags are searched in: the header part as it came, then the body descrambled.
FixedBuffer DescrambledPortalReply(const FixedBuffer& reply, const FixedBuffer& portalKey);
