// Agent callbacks recorded in order (the ones the agent raises), for tests of the agent.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "agent/dialer_agent_events.h"

class RecordingUi : public DialerAgentEvents {
 public:
  void OnDialerAgentError(int32_t, int32_t, int32_t, int32_t) override {
    Add("OnDialerAgentError");
  }
  void StatusChanged() override { Add("StatusChanged"); }
  void IncomingCall() override { Add("IncomingCall"); }
  void SettingsResult(int32_t a, int32_t b, int32_t c, int32_t d) override {
    Add("SettingsResult(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
        "," + std::to_string(d) + ")");
    if (onSettingsResult) onSettingsResult(a);
  }
  void CallFinished(int32_t seconds) override {
    Add("CallFinished(" + std::to_string(seconds) + ")");
    if (onCallFinished) onCallFinished(seconds);
  }
  void TransportReady() override { Add("TransportReady"); }
  void ShowMessage(FixedBuffer caption, FixedBuffer text, int32_t, int32_t) override {
    Add("ShowMessage(" + std::string(caption.Ptr()) + "," + std::string(text.Ptr()) + ")");
  }

  std::vector<std::string> Events() const {
    std::lock_guard guard(lock_);
    return events_;
  }
  int Count(const std::string& name) const {
    std::lock_guard guard(lock_);
    int n = 0;
    for (const auto& e : events_) n += e == name;
    return n;
  }
  // Events other than StatusChanged, in order.
  std::vector<std::string> Notable() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> notable;
    for (const auto& e : events_) {
      if (e != "StatusChanged") notable.push_back(e);
    }
    return notable;
  }
  // Run inside CallFinished and SettingsResult (with its first value: 1 when the settings are
  // accepted), as a front end's own reaction would.
  std::function<void(int32_t)> onCallFinished;
  std::function<void(int32_t)> onSettingsResult;

  void Clear() {
    std::lock_guard guard(lock_);
    events_.clear();
  }

 private:
  void Add(std::string event) {
    std::lock_guard guard(lock_);
    events_.push_back(std::move(event));
  }
  // Mutable because the const readers have to lock it too.
  mutable std::mutex lock_;
  std::vector<std::string> events_;
};
