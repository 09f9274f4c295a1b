#include "console_commands.h"

#include <cctype>
#include <sstream>

namespace {

struct CommandForm {
  const char* word;
  Command::Kind kind;
  size_t minArgs;
  size_t maxArgs;
  const char* usage;
};

constexpr CommandForm kForms[] = {
    {"account", Command::Kind::Account, 2, 3, "account USER PASSWORD CALLERID"},
    {"signin", Command::Kind::SignIn, 0, 0, "signin"},
    {"dial", Command::Kind::Dial, 1, 1, "dial NUMBER"},
    {"hangup", Command::Kind::HangUp, 0, 0, "hangup"},
    {"answer", Command::Kind::Answer, 0, 0, "answer"},
    {"reject", Command::Kind::Reject, 0, 0, "reject"},
    {"dtmf", Command::Kind::Dtmf, 1, 1, "dtmf KEY"},
    {"sms", Command::Kind::Sms, 2, 2, "sms RECIPIENTS TEXT"},
    {"ivr", Command::Kind::Ivr, 0, 0, "ivr"},
    {"status", Command::Kind::Status, 0, 0, "status"},
    {"sleep", Command::Kind::Sleep, 1, 1, "sleep MS"},
    {"quit", Command::Kind::Quit, 0, 0, "quit"},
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
  if (!(words >> word)) return {};
  for (const CommandForm& form : kForms) {
    if (word != form.word) continue;
    Command c;
    c.kind = form.kind;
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
      for (char ch : c.args[0]) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return Invalid("usage: sleep MS");
      }
    }
    return c;
  }
  return Invalid("unknown command: " + word);
}
