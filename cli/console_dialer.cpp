#include "cli/console_dialer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "cli/console_commands.h"
#include "store/account_store.h"

namespace {

std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

FixedBuffer Buffer(const std::string& text) {
  return FixedBuffer(text.data(), static_cast<int>(text.size()));
}

}  // namespace

ConsoleDialer::ConsoleDialer(ConsoleOptions options, const DialerSettings& settings,
                             LinePrinter print)
    : options_(std::move(options)),
      settings_(settings),
      print_(std::move(print)),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      core_(options_.dataFolder, [this](const std::string& text) { ShowText(text); }) {}

ConsoleDialer::~ConsoleDialer() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void ConsoleDialer::Wake() {
  int expected = kIdle;
  if (!wakeState_.compare_exchange_strong(expected, kWoken)) return;
  // The counter need only be above zero; a write that fails leaves it so, or the loop on time.
  const uint64_t one = 1;
  while (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void ConsoleDialer::TakeWakeUp() {
  // One read takes the whole counter.
  uint64_t woken = 0;
  while (wakeFd_ >= 0 && read(wakeFd_, &woken, sizeof woken) < 0 && errno == EINTR) {
  }
}

int64_t ConsoleDialer::PassIntervalMs() {
  constexpr int64_t kTickMs = 50;
  constexpr int64_t kRestingMs = 500;
  const int32_t connection = agent_->ConnectionStateValue();
  const bool resting = (connection == kOffline ||
                        (connection == kOnline && agent_->CallStateValue() == kRegistered)) &&
                       !agent_->MediaActive() && session_->ReconnectStatus().empty();
  std::lock_guard guard(pendingLock_);
  return resting && commands_.empty() ? kRestingMs : kTickMs;
}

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
  ShowText(Text(text));
}

void ConsoleDialer::SetSession(DialerSession* session) {
  session_ = session;
  agent_ = &session->Agent();
  operations_ = std::make_unique<AgentOperations>(*session);
  core_.Attach(*operations_, settings_);
  session->SetReconnect([this] { SignIn(); });
}

bool ConsoleDialer::Pass(int64_t nowMs) {
  // Until the notes are looked at below, the pass's own tick and commands, and any callback,
  // need not wake the loop: this pass sees what they noted.
  wakeState_.store(kPassing);
  session_->Tick();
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
  // The lines are read again only when the agent said they changed, or while the session
  // watch counts down to its next sign-in; an idle pass reads nothing.
  if (linesChanged_.exchange(false) || !session_->ReconnectStatus().empty()) ReportChanges(false);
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
  if (core_.Lines().phase != CallPhase::kIdle) agent_->HangUp();
  ReportFinishedCalls();
  ReportChanges(false);
}

void ConsoleDialer::Handle(const std::string& commandLine, int64_t nowMs) {
  const Command c = ParseCommand(commandLine);
  if (c.kind == Command::Kind::Invalid) {
    Print("refused", c.problem);
    return;
  }
  const std::string refusal =
      CommandRefusal(c.kind, agent_->ConnectionStateValue(), agent_->CallStateValue());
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
      agent_->Dial(Buffer(c.args[0]));
      break;
    case Command::Kind::HangUp:
      agent_->HangUp();
      break;
    case Command::Kind::Answer:
      agent_->AnswerCall();
      break;
    case Command::Kind::Reject:
      agent_->RejectCall();
      break;
    case Command::Kind::Dtmf:
      agent_->SendDtmf(c.args[0].c_str());
      break;
    case Command::Kind::Mute:
    case Command::Kind::Unmute:
      agent_->SetMuted(c.kind == Command::Kind::Mute);
      Print(agent_->IsMuted() ? "muted" : "unmuted", "");
      break;
    case Command::Kind::Volume:
      if (c.percent >= 0) SetVolume(c.percent);
      Print("volume", std::to_string(session_->SpeakerVolume()));
      break;
    case Command::Kind::Sms:
      agent_->SendSmsViaWebService(
          Buffer(settings_.smsServiceUser), Buffer(settings_.smsServicePassword),
          Buffer(settings_.smsSenderNumber), Buffer(c.args[0]), Buffer(c.args[1]));
      break;
    case Command::Kind::Ivr: {
      const FixedBuffer ivr = agent_->IvrNumber();
      if (ivr.IsEmpty()) {
        Print("refused", "ivr: no IVR number from the operator");
      } else {
        agent_->Dial(ivr);
      }
      break;
    }
    case Command::Kind::Status:
      ReportChanges(true);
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
    if (options_.autoAnswer) agent_->AnswerCall();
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

void ConsoleDialer::ReportChanges(bool force) {
  // One snapshot of the agent; each line is printed when it differs from the last one printed.
  const StatusLines now = core_.Lines();
  ReportLine(lines_[0], now.status, force);
  ReportLine(lines_[1], now.error, force);
  ReportLine(lines_[2], now.balance, force);
  ReportLine(lines_[3], now.duration, force);
  ReportLine(lines_[4], now.title, force);
  ReportLine(lines_[5], now.footer, force);
}

void ConsoleDialer::ReportLine(Line& line, std::string_view now, bool force) {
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
