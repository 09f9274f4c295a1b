/*
 * Builds the portal's answer: the settings, the tagged document that carries them, its scrambled
 * form and the HTTP reply head. ResolvePortalSettings lays the configuration over built-in
 * defaults and fills in the ports; SetPortalSetting can then edit that list before BuildPortalBody
 * turns it into bytes. A PortalDialect describes how the reply is formed and delivered;
 * ChangeDialect edits it from command words and DescribeDialect prints it. No state is kept
 * between calls, so the caller holds both the list and the dialect.
 */
#include "lab/portal_document.h"

#include <algorithm>
#include <charconv>

#include "provisioning/relay_wrapping.h"

namespace {

// Marks a setting to be left out altogether, unlike an empty value, which still gets its tag.
constexpr char kAbsent[] = "(absent)";

// Replaces each placeholder wherever it occurs: with udp 5000 and test 5001, "{udp}:{test}"
// becomes "5000:5001". The search resumes at the inserted number, which holds no brace, so the
// loop ends.
std::string FillPorts(std::string value, const LabPorts& ports) {
  const std::pair<const char*, int> names[] = {{"{portal}", ports.portal},
                                               {"{web}", ports.web},
                                               {"{tcp}", ports.tcp},
                                               {"{udp}", ports.udp},
                                               {"{test}", ports.test}};
  for (const auto& [name, port] : names) {
    const std::string placeholder(name);
    for (size_t at = value.find(placeholder); at != std::string::npos;
         at = value.find(placeholder, at)) {
      value.replace(at, placeholder.size(), std::to_string(port));
    }
  }
  return value;
}

}  // namespace

std::vector<PortalSetting> ResolvePortalSettings(const LabConfig& config, const LabPorts& ports,
                                                 const std::string& relayKey) {
  std::vector<PortalSetting> settings = {
      {"TRYTCP", "0"},
      {"TCPPORT", "{tcp}"},
      {"UDPPORT", "{udp}:{test}"},
      {"VPN_PRE", "6"},
      {"VPN_SEC", relayKey},
      {"VPN1", "127.0.0.1"},
      {"VPN2", "127.0.0.2"},
      {"VPN3", "127.0.0.3"},
      {"VPNTIMEOUT", "2:1:1"},
      {"SIP", "lab"},
      {"IVR", config.numbers.announcement},
      {"RTPBUNDLE", "200"},
      {"RTPPADDING", "0"},
      {"PINGTIME", "30"},
      {"BALANCEPRE", "Balance="},
      {"BALANCEPOST", "&"},
      {"BALANCEURL", "http://127.0.0.1:{web}/balance.php?user=REPLACE"},
      {"PINTYPE", "0"},
      {"DIALERNAME", "Corvane Lab"},
      {"FOOTER", "Corvane lab operator"},
      {"TEMPSTATUSTIMEOUT", "0"},
  };
  // A configured value takes the default's place in the list, and so in the document; a new name
  // goes to the end. The search includes names added by this loop, so a name given twice would
  // keep its last value.
  for (const auto& [name, value] : config.portalSettings) {
    bool replaced = false;
    for (auto& s : settings) {
      if (s.name == name) {
        s.value = value;
        replaced = true;
        break;
      }
    }
    if (!replaced) settings.push_back({name, value});
  }
  std::vector<PortalSetting> resolved;
  for (const auto& s : settings) {
    // Absent settings are dropped only after the merge, which lets the configuration remove a
    // default.
    if (s.value != kAbsent) resolved.push_back({s.name, FillPorts(s.value, ports)});
  }
  return resolved;
}

// A missing setting and an empty one both give an empty string, so the caller cannot tell them
// apart here.
std::string SettingValue(const std::vector<PortalSetting>& settings, const std::string& name) {
  for (const auto& s : settings) {
    if (s.name == name) return s.value;
  }
  return {};
}

