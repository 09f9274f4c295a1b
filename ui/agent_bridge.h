// AgentBridge: the agent's callbacks carried to the window's thread as queued Qt signals.
//
//   agent (poller or window thread, under its lock) ──▶ AgentBridge ──▶ queued signal ──▶ window
//
// The agent's callbacks arrive here and return at once. A run of StatusChanged that the window
// has not caught up with yet gives one statusChanged, since one refresh reads every line; the
// window calls StatusTaken as it starts that refresh. CallFinished first hands the call's
// length to the front-end core, which makes the call's record while the agent still holds the
// call, then signals callFinished. The other callbacks are DialerAgentEvents' empty ones.
//
// Threads: the callbacks on any thread; the signals are delivered on the bridge's thread.
// Ownership: borrows the core, which must outlive it.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>

#include "agent/dialer_agent_events.h"
#include "session/front_end_core.h"

class AgentBridge final : public QObject, public DialerAgentEvents {
  Q_OBJECT

 public:
  explicit AgentBridge(FrontEndCore& core, QObject* parent = nullptr);

  void StatusChanged() override;
  void IncomingCall() override;
  void CallFinished(int32_t seconds) override;
  void ShowMessage(FixedBuffer caption, FixedBuffer text, int32_t, int32_t) override;
  // A text for the user from the poller, the audio side or the core. Any thread.
  void ShowText(const std::string& text);
  // The window starts the refresh that the last statusChanged asked for.
  void StatusTaken() { refreshPending_ = false; }
  // Whether the agent exists yet: the agent raises StatusChanged inside its own construction.
  void SetAgentReady() { agentReady_ = true; }

 signals:
  void statusChanged();
  void incomingCall();
  void callFinished();
  void message(const QString& text);

 private:
  FrontEndCore& core_;
  std::atomic<bool> refreshPending_{false};
  std::atomic<bool> agentReady_{false};
};
