/*
 * Reads one line typed at the console into a Command, and says whether a command fits the moment.
 * ParseCommand looks only at the text: it finds the word in kForms, checks the number of arguments
 * and then their values, and reports a mistake as an Invalid command with a problem to show.
 * CommandRefusal looks only at the session, asking PhaseRefusal about the kinds listed in
 * kPhaseBound.
 */
#include "cli/console_commands.h"

#include <cctype>
#include <charconv>
#include <sstream>

#include "session/session_phase.h"
#include "store/dialer_settings.h"

namespace {

struct CommandForm {
  const char* word;
  Command::Kind kind;
  size_t minArgs;
  size_t maxArgs;
  const char* usage;
};

// The counts exclude the command word itself. account accepts two or three, so a line without
// CALLERID parses too.
constexpr CommandForm kForms[] = {
    {"account", Command::Kind::Account, 2, 3, "account USER PASSWORD CALLERID"},
    {"signin", Command::Kind::SignIn, 0, 0, "signin"},
    {"dial", Command::Kind::Dial, 1, 1, "dial NUMBER"},
    {"hangup", Command::Kind::HangUp, 0, 0, "hangup"},
    {"answer", Command::Kind::Answer, 0, 0, "answer"},
    {"reject", Command::Kind::Reject, 0, 0, "reject"},
    {"dtmf", Command::Kind::Dtmf, 1, 1, "dtmf KEY"},
    {"mute", Command::Kind::Mute, 0, 0, "mute"},
    {"unmute", Command::Kind::Unmute, 0, 0, "unmute"},
    {"volume", Command::Kind::Volume, 0, 1, "volume [PERCENT]"},
    {"sms", Command::Kind::Sms, 2, 2, "sms RECIPIENTS TEXT"},
    {"ivr", Command::Kind::Ivr, 0, 0, "ivr"},
    {"status", Command::Kind::Status, 0, 0, "status"},
    {"sleep", Command::Kind::Sleep, 1, 1, "sleep MS"},
    {"quit", Command::Kind::Quit, 0, 0, "quit"},
};

// The commands that the session's phase rule may refuse, with the name they are refused by.
struct PhaseBound {
  Command::Kind kind;
  PhaseOperation operation;
  const char* word;
};

// A kind without a row here is not refused by phase. Mute and Unmute share one operation but keep
// their own words, so the refusal names what was typed.
constexpr PhaseBound kPhaseBound[] = {
    {Command::Kind::Dial, PhaseOperation::kDial, "dial"},
    {Command::Kind::Ivr, PhaseOperation::kIvr, "ivr"},
    {Command::Kind::Dtmf, PhaseOperation::kDtmf, "dtmf"},
    {Command::Kind::Mute, PhaseOperation::kMute, "mute"},
    {Command::Kind::Unmute, PhaseOperation::kMute, "unmute"},
    {Command::Kind::Answer, PhaseOperation::kAnswer, "answer"},
    {Command::Kind::Reject, PhaseOperation::kReject, "reject"},
};

Command Invalid(std::string problem) {
  Command c;
  c.kind = Command::Kind::Invalid;
  c.problem = std::move(problem);
  return c;
}

}  // namespace

Command ParseCommand(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  // A blank line gives a default Command, not a usage message.
  if (!(words >> word)) return {};
  for (const CommandForm& form : kForms) {
    if (word != form.word) continue;
    Command c;
    c.kind = form.kind;
    // The text of an SMS is the rest of the line, so it is handled before the split into words
    // below. From "sms 1,2   hi  there" come "1,2" and "hi  there": leading blanks go, inner ones
    // stay.
    if (form.kind == Command::Kind::Sms) {
      std::string recipients;
      words >> recipients;
      std::string text;
      std::getline(words, text);
      const size_t start = text.find_first_not_of(" \t");
      text = start == std::string::npos ? "" : text.substr(start);
      if (recipients.empty() || text.empty()) return Invalid(std::string("usage: ") + form.usage);
      c.args = {recipients, text};
      return c;
    }
    for (std::string arg; words >> arg;) c.args.push_back(arg);
    if (c.args.size() < form.minArgs || c.args.size() > form.maxArgs) {
      return Invalid(std::string("usage: ") + form.usage);
    }
    if (form.kind == Command::Kind::Sleep) {
      const std::string& text = c.args[0];
      // Letting only digits through refuses "-5" and "1.5" here, which leaves a number too large
      // as the one way from_chars can fail below.
      for (char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return Invalid("usage: sleep MS");
      }
      const auto read = std::from_chars(text.data(), text.data() + text.size(), c.milliseconds);
      if (read.ec != std::errc() || c.milliseconds > kLongestSleepMs) {
        return Invalid("sleep takes 0 to " + std::to_string(kLongestSleepMs) + " milliseconds");
      }
    }
    if (form.kind == Command::Kind::Volume && !c.args.empty()) {
      const std::string& text = c.args[0];
      const auto read = std::from_chars(text.data(), text.data() + text.size(), c.percent);
      // from_chars stops quietly at the first character it cannot use, so the end pointer is
      // compared as well: "50%" reads as 50 but leaves the sign over and is refused.
      if (read.ec != std::errc() || read.ptr != text.data() + text.size() || c.percent < 0 ||
          c.percent > kMaxSpeakerVolume) {
        return Invalid("volume takes 0 to " + std::to_string(kMaxSpeakerVolume) + " per cent");
      }
    }
    if (form.kind == Command::Kind::Dtmf) {
      const std::string& key = c.args[0];
      if (key.size() != 1 ||
          (!std::isdigit(static_cast<unsigned char>(key[0])) && key[0] != '*' && key[0] != '#')) {
        return Invalid("dtmf takes one key: 0-9, * or #");
      }
    }
    return c;
  }
  return Invalid("unknown command: " + word);
}

std::string CommandRefusal(Command::Kind kind, int32_t connectionState, int32_t callState) {
  for (const PhaseBound& bound : kPhaseBound) {
    if (bound.kind != kind) continue;
    const std::string refusal = PhaseRefusal(bound.operation, connectionState, callState);
    // An empty answer means the command may go ahead, so it is passed on without the "dial: "
    // style of prefix, which would make it look like a refusal.
    return refusal.empty() ? refusal : std::string(bound.word) + ": " + refusal;
  }
  return "";
}
