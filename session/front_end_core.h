// FrontEndCore: what lies between the dialer agent and a screen, kept once for the window and
// the console alike.
//
//   stored account ──▶ SignIn ──▶ agent Start (edition's operator code, fixed relay and device)
//   agent ──▶ Lines (one snapshot, '#' markers gone) ──▶ the front end's lines
//   agent's CallFinished(seconds) ──▶ CallFinished: the record is made at once, from the number
//        of the call that ended and the length it carried ──▶ LogFinishedCalls: call log, cost
//   volume control ──▶ SetSpeakerVolume (the session's, at once) ──▶ SpeakerVolumeSettled
//        (saved off thread)
//   each snapshot (Lines) ──▶ the balance watch: low balance, and what a call cost, kept beside
//        the log for whichever front end took the snapshot ──▶ TakeBalanceNews
//
// The record of a call is built while the agent reports its end, because by the time the
// front end's thread comes to it a new call may already have taken the number and the
// duration. A finished call's duration is its length as minutes and seconds (hours from one
// hour on); a call that was never connected has none.
//
// Threads: CallFinished from whatever thread raised the agent's CallFinished (the agent holds
// its lock then); everything else on the front end's thread. Problems (a file that cannot be
// written) go to the message sink, from the front end's thread or the saving thread.
// Ownership: borrows the operations and the settings given to Attach, which must outlive it;
// owns the thread that saves the volume, which ends, after its last save, with the core.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "session/balance_watch.h"
#include "session/dialer_operations.h"
#include "store/account_store.h"
#include "store/dialer_settings.h"
#include "store/record_formats.h"

// The duration field of a finished call of the given length; empty for none.
std::string CallLengthText(int32_t seconds);
// A typed number without white space at either end, as it is dialled and logged.
std::string TrimmedNumber(std::string_view text);

class FrontEndCore {
 public:
  using MessageSink = std::function<void(const std::string&)>;

  FrontEndCore(std::filesystem::path dataFolder, MessageSink problems);
  ~FrontEndCore();
  FrontEndCore(const FrontEndCore&) = delete;
  FrontEndCore& operator=(const FrontEndCore&) = delete;

  // The agent and the settings the session started with; before any other call but
  // CallFinished (which the agent cannot raise before it is started).
  void Attach(DialerOperations& agent, const DialerSettings& settings);
  DialerOperations& Agent() { return *agent_; }

  // Starts the agent with the stored account; the account read, for the user-name line and a
  // password that could not be opened.
  LoadedAccount SignIn();
  // The agent's lines under one lock, the status line without its '#' markers. Each snapshot
  // also goes to the balance watch: a call's cost, once the balance tells it, is stored then.
  StatusLines Lines();

  // From the agent's CallFinished, on its thread: notes the record of the call that ended.
  void CallFinished(int32_t seconds);
  // Appends the records noted since the last time to the call log and keeps a cost that the
  // balance already tells; the records, oldest first, whether or not they could be written.
  std::vector<CallLogEntry> LogFinishedCalls();
  struct BalanceNews {
    bool low = false;      // the balance last seen is known and below the limit
    bool fellLow = false;  // it fell below since the last TakeBalanceNews
  };
  // What the snapshots since the last call told of the balance.
  BalanceNews TakeBalanceNews();

  // The speaker plays at percent from now on (the session brings it into 0 to 100 and keeps it).
  void SetSpeakerVolume(int percent) { agent_->SetSpeakerVolume(percent); }
  int SpeakerVolume() { return agent_->SpeakerVolume(); }
  // The volume has settled: [audio] Volume of settings.ini is written on the saving thread,
  // unless it holds that value already.
  void SpeakerVolumeSettled();
  // Waits until every settled volume is written (for a front end about to read the file).
  void FlushSaves();

 private:
  void StoreCost(const std::optional<BalanceWatch::CallCost>& cost);
  void SaveVolumes();

  const std::filesystem::path folder_;
  const MessageSink problems_;
  DialerOperations* agent_ = nullptr;
  std::optional<BalanceWatch> balance_;
  BalanceNews balanceNews_;

  std::mutex finishedLock_;
  std::vector<CallLogEntry> finished_;

  std::mutex saveLock_;
  std::condition_variable saveWake_;
  std::optional<int> toSave_;
  int saved_ = -1;
  bool saving_ = false;
  bool stopping_ = false;
  std::thread saver_;
};
