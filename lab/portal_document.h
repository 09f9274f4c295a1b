// Portal document: the settings the lab's provisioning portal hands out, as pure functions.
//
// The document is a run of '<NAME>value</NAME>' tags, STATUS first; the reply body is that
// document scrambled with the portal key. The settings are the lab's defaults (relays on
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

FixedBuffer BuildPortalDocument(const std::string& status,
                                const std::vector<PortalSetting>& settings);
// The reply body: the document scrambled with key.
FixedBuffer BuildPortalBody(const std::string& status, const std::vector<PortalSetting>& settings,
                            const std::string& key);
