// The console dialer's commands: one a line on standard input, parsed into a Command.
//
//   account USER PASSWORD CALLERID   signin   dial NUMBER   hangup   answer   reject
//   dtmf KEY   sms RECIPIENTS TEXT…   ivr   status   sleep MS   quit
//
// Pure: text in, value out. Threads: any.
#pragma once

#include <string>
#include <vector>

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
    Sms,
    Ivr,
    Status,
    Sleep,
    Quit,
    Invalid,
  };
  Kind kind = Kind::Empty;
  std::vector<std::string> args;  // the words after the command; for sms: recipients, text
  std::string problem;            // for Invalid: what is wrong, as the user reads it
};

Command ParseCommand(const std::string& line);
