// DialerAgentUserInterface: how the dialer agent tells a front end what happened.
//
// The agent calls these while it holds its lock, from the window's thread and from the
// poller's thread. An implementation must therefore return at once: note what happened and
// carry the work over to its own thread (it may call the agent's text getters from inside a
// call; the lock is recursive). It must never wait for a person or for another thread that
// could be waiting on the agent.
//
// Called: StatusChanged, IncomingCall (again on every tick while a call is offered),
// SettingsResult, CallFinished, TransportReady, ShowMessage. The others are never called by
// this agent and belong to the interface all the same.
//
// Ownership: the agent borrows the implementation; it never deletes it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/fixed_buffer.h"

struct ChatHistoryRecord {
  int32_t number = 0;
  char sender[100] = {};
  char recipient[100] = {};
  char text[100] = {};
};

struct BuddyRecord {
  char bytes[300] = {};
};

class DialerAgentUserInterface {
 public:
  virtual ~DialerAgentUserInterface() = default;
  virtual void OnDialerAgentError(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  virtual void StatusChanged() = 0;
  virtual void IncomingCall() = 0;
  // (1,0,0,0) accepted; (1,1,0,0) account incomplete; (0,0,0,0) refused or invalid;
  // (0,0,0,1) no usable reply after every retry.
  virtual void SettingsResult(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  virtual void CallFinished(int32_t seconds) = 0;
  virtual void TransportReady() = 0;
  virtual bool ChatAllowed() = 0;
  virtual void ShowMessage(FixedBuffer caption, FixedBuffer text, int32_t a, int32_t b) = 0;
  virtual void AudioStatusText(std::string text) = 0;
  virtual void ShowUserName(int32_t value) = 0;
  virtual void ShowUserNote(const char* note) = 0;
  virtual void ClearChatView(int32_t value) = 0;
  virtual void ChatHistoryLine(ChatHistoryRecord record) = 0;
  virtual void BuddyList(const BuddyRecord* buddies, int32_t count) = 0;
  virtual void ChatServer(const char* host, int32_t port) = 0;
  virtual void ChatLine(const char* line) = 0;
  virtual void ChatSignOff() = 0;
};
