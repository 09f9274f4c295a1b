// DialerSession: the dialer's back end, wired once for every front end.
//
//   settings ─▶ relay values, audio device, portal and web-service hosts
//   SteadyClock, SystemResolver ─▶ WPoller (own thread) ◀──▶ DialerAgent ──▶ AudioEngineSymbian
//                                                               └──▶ front end's callbacks
//
// The constructor makes every part and links them: the agent posts into the poller and is
// its listener. Start starts the poller's thread, then the audio engine. Stop signs off (the
// unregistration image is queued), gives the poller a short, bounded moment to send it,
// stops the poller's thread and then the audio engine; the destructor stops what is still
// running. An unknown [audio] Device setting is reported through the message sink and
// means no audio device.
//
// Threads: construct, Start and Stop on the front end's thread. The message sink receives
// texts for the user from the poller's and the audio threads; it must not block.
// Ownership: owns the clock, resolver, relay values, poller, audio engine and agent; borrows
// the front end's callbacks, which must outlive the session.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "audio_engine.h"
#include "clock.h"
#include "dialer_agent.h"
#include "dialer_settings.h"
#include "system_resolver.h"
#include "wpoller.h"

// The settings a front end starts with: settings.ini of the data folder, the audio device
// overridden when the front end was given one.
struct SessionSettings {
  DialerSettings settings;
  std::string message;  // a problem reading the file, for the front end to show; else empty
};
SessionSettings LoadSessionSettings(const std::filesystem::path& dataFolder,
                                    const std::string& audioOverride);

class DialerSession {
 public:
  using MessageSink = std::function<void(const std::string&)>;

  DialerSession(const DialerSettings& settings, DialerAgentUserInterface& ui,
                MessageSink showMessage);
  ~DialerSession();
  DialerSession(const DialerSession&) = delete;
  DialerSession& operator=(const DialerSession&) = delete;

  // False when the poller cannot start; nothing runs then.
  bool Start();
  void Stop();

  DialerAgent& Agent() { return agent_; }
  const DialerSettings& Settings() const { return settings_; }

 private:
  const DialerSettings settings_;
  SteadyClock clock_;
  SystemResolver resolver_;
  RelayValues relay_;
  AudioEngineSymbian audio_;
  WPoller poller_;
  DialerAgent agent_;
  bool running_ = false;
};
