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
// means no audio device; on the sound card, [audio] Input and Output name the devices.
// UseAudioDevices takes new Device, Input, Output and Ring choices; on the sound card, or when
// the kind of audio changed, it opens the new devices at once (a call under way goes on, on them).
//
// The session owns the agent's tick, which the front end's loop serves: the loop waits on
// TickWakeFd and for the time ServeTick returned, and calls ServeTick again when either comes.
// While anything is under way (a sign-in, a call, a sign-in the watch is counting down to) the
// tick runs every kTickPeriodMs, and while a call carries voice once its bundle of outgoing
// voice is whole (the audio engine tells when); while the session rests
// it runs only when something falls due (the keep-alive, the channel test's deadline, the
// watch's look) or when the agent reports a change or a front end's command arrives, which
// wake it at once. Each tick is the agent's, then the session watch's; the watch signs in again
// through the front end's own sign-in, set with SetReconnect; [session] Reconnect turns it off.
//
// The session is where the speaker volume is kept (the audio engine plays at it): it starts at
// [audio] Volume; SetSpeakerVolume changes it at once, from any thread, and leaves settings.ini
// to the front end.
//
// Threads: construct, Start, Stop, ServeTick, NetworkChanged, SetReconnect and UseAudioDevices
// on the front end's thread; WakeTick from any thread. The message sink receives texts for the user
// from the poller's and the audio threads; it must not block. Ownership: owns the clock, resolver,
// relay values, poller, audio engine and agent; borrows the front end's callbacks, which must
// outlive the session.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/dialer_agent.h"
#include "audio/audio_engine.h"
#include "foundation/clock.h"
#include "net/system_resolver.h"
#include "net/wpoller.h"
#include "session/session_watch.h"
#include "store/dialer_settings.h"

// The settings a front end starts with: settings.ini of the data folder, the audio device
// overridden when the front end was given one.
struct SessionSettings {
  DialerSettings settings;
  std::string message;  // a problem reading the file, for the front end to show; else empty
  // One line for each part of the file that was not used (for standard error).
  std::vector<std::string> warnings;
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
  // Readable when the tick should be served sooner than ServeTick last said.
  int TickWakeFd() const { return wakeFd_; }
  // Runs the tick when it is due (the agent's, then the watch's); how long until it is due
  // next, in milliseconds, or -1 when only a wake-up can make it due.
  int64_t ServeTick();
  // Something changed that may bring the tick forward; any thread.
  void WakeTick();
  // How the session watch signs in again: the front end's sign-in with the stored account.
  void SetReconnect(std::function<void()> signIn) { reconnect_ = std::move(signIn); }
  // The machine's network changed: the watch signs in again by its rules (never in a call).
  bool NetworkChanged();
  // What the status line shows while the watch waits to sign in again; else empty.
  std::string ReconnectStatus() const { return watch_.StatusText(); }
  // The settings the session was made with; [audio] Volume is only where the volume starts.
  const DialerSettings& Settings() const { return settings_; }
  // The speaker volume, 0 to 100 per cent (brought into it), for the next block played.
  void SetSpeakerVolume(int percent) { audio_.SetSpeakerVolume(percent); }
  // The volume the speaker plays at now.
  int SpeakerVolume() { return audio_.SpeakerVolume(); }
  // Uses the [audio] Input, Output and Ring of chosen from now on.
  void UseAudioDevices(const DialerSettings& chosen);

 private:
  // The front end's callbacks, passed on; each change the agent reports wakes the tick.
  class TickWakingUi;

  DialerSettings settings_;
  const MessageSink showMessage_;
  SteadyClock clock_;
  SystemResolver resolver_;
  RelayValues relay_;
  AudioEngineSymbian audio_;
  WPoller poller_;
  std::unique_ptr<TickWakingUi> wakingUi_;
  DialerAgent agent_;
  BootClock watchClock_;
  std::function<void()> reconnect_;
  SessionWatch watch_;
  bool running_ = false;

  int wakeFd_ = -1;
  std::atomic<bool> wakePending_{false};
  // The thread inside ServeTick, if any: what the tick itself raises needs no wake-up.
  std::atomic<std::thread::id> servingThread_{};
  int64_t nextTickMs_ = 0;
  bool rested_ = true;  // the last serving found the session at rest
};
