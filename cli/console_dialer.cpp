#include "cli/console_dialer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "cli/console_commands.h"
#include "store/account_store.h"

ConsoleDialer::ConsoleDialer(ConsoleOptions options, const DialerSettings& settings,
                             LinePrinter print)
    : options_(std::move(options)),
      settings_(settings),
      print_(std::move(print)),
      consoleThread_(std::this_thread::get_id()),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      core_(options_.dataFolder, [this](const std::string& text) { ShowText(text); }) {}

ConsoleDialer::~ConsoleDialer() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void ConsoleDialer::Wake() {
  int expected = kIdle;
  // Of several callbacks between two passes, the first moves kIdle to kWoken and writes; the
  // others find another state and return. Callers must store their note before calling Wake, or a
  // pass could run without seeing it.
  if (!wakeState_.compare_exchange_strong(expected, kWoken)) return;
  // The counter need only be above zero; a write that fails leaves it so, or the loop on time.
  const uint64_t one = 1;
  while (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Leaves wakeState_ at kWoken, so a Pass must follow: until Pass resets the state, later calls of
// Wake write nothing.
void ConsoleDialer::TakeWakeUp() {
  // One read takes the whole counter.
  uint64_t woken = 0;
  while (wakeFd_ >= 0 && read(wakeFd_, &woken, sizeof woken) < 0 && errno == EINTR) {
  }
}

int64_t ConsoleDialer::PassDueInMs(int64_t nowMs) {
  int64_t due = tickDueInMs_ < 0 ? -1 : std::max<int64_t>(tickServedMs_ + tickDueInMs_ - nowMs, 0);
  // An ending waits for the call's end and its cost, or for its deadline.
  if (ending_.Begun()) due = due < 0 ? kTickPeriodMs : std::min(due, kTickPeriodMs);
  std::lock_guard guard(pendingLock_);
  if (!commands_.empty()) {
    const int64_t sleepLeft = std::max<int64_t>(sleepUntilMs_ - nowMs, 0);
    due = due < 0 ? sleepLeft : std::min(due, sleepLeft);
  }
  return due;
}

int ConsoleDialer::TickWakeFd() const {
  return session_->TickWakeFd();
}

void ConsoleDialer::StatusChanged() {
  if (inTick_.load() && std::this_thread::get_id() == consoleThread_) {
    tickChanged_ = true;
    return;
  }
  linesChanged_ = true;
  Wake();
}

// Does not call Wake; the main loop makes the next pass due itself after reading input.
void ConsoleDialer::Submit(const std::string& line) {
  std::lock_guard guard(pendingLock_);
  commands_.push_back(line);
}

void ConsoleDialer::ShowText(const std::string& text) {
  {
    std::lock_guard guard(pendingLock_);
    messages_.push_back(text);
  }
  Wake();
}

void ConsoleDialer::CallFinished(int32_t seconds) {
  core_.CallFinished(seconds);
  {
    std::lock_guard guard(pendingLock_);
    finishedCalls_.push_back(seconds);
  }
  Wake();
}

void ConsoleDialer::ShowMessage(FixedBuffer, FixedBuffer text, int32_t, int32_t) {
  ShowText(TextOf(text));
}

void ConsoleDialer::SetSession(DialerSession* session) {
  session_ = session;
  operations_ = std::make_unique<AgentOperations>(*session);
  core_.Attach(*operations_, settings_);
  session->SetReconnect([this] { SignIn(); });
}

bool ConsoleDialer::Pass(int64_t nowMs) {
  // Until the notes are looked at below, the pass's own tick and commands, and any callback,
  // need not wake the loop: this pass sees what they noted.
  wakeState_.store(kPassing);
  inTick_.store(true);
  tickDueInMs_ = session_->ServeTick();
  tickServedMs_ = nowMs;
  inTick_.store(false);
  while (!quit_ && nowMs >= sleepUntilMs_) {
    std::string command;
    {
      std::lock_guard guard(pendingLock_);
      if (commands_.empty()) break;
      command = std::move(commands_.front());
      commands_.pop_front();
    }
    Handle(command, nowMs);
  }
  // A callback from now on wakes the loop for the next pass.
  wakeState_.store(kIdle);
  ReportFinishedCalls();
  ReportIncoming();
  // The lines are read again only when the agent said they changed (the session watch's
  // countdown says so each second), or, during a call, when the tick ran and the duration's
  // second has turned; an idle pass reads nothing.
  bool report = linesChanged_.exchange(false);
  if (tickChanged_ && (!callReported_ || nowMs >= durationTurnsMs_)) {
    tickChanged_ = false;
    report = true;
  }
  if (report) ReportChanges(false, nowMs);
  std::vector<std::string> messages;
  {
    std::lock_guard guard(pendingLock_);
    messages.swap(messages_);
  }
  for (const auto& m : messages) Print("message", m);
  return !quit_;
}

void ConsoleDialer::BeginEnding(int64_t nowMs) {
  if (ending_.Begun()) return;
  {
    // Commands still queued are dropped, as quit drops them: none may start a new call.
    std::lock_guard guard(pendingLock_);
    commands_.clear();
  }
  ending_.Begin(nowMs);
  Wake();
}

bool ConsoleDialer::EndingDone(int64_t nowMs) {
  return ending_.Done(nowMs);
}

void ConsoleDialer::Finish() {
  if (core_.Lines().phase != CallPhase::kIdle) operations_->HangUp();
  ReportFinishedCalls();
  ReportChanges(false, 0);
}

void ConsoleDialer::Handle(const std::string& commandLine, int64_t nowMs) {
  const Command c = ParseCommand(commandLine);
  if (c.kind == Command::Kind::Invalid) {
    Print("refused", c.problem);
    return;
  }
  const StatusLines lines = core_.Lines();
  const std::string refusal = CommandRefusal(c.kind, lines.connectionState, lines.callState);
  if (!refusal.empty()) {
    Print("refused", refusal);
    return;
  }
  switch (c.kind) {
    case Command::Kind::Empty:
    case Command::Kind::Invalid:
      break;
    case Command::Kind::Account:
      SaveAccountCommand(c.args);
      break;
    case Command::Kind::SignIn:
      SignIn();
      break;
    case Command::Kind::Dial:
      operations_->Dial(c.args[0]);
      break;
    case Command::Kind::HangUp:
      operations_->HangUp();
      break;
    case Command::Kind::Answer:
      operations_->AnswerCall();
      break;
    case Command::Kind::Reject:
      operations_->RejectCall();
      break;
    case Command::Kind::Dtmf:
      operations_->SendDtmf(c.args[0]);
      break;
    case Command::Kind::Mute:
    case Command::Kind::Unmute:
      operations_->SetMuted(c.kind == Command::Kind::Mute);
      Print(core_.Lines().muted ? "muted" : "unmuted", "");
      break;
    case Command::Kind::Volume:
      if (c.percent >= 0) SetVolume(c.percent);
      Print("volume", std::to_string(core_.SpeakerVolume()));
      break;
    case Command::Kind::Sms:
      operations_->SendSms(settings_.smsServiceUser, settings_.smsServicePassword.Text(),
                           settings_.smsSenderNumber, c.args[0], c.args[1]);
      break;
    case Command::Kind::Ivr: {
      const std::string ivr = operations_->IvrNumber();
      if (ivr.empty()) {
        Print("refused", "ivr: no IVR number from the operator");
      } else {
        operations_->Dial(ivr);
      }
      break;
    }
    case Command::Kind::Status:
      ReportChanges(true, nowMs);
      break;
    case Command::Kind::Sleep:
      sleepUntilMs_ = nowMs + c.milliseconds;
      break;
    case Command::Kind::Quit:
      quit_ = true;
      break;
  }
}

void ConsoleDialer::SaveAccountCommand(const std::vector<std::string>& args) {
  LoadedAccount stored = LoadAccount(options_.dataFolder);
  // Starts from the stored record so that its other fields survive the save. A caller ID left out
  // clears the stored one.
  AccountRecord record = stored.record;
  record.userName = args[0];
  record.password = args[1];
  record.callerId = args.size() > 2 ? args[2] : "";
  const StoreResult saved = SaveAccount(options_.dataFolder, record);
  if (!saved) Print("message", saved.message);
}

void ConsoleDialer::SetVolume(int percent) {
  core_.SetSpeakerVolume(percent);
  core_.SpeakerVolumeSettled();
}

void ConsoleDialer::SignIn() {
  const LoadedAccount account = core_.SignIn();
  if (!account.message.empty()) Print("message", account.message);
}

void ConsoleDialer::ReportIncoming() {
  const bool incomingRaised = incomingRaised_.exchange(false);
  // The lines are read only while an offer is raised or shown.
  if (!incomingRaised && !offerShown_) return;
  const bool offered = core_.Lines().phase == CallPhase::kOffered;
  if (offered && incomingRaised && !offerShown_) {
    offerShown_ = true;
    Print("incoming", "");
    if (options_.autoAnswer) operations_->AnswerCall();
  }
  if (!offered) offerShown_ = false;
}

void ConsoleDialer::ReportFinishedCalls() {
  std::vector<int32_t> finished;
  {
    std::lock_guard guard(pendingLock_);
    finished.swap(finishedCalls_);
  }
  core_.LogFinishedCalls();
  for (int32_t seconds : finished) Print("finished", std::to_string(seconds));
}

void ConsoleDialer::ReportChanges(bool force, int64_t nowMs) {
  // One snapshot of the agent; each line is printed when it differs from the last one printed.
  const StatusLines now = core_.Lines();
  callReported_ = now.phase != CallPhase::kIdle;
  durationTurnsMs_ = nowMs + now.durationTurnsInMs;
  ReportLine(lines_[0], now.status, force);
  ReportLine(lines_[1], now.error, force);
  ReportLine(lines_[2], now.balance, force);
  ReportLine(lines_[3], now.duration, force);
  ReportLine(lines_[4], now.title, force);
  ReportLine(lines_[5], now.footer, force);
}

void ConsoleDialer::ReportLine(Line& line, std::string_view now, bool force) {
  // Each last starts empty, so a line that has had no text yet prints nothing unless forced. Going
  // from "" to "5" and back prints "balance 5" and then "balance".
  if (!force && now == line.last) return;
  line.last.assign(now);
  Print(line.event, line.last);
}

void ConsoleDialer::Print(const char* event, const std::string& text) {
  if (std::string_view(event) == "message" || std::string_view(event) == "refused") {
    std::cerr << "corvane-cli: " << event << ": " << text << '\n';
  }
  print_(text.empty() ? std::string(event) : std::string(event) + " " + text);
}
