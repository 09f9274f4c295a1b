// Portal document: the settings the lab's provisioning portal hands out, as pure functions.
//
// The document is a run of '<NAME>value' tags, STATUS first; the reply body is that document
// scrambled with the portal key. Closing tags may follow the values or not (PortalTags): after
// every value (each tag then on a line of its own), after text values only, as portals write
// it, or after none. The settings are the lab's defaults (relays on
// 127.0.0.1-3 with the lab's ports, its balance URL, …) overridden and extended by the
// configuration's [portal] section, with {portal}, {web}, {tcp}, {udp} and {test} in a value
// replaced by the chosen ports.
//
// Threads: every function is pure and may be called from any thread.
#pragma once

#include <string>
#include <vector>

#include "foundation/fixed_buffer.h"
#include "lab/lab_config.h"

struct PortalSetting {
  std::string name;
  std::string value;
};

// relayKey is the VPN_SEC used when the configuration sets none.
std::vector<PortalSetting> ResolvePortalSettings(const LabConfig& config, const LabPorts& ports,
                                                 const std::string& relayKey);
// The value of the first setting of that name; empty when there is none.
std::string SettingValue(const std::vector<PortalSetting>& settings, const std::string& name);
// Gives the setting of that name the value (appended when there is none; "(absent)" leaves it
// out); false, with the settings unchanged, for a name other than capitals, digits and '_' or a
// value holding '<'.
bool SetPortalSetting(std::vector<PortalSetting>& settings, const std::string& name,
                      const std::string& value);

enum class PortalTags { kAll, kText, kNone };

// Whether the portal writes the value of this key as text (a closing tag may follow it in
// PortalTags::kText) rather than as one or more numbers. Keys the dialer does not know count
// as text.
bool IsTextSetting(const std::string& name);

FixedBuffer BuildPortalDocument(const std::string& status,
                                const std::vector<PortalSetting>& settings, PortalTags tags);
// The reply body: the document scrambled with key.
FixedBuffer BuildPortalBody(const std::string& status, const std::vector<PortalSetting>& settings,
                            const std::string& key, PortalTags tags);

// How the portal writes its replies: the closing tags of the document, the HTTP version of
// the status line, the letter case of the header names, a Content-Length header or none, a
// body padded to padBytes after the document (an unknown tag and filler), and how the bytes
// leave: in pieces some time apart, only the first cutBytes bytes of the body, the connection
// held open after the reply (as a server that keeps connections alive does, and says so in
// its Connection header), ended by a reset in place of the ordinary close.
// The lab's default is the barest form a portal may send: closing tags after text values only,
// HTTP/1.0, no Content-Length, all at once, then the ordinary close.
struct PortalDialect {
  enum class HeaderCase { kMixed, kLower, kUpper };
  PortalTags tags = PortalTags::kText;
  bool contentLength = false;
  bool http11 = false;
  HeaderCase headerCase = HeaderCase::kMixed;
  int pieceBytes = 0;  // 0: the whole reply in one write
  int pieceGapMs = 0;
  int cutBytes = -1;  // -1: the whole body
  int padBytes = 0;   // 0: no padding
  bool hold = false;
  bool reset = false;
};

// The status line and headers of a reply, up to and including the empty line. contentLength
// is the whole body's length, also when the dialect cuts the body short.
std::string PortalReplyHead(const PortalDialect& dialect, int status, size_t contentLength);
// The document followed by "<PAD>" and filler up to bytes in all; as it was when it is that
// long already.
FixedBuffer PadPortalDocument(const FixedBuffer& document, int bytes);
// "tags=text length=off http=1.0 case=mixed pieces=off hold=off cut=off pad=off end=close"
std::string DescribeDialect(const PortalDialect& dialect);
// Applies the words of a "portal ..." command after the verb (e.g. {"tags", "none"}); false,
// with the dialect unchanged, when they are not one of the command's forms.
bool ChangeDialect(PortalDialect& dialect, const std::vector<std::string>& words);
inline constexpr char kDialectUsage[] =
    "portal [tags all|text|none | length on|off | http 1.0|1.1 | case mixed|lower|upper |\n"
    "        pieces BYTES [MS]|off | cut BYTES|off | pad BYTES|off | hold on|off |\n"
    "        end close|reset | default | requests | set NAME [VALUE]]";
