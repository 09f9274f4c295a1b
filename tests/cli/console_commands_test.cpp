/*
 * Checks the console's command lines in two stages. ParseCommand turns a line into a kind with its
 * arguments, or into Invalid with a text for the user. CommandRefusal takes a kind and the
 * connection and call states and returns why the command cannot run now, or an empty string when
 * it can.
 */
#include "cli/console_commands.h"

#include <gtest/gtest.h>

#include <iterator>

#include "agent/dialer_agent.h"

namespace {

using Kind = Command::Kind;

TEST(ConsoleCommands, Table) {
  struct Case {
    const char* line;
    Kind kind;
    std::vector<std::string> args;
  };
  // Spaces around a command are dropped, yet the sms text is everything after the recipients, kept
  // as one argument with its double space. The recipients stay one comma-separated argument. The
  // caller ID of account may be left out.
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
      {"sleep 86400000", Kind::Sleep, {"86400000"}},
      {"dtmf 0", Kind::Dtmf, {"0"}},
      {"dtmf *", Kind::Dtmf, {"*"}},
      {"mute", Kind::Mute, {}},
      {"unmute", Kind::Unmute, {}},
      {"volume", Kind::Volume, {}},
      {"volume 40", Kind::Volume, {"40"}},
      {"quit", Kind::Quit, {}},
  };
  for (const auto& c : cases) {
    const Command command = ParseCommand(c.line);
    EXPECT_EQ(command.kind, c.kind) << c.line;
    EXPECT_EQ(command.args, c.args) << c.line;
  }
}

TEST(ConsoleCommands, SleepCarriesItsMilliseconds) {
  EXPECT_EQ(ParseCommand("sleep 250").milliseconds, 250);
  EXPECT_EQ(ParseCommand("sleep 0").milliseconds, 0);
  // A whole day, 24 * 60 * 60 * 1000 ms, is still accepted: the limit is inclusive.
  EXPECT_EQ(ParseCommand("sleep 86400000").milliseconds, kLongestSleepMs);
}

TEST(ConsoleCommands, VolumeCarriesItsPercentOrAsksForIt) {
  // Since 0 is a valid volume, -1 stands for a line without a number.
  EXPECT_EQ(ParseCommand("volume").percent, -1);
  EXPECT_EQ(ParseCommand("volume 0").percent, 0);
  EXPECT_EQ(ParseCommand("volume 55").percent, 55);
  EXPECT_EQ(ParseCommand("volume 100").percent, 100);
}

TEST(ConsoleCommands, MistakesAreInvalidWithAUsageText) {
  struct Case {
    const char* line;
    const char* problem;
  };
  // A wrong number of arguments gives the usage text, a number above the limit the range text.
  // sleep answers -5 with the usage, as it does a word, while volume gives the range text for both
  // -1 and a word. The long digit strings exceed 64 and 32 bits and must be reported as out of
  // range, not wrap into it.
  const Case cases[] = {
      {"dial", "usage: dial NUMBER"},
      {"dial 1 2", "usage: dial NUMBER"},
      {"sleep soon", "usage: sleep MS"},
      {"sms 017111", "usage: sms RECIPIENTS TEXT"},
      {"account ann", "usage: account USER PASSWORD CALLERID"},
      {"hangup now", "usage: hangup"},
      {"call 555", "unknown command: call"},
      {"sleep -5", "usage: sleep MS"},
      {"sleep 86400001", "sleep takes 0 to 86400000 milliseconds"},
      {"sleep 99999999999999999999", "sleep takes 0 to 86400000 milliseconds"},
      {"dtmf 55", "dtmf takes one key: 0-9, * or #"},
      {"dtmf x", "dtmf takes one key: 0-9, * or #"},
      {"dtmf A", "dtmf takes one key: 0-9, * or #"},
      {"volume 101", "volume takes 0 to 100 per cent"},
      {"volume -1", "volume takes 0 to 100 per cent"},
      {"volume loud", "volume takes 0 to 100 per cent"},
      {"volume 50%", "volume takes 0 to 100 per cent"},
      {"volume 99999999999", "volume takes 0 to 100 per cent"},
      {"volume 5 6", "usage: volume [PERCENT]"},
  };
  for (const auto& c : cases) {
    const Command command = ParseCommand(c.line);
    EXPECT_EQ(command.kind, Kind::Invalid) << c.line;
    EXPECT_EQ(command.problem, c.problem) << c.line;
  }
}

