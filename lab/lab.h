// Lab: the whole stand-in operator in one object: the provisioning portal, the three relays
// with the soft-switch behind them, the web port (balance server, SMS web service and the
// /admin control path) and the control commands shared by standard input and /admin.
//
// Threads: Start and Stop from the owner's thread. Execute, Messages and the request handlers
// may be called from any thread: one lock serialises the soft-switch, the SMS records and the
// portal's faults and dialect. The Lab owns its servers and the soft-switch; the clock and log are
// the caller's and must outlive it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "lab/http_server.h"
#include "lab/lab_config.h"
#include "lab/lab_log.h"
#include "lab/portal_document.h"
#include "lab/portal_server.h"
#include "lab/relay_servers.h"
#include "lab/soft_switch.h"
#include "lab/web_services.h"

struct SmsRecord {
  std::string from;
  std::string to;
  std::string message;
};

class Lab {
 public:
  Lab(LabConfig config, const MonotonicClock& clock, LabLog& log);
  ~Lab();
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  // Binds every port (0 picks free ones), loads the announcement and starts serving.
  bool Start(const LabPorts& requested, std::string& error);
  void Stop();

  LabPorts Ports() const { return ports_; }
  // "lab-ready portal=P web=P tcp=P udp=P test=P"
  std::string ReadyLine() const;
  // The settings the portal hands out (secrets included; for tests and the dialer's side).
  std::vector<PortalSetting> Settings() const;

  // Runs one control command; the answer's last line is "ok…" or "error: …".
  std::string Execute(const std::vector<std::string>& words);
  std::vector<SmsRecord> Messages() const;

  PortalAnswer OnPortalRequest(const std::string& target);
  HttpAnswer OnWebRequest(const std::string& target);

 private:
  HttpAnswer OnBalanceRequest(const std::string& user);
  HttpAnswer OnSmsRequest(const std::string& target, const SmsRequest& request);
  std::string ExecuteLocked(const std::vector<std::string>& words);
  std::string FaultCommand(const std::vector<std::string>& words);

  LabConfig config_;
  const MonotonicClock& clock_;
  LabLog& log_;
  LabPorts ports_;
  std::vector<PortalSetting> settings_;
  std::string balanceTemplate_;
  std::string balancePrefix_;
  std::string balanceSuffix_;

  mutable std::mutex lock_;
  std::unique_ptr<SoftSwitch> softSwitch_;
  std::vector<SmsRecord> messages_;
  std::optional<std::string> portalRefusal_;
  std::optional<std::string> portalStatus_;  // the STATUS value itself, in place of 1:… or 0:…
  std::optional<std::string> portalKeyOverride_;
  PortalDialect portalDialect_;
  // When each settings request came, in milliseconds since the start.
  std::vector<int64_t> portalRequestMs_;
  int64_t startMs_ = 0;

  RelayServers relays_;
  PortalServer portal_;
  HttpServer web_;
};

// Splits a command line at spaces and tabs.
std::vector<std::string> SplitCommandLine(const std::string& line);
// The words of an admin target "/admin/w1/w2…" (each percent-decoded); nothing for other paths.
std::optional<std::vector<std::string>> AdminCommandWords(const std::string& target);
