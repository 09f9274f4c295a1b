// WindowBackEnd: the part of the dialer the desktop front end drives.
//
// DesktopDialer makes the back end through a factory it is given, handing in the agent's
// callbacks (the AgentBridge that carries them to the window) and a sink for the poller's and
// the audio side's texts. SessionBackEnd is the real one: a DialerSession over the data
// folder's settings, with the ring tone played on the [audio] device; its AudioDevices are
// the sound card's (the sound server's, followed as they come and go, where one answers), for
// the audio dialog. Tests give the window a double.
//
// Threads: made, started and stopped on the window's thread; see DialerSession for the
// message sink. Ownership: DesktopDialer owns the back end; the back end borrows the callbacks.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "agent/dialer_agent_ui.h"
#include "dialogs/audio_dialog.h"
#include "session/dialer_operations.h"
#include "session/ring_tone.h"
#include "store/dialer_settings.h"

class WindowBackEnd {
 public:
  virtual ~WindowBackEnd() = default;
  // False when the socket poller cannot start.
  virtual bool Start() = 0;
  // Signs off and stops the poller and the audio engine.
  virtual void Stop() = 0;
  virtual DialerOperations& Operations() = 0;
  // The session's tick as the window's loop serves it (DialerSession::ServeTick, TickWakeFd).
  virtual int64_t ServeTick() = 0;
  virtual int TickWakeFd() const = 0;
  // How the session watch signs in again when the session has died: the window's SignIn.
  virtual void SetReconnect(std::function<void()> signIn) = 0;
  // The machine's network changed: a reason for the session watch to sign in again.
  virtual void NetworkChanged() = 0;
  virtual const DialerSettings& Settings() const = 0;
  virtual std::unique_ptr<RingTonePlayer> MakeRingTone() = 0;
  // The sound system as the audio dialog sees it, while the dialog is open.
  virtual std::unique_ptr<AudioDialogDevices> AudioDevices() = 0;
  // The [audio] Input, Output and Ring of chosen, from now on (Settings() shows them too).
  virtual void UseAudioDevices(const DialerSettings& chosen) = 0;
  // Whether the window follows the machine's network through Qt's network information.
  virtual bool WatchesNetwork() const = 0;
};

using MessageSink = std::function<void(const std::string&)>;
using BackEndFactory = std::function<std::unique_ptr<WindowBackEnd>(
    DialerAgentUserInterface& ui, const MessageSink& showMessage)>;

// Real back ends over the settings of dataFolder; builtInRingTone is the WAV played when
// [audio] RingToneFile is unset or unreadable; watchNetwork false leaves the system's network
// backend unloaded (for tests: its GLib threads are outside what ThreadSanitizer can follow).
BackEndFactory SessionBackEndFactory(std::filesystem::path dataFolder, std::string builtInRingTone,
                                     bool watchNetwork = true);
