/*
 * Passes agent callbacks on as Qt signals, with atomic flags holding back status changes.
 */
#include "ui/agent_bridge.h"

AgentBridge::AgentBridge(FrontEndCore& core, QObject* parent) : QObject(parent), core_(core) {}

void AgentBridge::StatusChanged() {
  if (!agentReady_) return;
  // exchange sets the flag and returns its old value in one step, so of several racing threads one
  // emits.
  if (refreshPending_.exchange(true)) return;
  emit statusChanged();
}

void AgentBridge::IncomingCall() {
  emit incomingCall();
}

void AgentBridge::CallFinished(int32_t seconds) {
  core_.CallFinished(seconds);
  emit callFinished();
}

void AgentBridge::ShowMessage(FixedBuffer, FixedBuffer text, int32_t, int32_t) {
  ShowText(std::string(text.View()));
}

void AgentBridge::ShowText(const std::string& text) {
  emit message(QString::fromStdString(text));
}
