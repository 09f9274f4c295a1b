// The console dialer's commands: one a line on standard input, parsed into a Command.
//
//   account USER PASSWORD CALLERID   signin   dial NUMBER   hangup   answer   reject
//   dtmf KEY   mute   unmute   volume [PERCENT]   sms RECIPIENTS TEXT…   ivr   status
//   sleep MS   quit
//
// A mistyped line is Invalid with the reason; CommandRefusal tells whether a well-formed
// command can work in the dialer's present state. The console prints both as "refused TEXT".
//
// Pure: text in, value out. Threads: any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The longest pause "sleep" takes: one day.
inline constexpr int64_t kLongestSleepMs = 86400000;

struct Command {
  enum class Kind {
    Empty,
    Account,
    SignIn,
    Dial,
    HangUp,
    Answer,
    Reject,
    Dtmf,
    Mute,
    Unmute,
    Volume,
    Sms,
    Ivr,
    Status,
    Sleep,
    Quit,
    Invalid,
  };
  Kind kind = Kind::Empty;
  std::vector<std::string> args;  // the words after the command; for sms: recipients, text
  int64_t milliseconds = 0;       // for Sleep: 0 to kLongestSleepMs
  int percent = -1;               // for Volume: 0 to 100, or -1 to ask for the volume
  std::string problem;            // for Invalid: what is wrong, as the user reads it
};

Command ParseCommand(const std::string& line);

// Why the command cannot work with the agent in these states (its connection state and the
// image's call state), as the user reads it: the session's phase rule (session_phase.h) after
// the command's name; empty when it can.
std::string CommandRefusal(Command::Kind kind, int32_t connectionState, int32_t callState);