bool SetPortalSetting(std::vector<PortalSetting>& settings, const std::string& name,
                      const std::string& value) {
  // A '<' in the value would read as the start of another tag. All checks come before the first
  // change, so a refusal leaves the list as it was.
  if (name.empty() || value.find('<') != std::string::npos) return false;
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  // Removing a name that is not in the list also succeeds.
  if (value == kAbsent) {
    std::erase_if(settings, [&](const PortalSetting& s) { return s.name == name; });
    return true;
  }
  const auto named = std::find_if(settings.begin(), settings.end(),
                                  [&](const PortalSetting& s) { return s.name == name; });
  if (named == settings.end()) {
    // Stored as given: placeholders such as {tcp} are filled in by ResolvePortalSettings only, not
    // here.
    settings.push_back({name, value});
  } else {
    named->value = value;
  }
  return true;
}

// A name not listed as a number counts as text, including one the configuration adds. The answer
// matters for PortalTags::kText, where only text settings get a closing tag.
bool IsTextSetting(const std::string& name) {
  static const char* const kNumbers[] = {
      "TRYTCP",         "TCPPORT",   "UDPPORT",          "VPN_PRE",  "VPNTIMEOUT",
      "NETWORKTIMEOUT", "RTPBUNDLE", "RTPPADDING",       "PINGTIME", "ADDCALLTIME",
      "USERPHONE",      "PINTYPE",   "TEMPSTATUSTIMEOUT"};
  for (const char* number : kNumbers) {
    if (name == number) return false;
  }
  return true;
}

FixedBuffer BuildPortalDocument(const std::string& status,
                                const std::vector<PortalSetting>& settings, PortalTags tags) {
  FixedBuffer doc;
  // With kAll a setting reads "<SIP>lab</SIP>" and a line break. With kText the line break goes,
  // and numbers lose their closing tag too, as in "<PINTYPE>0". Otherwise no tag is closed, and a
  // value runs up to the next '<'.
  const auto tag = [&](const std::string& name, const std::string& value) {
    doc.AppendFormat("<%s>%s", name.c_str(), value.c_str());
    if (tags == PortalTags::kAll) {
      doc.AppendFormat("</%s>\r\n", name.c_str());
    } else if (tags == PortalTags::kText && IsTextSetting(name)) {
      doc.AppendFormat("</%s>", name.c_str());
    }
  };
  tag("STATUS", status);
  for (const auto& s : settings) tag(s.name, s.value);
  return doc;
}

FixedBuffer BuildPortalBody(const std::string& status, const std::vector<PortalSetting>& settings,
                            const std::string& key, PortalTags tags) {
  return XorScramble(BuildPortalDocument(status, settings, tags), FixedBuffer(key.c_str()));
}

