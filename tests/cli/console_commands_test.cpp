#include "console_commands.h"

#include <gtest/gtest.h>

namespace {

using Kind = Command::Kind;

TEST(ConsoleCommands, Table) {
  struct Case {
    const char* line;
    Kind kind;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"", Kind::Empty, {}},
      {"   ", Kind::Empty, {}},
      {"account ann secret 5551234", Kind::Account, {"ann", "secret", "5551234"}},
      {"account ann secret", Kind::Account, {"ann", "secret"}},
      {"signin", Kind::SignIn, {}},
      {"dial 5551234", Kind::Dial, {"5551234"}},
      {"  hangup  ", Kind::HangUp, {}},
      {"answer", Kind::Answer, {}},
      {"reject", Kind::Reject, {}},
      {"dtmf #", Kind::Dtmf, {"#"}},
      {"sms 017111,017222 Hi there &  bye", Kind::Sms, {"017111,017222", "Hi there &  bye"}},
      {"ivr", Kind::Ivr, {}},
      {"status", Kind::Status, {}},
      {"sleep 250", Kind::Sleep, {"250"}},
      {"quit", Kind::Quit, {}},
  };
  for (const auto& c : cases) {
    const Command command = ParseCommand(c.line);
    EXPECT_EQ(command.kind, c.kind) << c.line;
    EXPECT_EQ(command.args, c.args) << c.line;
  }
}

TEST(ConsoleCommands, MistakesAreInvalidWithAUsageText) {
  struct Case {
    const char* line;
    const char* problem;
  };
  const Case cases[] = {
      {"dial", "usage: dial NUMBER"},
      {"dial 1 2", "usage: dial NUMBER"},
      {"sleep soon", "usage: sleep MS"},
      {"sms 017111", "usage: sms RECIPIENTS TEXT"},
      {"account ann", "usage: account USER PASSWORD CALLERID"},
      {"hangup now", "usage: hangup"},
      {"call 555", "unknown command: call"},
  };
  for (const auto& c : cases) {
    const Command command = ParseCommand(c.line);
    EXPECT_EQ(command.kind, Kind::Invalid) << c.line;
    EXPECT_EQ(command.problem, c.problem) << c.line;
  }
}

}  // namespace
