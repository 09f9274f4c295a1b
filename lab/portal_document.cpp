#include "lab/portal_document.h"

#include "provisioning/relay_wrapping.h"

namespace {

constexpr char kAbsent[] = "(absent)";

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
  };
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
    if (s.value != kAbsent) resolved.push_back({s.name, FillPorts(s.value, ports)});
  }
  return resolved;
}

std::string SettingValue(const std::vector<PortalSetting>& settings, const std::string& name) {
  for (const auto& s : settings) {
    if (s.name == name) return s.value;
  }
  return {};
}

FixedBuffer BuildPortalDocument(const std::string& status,
                                const std::vector<PortalSetting>& settings) {
  FixedBuffer doc;
  doc.AppendFormat("<STATUS>%s</STATUS>\r\n", status.c_str());
  for (const auto& s : settings) {
    doc.AppendFormat("<%s>%s</%s>\r\n", s.name.c_str(), s.value.c_str(), s.name.c_str());
  }
  return doc;
}

FixedBuffer BuildPortalBody(const std::string& status, const std::vector<PortalSetting>& settings,
                            const std::string& key) {
  return XorScramble(BuildPortalDocument(status, settings), FixedBuffer(key.c_str()));
}
