// The console dialer's command line, and the help text it prints for --help.
//
//   corvane-cli [--data-dir DIR] [--audio device|none|file:IN.wav:OUT.wav] [--auto-answer]
//   corvane-cli --help
//
// Pure: words in, value out. Threads: any.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ConsoleArguments {
  std::optional<std::string> dataDir;  // unset: the user's own data folder; may be empty
  std::string audio;                   // empty: the setting of settings.ini
  bool autoAnswer = false;
  bool help = false;
  // What is wrong with the command line, as the user reads it; empty when it is sound.
  std::string problem;
};

ConsoleArguments ParseConsoleArguments(const std::vector<std::string>& words);

// The one-line usage, ending in a line break.
const char* ConsoleUsage();
// The usage, the options, the commands and the events, for --help.
const char* ConsoleHelp();