namespace {

// Shifts ASCII letters only, so the hyphen in "Content-Type" stays; the mixed case returns the
// name as written.
std::string HeaderName(const PortalDialect& dialect, std::string name) {
  for (char& c : name) {
    if (dialect.headerCase == PortalDialect::HeaderCase::kLower && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (dialect.headerCase == PortalDialect::HeaderCase::kUpper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return name;
}

// The whole word must be a plain decimal number, since from_chars skips no spaces and takes no
// plus sign. The value is written before its range is checked, so a caller must discard it on
// false.
bool ParseCount(const std::string& word, int low, int high, int& value) {
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc() && result.ptr == word.data() + word.size() && value >= low &&
         value <= high;
}

const char* OnOff(bool on) {
  return on ? "on" : "off";
}

}  // namespace

std::string PortalReplyHead(const PortalDialect& dialect, int status, size_t contentLength) {
  std::string head = dialect.http11 ? "HTTP/1.1 " : "HTTP/1.0 ";
  head += status == 200 ? "200 OK\r\n" : std::to_string(status) + " Not Found\r\n";
  head += HeaderName(dialect, "Content-Type") + ": text/html\r\n";
  // Without this header, only the end of the connection can tell an HTTP client where the body
  // ends.
  if (dialect.contentLength) {
    head += HeaderName(dialect, "Content-Length") + ": " + std::to_string(contentLength) + "\r\n";
  }
  head += HeaderName(dialect, "Connection") + (dialect.hold ? ": keep-alive" : ": close");
  head += "\r\n\r\n";
  return head;
}

FixedBuffer PadPortalDocument(const FixedBuffer& document, int bytes) {
  constexpr char kPadTag[] = "<PAD>";
  FixedBuffer padded(document);
  if (padded.Length() >= bytes) return padded;
  padded.Append(kPadTag);
  // For a target of 100, a document of 60 bytes grows to 65 with the tag and gets 35 letters. One
  // of 98 ends at 103, because the tag is added whole; this test then keeps the count from going
  // negative.
  if (padded.Length() < bytes) {
    padded.Append(std::string(static_cast<size_t>(bytes - padded.Length()), 'p').c_str());
  }
  return padded;
}

std::string DescribeDialect(const PortalDialect& d) {
  // Indexed by the enum values, so both tables must follow the order in which the enumerators are
  // declared.
  static const char* const kTags[] = {"all", "text", "none"};
  static const char* const kCases[] = {"mixed", "lower", "upper"};
  std::string text = std::string("tags=") + kTags[static_cast<int>(d.tags)] +
                     " length=" + OnOff(d.contentLength) + " http=" + (d.http11 ? "1.1" : "1.0") +
                     " case=" + kCases[static_cast<int>(d.headerCase)] + " pieces=";
  text += d.pieceBytes > 0
              ? std::to_string(d.pieceBytes) + "b/" + std::to_string(d.pieceGapMs) + "ms"
              : "off";
  text += " hold=" + std::string(OnOff(d.hold)) +
          " cut=" + (d.cutBytes >= 0 ? std::to_string(d.cutBytes) : "off") +
          " pad=" + (d.padBytes > 0 ? std::to_string(d.padBytes) : "off") +
          " end=" + (d.reset ? "reset" : "close");
  return text;
}

bool ChangeDialect(PortalDialect& dialect, const std::vector<std::string>& words) {
  // All changes go to a copy, so a refused command leaves the dialect untouched even if a number
  // was already written.
  PortalDialect d = dialect;
  const size_t n = words.size();
  const std::string first = n > 0 ? words[0] : "";
  const std::string second = n > 1 ? words[1] : "";
  if (n == 1 && first == "default") {
    d = PortalDialect{};
  } else if (n == 2 && first == "tags" &&
             (second == "all" || second == "text" || second == "none")) {
    d.tags = second == "all"    ? PortalTags::kAll
             : second == "text" ? PortalTags::kText
                                : PortalTags::kNone;
  } else if (n == 2 && first == "length" && (second == "on" || second == "off")) {
    d.contentLength = second == "on";
  } else if (n == 2 && first == "http" && (second == "1.0" || second == "1.1")) {
    d.http11 = second == "1.1";
  } else if (n == 2 && first == "case" &&
             (second == "mixed" || second == "lower" || second == "upper")) {
    d.headerCase = second == "mixed"   ? PortalDialect::HeaderCase::kMixed
                   : second == "lower" ? PortalDialect::HeaderCase::kLower
                                       : PortalDialect::HeaderCase::kUpper;
  } else if (n == 2 && first == "pieces" && second == "off") {
    d.pieceBytes = 0;
    d.pieceGapMs = 0;
  } else if ((n == 2 || n == 3) && first == "pieces") {
    // The gap used when no third word is given: "pieces 100" means 100 bytes every 20 ms, while
    // "pieces 100 0" asks for no gap.
    d.pieceGapMs = 20;
    if (!ParseCount(second, 1, 65536, d.pieceBytes) ||
        (n == 3 && !ParseCount(words[2], 0, 60000, d.pieceGapMs))) {
      return false;
    }
  } else if (n == 2 && first == "cut") {
    // Set first, so that "off" needs no further work and a number overwrites it.
    d.cutBytes = -1;
    if (second != "off" && !ParseCount(second, 0, 1 << 20, d.cutBytes)) return false;
  } else if (n == 2 && first == "pad") {
    d.padBytes = 0;
    if (second != "off" && !ParseCount(second, 1, 1 << 24, d.padBytes)) return false;
  } else if (n == 2 && first == "hold" && (second == "on" || second == "off")) {
    d.hold = second == "on";
  } else if (n == 2 && first == "end" && (second == "close" || second == "reset")) {
    d.reset = second == "reset";
  } else {
    return false;
  }
  dialect = d;
  return true;
}
