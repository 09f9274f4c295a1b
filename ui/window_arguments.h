// The desktop dialer's command line, read before anything of Qt starts, so that --help,
// --version and a mistyped option are answered without a display.
//
//   corvane [--no-account-dialog] [tel:NUMBER | callto:NUMBER]
//   corvane --help | --version
//
// Qt's own options (-platform NAME, -style NAME, -reverse, ...) are let through for the
// application object, with their values. Anything else that starts with '-' is refused.
//
// Pure: words in, value out. Threads: any.
#pragma once

#include <string>
#include <vector>

struct WindowArguments {
  bool help = false;
  bool version = false;
  // Opens the main window at once with the stored account, without the account dialog first.
  bool skipAccountDialog = false;
  std::string link;  // the last tel: or callto: link among the words; empty: none
  // What is wrong with the command line, as the user reads it; empty when it is sound.
  std::string problem;
};

WindowArguments ParseWindowArguments(const std::vector<std::string>& words);

// The one-line usage, ending in a line break.
const char* WindowUsage();
// The usage and the options, for --help.
const char* WindowHelp();
