#include "session/front_end_core.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "agent/status_texts.h"
#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "store/edition.h"

std::string TrimmedNumber(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1));
}

std::string CallLengthText(int32_t seconds) {
  if (seconds <= 0) return {};
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  }
  return text;
}

FrontEndCore::FrontEndCore(std::filesystem::path dataFolder, MessageSink problems)
    : folder_(std::move(dataFolder)), problems_(std::move(problems)) {}

FrontEndCore::~FrontEndCore() {
  {
    std::lock_guard guard(saveLock_);
    stopping_ = true;
  }
  saveWake_.notify_all();
  if (saver_.joinable()) saver_.join();
}

void FrontEndCore::Attach(DialerOperations& agent, const DialerSettings& settings) {
  agent_ = &agent;
  balance_.emplace(settings.lowBalance);
  std::lock_guard guard(saveLock_);
  saved_ = agent.SpeakerVolume();
}

LoadedAccount FrontEndCore::SignIn() {
  LoadedAccount account = LoadAccount(folder_);
  // This edition's operator code is built in; the stored one is not used.
  account.record.operatorCode = std::to_string(EditionOperatorCode);
  agent_->SignIn(account.record);
  return account;
}

StatusLines FrontEndCore::Lines() {
  StatusLines lines = agent_->Lines();
  std::erase(lines.status, '#');
  const BalanceWatch::Observation seen = balance_->Observe(lines);
  StoreCost(seen.cost);
  balanceNews_.low = seen.low;
  balanceNews_.fellLow = balanceNews_.fellLow || seen.fellLow;
  return lines;
}

FrontEndCore::BalanceNews FrontEndCore::TakeBalanceNews() {
  return std::exchange(balanceNews_, BalanceNews{balanceNews_.low, false});
}

void FrontEndCore::CallFinished(int32_t seconds) {
  // The agent still holds the ended call: its number is the one that ended.
  const std::string number = TrimmedNumber(agent_->CallNumber());
  const std::string duration = CallLengthText(seconds);
  CallLogEntry record = MakeCallLogEntry(
      number, std::time(nullptr),
      duration.empty() ? std::string() : std::string(kDurationLabel) + " " + duration);
  std::lock_guard guard(finishedLock_);
  finished_.push_back(std::move(record));
}

std::vector<CallLogEntry> FrontEndCore::LogFinishedCalls() {
  std::vector<CallLogEntry> finished;
  {
    std::lock_guard guard(finishedLock_);
    finished.swap(finished_);
  }
  for (const CallLogEntry& record : finished) {
    const StoreResult appended = AppendCallLog(folder_, record);
    if (!appended) {
      problems_(appended.message);
      continue;
    }
    StoreCost(balance_->CallLogged(record));
  }
  return finished;
}

void FrontEndCore::StoreCost(const std::optional<BalanceWatch::CallCost>& cost) {
  if (!cost) return;
  const StoreResult stored = AppendCallCost(folder_, cost->record, cost->cost);
  if (!stored) problems_(stored.message);
}

void FrontEndCore::SpeakerVolumeSettled() {
  {
    std::lock_guard guard(saveLock_);
    toSave_ = agent_->SpeakerVolume();
    if (!saver_.joinable()) saver_ = std::thread([this] { SaveVolumes(); });
  }
  saveWake_.notify_all();
}

void FrontEndCore::FlushSaves() {
  std::unique_lock guard(saveLock_);
  saveWake_.wait(guard, [this] { return !toSave_ && !saving_; });
}

void FrontEndCore::SaveVolumes() {
  std::unique_lock guard(saveLock_);
  for (;;) {
    saveWake_.wait(guard, [this] { return toSave_ || stopping_; });
    if (!toSave_) return;
    const int percent = *toSave_;
    toSave_.reset();
    if (percent != saved_) {
      saving_ = true;
      guard.unlock();
      const StoreResult stored = DialerSettings::SaveSpeakerVolume(folder_, percent);
      if (!stored) problems_(stored.message);
      guard.lock();
      saving_ = false;
      if (stored) saved_ = percent;
    }
    saveWake_.notify_all();
  }
}