TEST(ConsoleCommands, CommandsThatCannotWorkNowAreRefused) {
  struct State {
    const char* name;
    int32_t connection;
    int32_t call;
  };
  // The position of a state here is its column in each row below. An entry left out of a row would
  // be a null pointer, not the empty string that means allowed, so a new state needs a text in
  // every row.
  const State states[] = {
      {"before sign-in", kOffline, kIdle},       {"signing in", kFetchingSettings, kIdle},
      {"registering", kOnline, kRegistering},    {"sign-in refused", kOnline, kUnregistered},
      {"registered", kOnline, kRegistered},      {"ringing out", kOnline, kRinging},
      {"connected", kOnline, kConnected},        {"offered", kOnline, kIncomingRinging},
      {"answered", kOnline, kIncomingConnected}, {"link lost in a call", kOffline, kConnected},
  };
  constexpr const char* kOk = "";
  constexpr const char* kNotSignedIn = "dial: not signed in";
  constexpr const char* kSigningIn = "dial: the sign-in is not finished";
  constexpr const char* kNoCall = "dtmf: no call is connected";
  constexpr const char* kNoOffer = "answer: no call is offered";
  constexpr const char* kNotUp = "mute: no call is up";
  struct Row {
    Kind kind;
    const char* refusals[std::size(states)];
  };
  // The connection counts before the call: with the link lost, dial says not signed in although
  // the call state is still connected. dtmf needs a connected call of either direction, mute also
  // works while ringing out, and hangup, sms and volume pass in every state listed.
  const Row rows[] = {
      {Kind::Dial,
       {kNotSignedIn, kSigningIn, kSigningIn, kNotSignedIn, kOk, kOk, kOk,
        "dial: a call is offered; answer or reject it first",
        "dial: a call is under way; hang up first", kNotSignedIn}},
      {Kind::Dtmf,
       {kNoCall, kNoCall, kNoCall, kNoCall, kNoCall, kNoCall, kOk, kNoCall, kOk, kNoCall}},
      {Kind::Answer,
       {kNoOffer, kNoOffer, kNoOffer, kNoOffer, kNoOffer, kNoOffer, kNoOffer, kOk, kNoOffer,
        kNoOffer}},
      {Kind::Mute, {kNotUp, kNotUp, kNotUp, kNotUp, kNotUp, kOk, kOk, kNotUp, kOk, kNotUp}},
      {Kind::HangUp, {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk}},
      {Kind::Sms, {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk}},
      {Kind::Volume, {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk}},
  };
  for (const Row& row : rows) {
    for (size_t i = 0; i < std::size(states); ++i) {
      EXPECT_EQ(CommandRefusal(row.kind, states[i].connection, states[i].call), row.refusals[i])
          << states[i].name;
    }
  }
  // These cover kinds without a row of their own, and the call states kIncomingCall and kCalling,
  // which the states above leave out.
  EXPECT_EQ(CommandRefusal(Kind::Ivr, kOffline, kIdle), "ivr: not signed in");
  EXPECT_EQ(CommandRefusal(Kind::Reject, kOnline, kRegistered), "reject: no call is offered");
  EXPECT_EQ(CommandRefusal(Kind::Reject, kOnline, kIncomingCall), "");
  EXPECT_EQ(CommandRefusal(Kind::Unmute, kOnline, kRegistered), "unmute: no call is up");
  EXPECT_EQ(CommandRefusal(Kind::Unmute, kOnline, kCalling), "");
}

}  // namespace
