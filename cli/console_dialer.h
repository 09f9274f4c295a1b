// ConsoleDialer: the console front end of the dialer agent.
//
//   stdin lines ─▶ Submit ─▶ queue ─┐
//                                   ├─▶ Pass (console thread): the session's tick when due,
//   agent callbacks ─▶ pending ─────┘   commands, then one event line per change, flushed
//
// Every command goes through the session's operations (DialerOperations), as the window's do;
// which command the phase allows is the session's phase rule. The loop runs a pass when a
// command or a callback wakes it and when PassDueInMs is up: the session's tick (every 50 ms
// while anything is under way, only for what falls due at rest), the end of a sleep.
//
// It takes the agent's callbacks (DialerAgentEvents) by noting what happened and doing the work
// on the console thread in the next Pass, so a callback never waits. The lines are read again
// only when the agent reported a change: during a call the tick's own report of the running
// call changes nothing but the duration, so it is read when the duration's second turns.
// Sign-in, the lines, the
// finished-call records and the volume's saving are the front-end core's (FrontEndCore),
// which the window shares; what goes wrong is printed as a message event and, as one line,
// on standard error ("corvane-cli: ..."). The events it prints, one per
// line: status TEXT, error TEXT, balance TEXT, duration TEXT, title TEXT, footer TEXT,
// incoming, finished SECONDS, muted, unmuted, volume PERCENT, message TEXT, and refused TEXT
// for a command that is mistyped or cannot work in the present state (console_commands.h). A
// line whose text became empty is the bare word.
//
// Threads: Submit and ShowText from any thread; Pass and the rest on the console thread.
// The agent's callbacks arrive on the poller thread and on the console thread.
// Ownership: borrows the session and the settings; writes the account, the call log and the
// speaker volume of settings.ini in the data folder it is given.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/dialer_agent_events.h"
#include "session/dialer_operations.h"
#include "session/dialer_session.h"
#include "session/front_end_core.h"
#include "session/session_ending.h"
#include "store/dialer_settings.h"

struct ConsoleOptions {
  std::filesystem::path dataFolder;
  bool autoAnswer = false;
};

class ConsoleDialer : public DialerAgentEvents {
 public:
  using LinePrinter = std::function<void(const std::string&)>;

  ConsoleDialer(ConsoleOptions options, const DialerSettings& settings, LinePrinter print);
  ~ConsoleDialer() override;
  ConsoleDialer(const ConsoleDialer&) = delete;
  ConsoleDialer& operator=(const ConsoleDialer&) = delete;
  // The session the console drives: its operations and its tick (the agent's and the session
  // watch's). The watch signs in again as the signin command does.
  void SetSession(DialerSession* session);

  // Queues one command line; end of input is Submit("quit").
  void Submit(const std::string& line);
  // A text for the user from the poller or the audio side: printed as a message event.
  void ShowText(const std::string& text);
  // One pass of the console loop; false once quit has been handled.
  bool Pass(int64_t nowMs);
  // Readable when a callback has something for the next pass: the loop then empties it with
  // TakeWakeUp and runs a pass at once. A callback during a pass leaves it as it is, since the
  // pass looks at what the callbacks noted after they ran.
  int WakeFd() const { return wakeFd_; }
  void TakeWakeUp();
  // How long after nowMs the next pass is due (the session's tick, a sleep's end); -1 when only
  // a command, a callback or the session's TickWakeFd can bring one.
  int64_t PassDueInMs(int64_t nowMs);
  // Readable when the session's tick should be served sooner.
  int TickWakeFd() const;
  // A signal asks the dialer to end: the call under way is hung up and the passes go on until
  // its record is written and its cost known (SessionEnding), when EndingDone says so.
  void BeginEnding(int64_t nowMs);
  bool EndingDone(int64_t nowMs);
  // Ends the dialer's part, after quit or a signal: a call under way is ended as hangup ends
  // it, and its record and events are written. The session's Stop signs off afterwards.
  void Finish();

  // The lines are compared with what was printed on every pass, so a change needs no note.
  // Marks the lines for the next pass to compare and print and wakes the loop; any thread.
  void StatusChanged() override;
  void IncomingCall() override {
    incomingRaised_ = true;
    Wake();
  }
  // The core makes the call's record at once; the next pass logs it and prints it.
  void CallFinished(int32_t seconds) override;
  void ShowMessage(FixedBuffer caption, FixedBuffer text, int32_t, int32_t) override;

 private:
  struct Line {
    const char* event;
    std::string last;
  };

  void Handle(const std::string& commandLine, int64_t nowMs);
  void SignIn();
  void SaveAccountCommand(const std::vector<std::string>& args);
  // The volume command: the speaker at once, and [audio] Volume of settings.ini (written by
  // the core's saving thread).
  void SetVolume(int percent);
  void ReportChanges(bool force, int64_t nowMs);
  void ReportLine(Line& line, std::string_view now, bool force);
  void ReportIncoming();
  void ReportFinishedCalls();
  void Print(const char* event, const std::string& text);

  ConsoleOptions options_;
  const DialerSettings& settings_;
  LinePrinter print_;
  DialerSession* session_ = nullptr;

  std::mutex pendingLock_;
  std::deque<std::string> commands_;
  std::vector<int32_t> finishedCalls_;
  std::vector<std::string> messages_;
  std::atomic<bool> incomingRaised_{false};
  std::atomic<bool> linesChanged_{true};
  // The tick's own report of a running call, raised on the console thread inside a pass.
  bool tickChanged_ = false;
  std::atomic<bool> inTick_{false};
  std::thread::id consoleThread_;
  // While a call is dialled, offered or up: when its duration line shows the next second.
  int64_t durationTurnsMs_ = 0;
  bool callReported_ = false;
  int64_t tickDueInMs_ = 0;
  int64_t tickServedMs_ = 0;
  int wakeFd_ = -1;
  // kIdle: the next Wake writes wakeFd_; kWoken: it has, and the loop has yet to pass;
  // kPassing: a pass is under way and will look at the notes, so Wake writes nothing.
  enum WakeState : int { kIdle, kWoken, kPassing };
  std::atomic<int> wakeState_{kIdle};
  void Wake();

  int64_t sleepUntilMs_ = 0;
  bool offerShown_ = false;
  bool quit_ = false;
  Line lines_[6] = {{"status", ""},   {"error", ""}, {"balance", ""},
                    {"duration", ""}, {"title", ""}, {"footer", ""}};
  std::unique_ptr<AgentOperations> operations_;
  // Last: its saving thread reports through ShowText, so it ends before what that uses.
  FrontEndCore core_;
  SessionEnding ending_{core_};
};
