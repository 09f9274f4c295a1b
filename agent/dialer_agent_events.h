// DialerAgentEvents: DialerAgentUserInterface with every operation doing nothing, so that a
// front end (or a test double) overrides only the callbacks it reacts to. The agent never raises
// the chat and buddy operations, and ChatAllowed answers false.
//
// Threads and ownership as DialerAgentUserInterface: the agent calls these under its lock, from
// the front end's thread and the poller's.
#pragma once

#include "agent/dialer_agent_ui.h"

class DialerAgentEvents : public DialerAgentUserInterface {
 public:
  void OnDialerAgentError(int32_t, int32_t, int32_t, int32_t) override {}
  void StatusChanged() override {}
  void IncomingCall() override {}
  void SettingsResult(int32_t, int32_t, int32_t, int32_t) override {}
  void CallFinished(int32_t) override {}
  void TransportReady() override {}
  bool ChatAllowed() override { return false; }
  void ShowMessage(FixedBuffer, FixedBuffer, int32_t, int32_t) override {}
  void AudioStatusText(std::string) override {}
  void ShowUserName(int32_t) override {}
  void ShowUserNote(const char*) override {}
  void ClearChatView(int32_t) override {}
  void ChatHistoryLine(ChatHistoryRecord) override {}
  void BuddyList(const BuddyRecord*, int32_t) override {}
  void ChatServer(const char*, int32_t) override {}
  void ChatLine(const char*) override {}
  void ChatSignOff() override {}
};
