/*
 * Sorts the command-line words one by one into a WindowArguments value: the dialer's own options,
 * a dial link, and Qt's options, which are recognised only to be let past. The first word that
 * fits nowhere fills problem and ends the reading, while whatever was set before it stays set. The
 * usage and help texts are fixed strings, handed out as they are.
 */
#include "ui/window_arguments.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ui/dial_link.h"

namespace {

constexpr char kUsage[] =
    "usage: corvane [--no-account-dialog] [tel:NUMBER | callto:NUMBER]\n"
    "       corvane --help | --version\n";

constexpr char kHelp[] =
    "usage: corvane [--no-account-dialog] [tel:NUMBER | callto:NUMBER]\n"
    "       corvane --help | --version\n"
    "\n"
    "The desktop dialer. It opens the account dialog, then the main window, which signs in\n"
    "with the stored account.\n"
    "\n"
    "Options:\n"
    "  --no-account-dialog  open the main window at once with the stored account\n"
    "  tel:NUMBER, callto:NUMBER\n"
    "                       put the number into the number box of the window already\n"
    "                       running, or of this one when none runs\n"
    "  --help               print this text and exit\n"
    "  --version            print the version and exit\n"
    "\n"
    "Files: $XDG_DATA_HOME/corvane (default ~/.local/share/corvane) holds the account,\n"
    "the contacts, the call log and settings.ini.\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are passed to Qt.\n";

// Qt's application options: those followed by a value, and the flags.
constexpr std::array<std::string_view, 15> kQtOptionsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title",   "visual"};
// Kept apart from the options above because a flag uses up no following word: a flag listed there
// would swallow the word after it, and an option listed here would leave its value to be read as a
// word of its own.
constexpr std::array<std::string_view, 6> kQtFlags = {"reverse", "widgetcount", "nograb",
                                                      "dograb",  "sync",        "testability"};

// The option's name without its one or two leading dashes.
std::string_view QtOptionName(std::string_view word) {
  // Needs a non-empty word, which the caller's size check ensures. "-style" and "--style" both
  // give "style"; "--" gives an empty name, which is in neither list.
  word.remove_prefix(1);
  if (!word.empty() && word.front() == '-') word.remove_prefix(1);
  return word;
}

bool Contains(const auto& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

WindowArguments ParseWindowArguments(const std::vector<std::string>& words) {
  WindowArguments a;
  for (size_t i = 0; i < words.size() && a.problem.empty(); ++i) {
    const std::string& word = words[i];
    if (word == "--help" || word == "-h") {
      a.help = true;
    } else if (word == "--version") {
      a.version = true;
    } else if (word == "--no-account-dialog") {
      a.skipAccountDialog = true;
    } else if (IsDialLink(word)) {
      a.link = word;
    } else if (word.size() > 1 && word.front() == '-') {
      const std::string_view name = QtOptionName(word);
      if (Contains(kQtFlags, name)) continue;
      if (!Contains(kQtOptionsWithValue, name)) {
        a.problem = "unknown option: " + word;
      } else if (i + 1 < words.size()) {
        // Steps over the value unread, so in "-title --help" the second word does not set help.
        ++i;
      } else {
        a.problem = word + " needs a value";
      }
    } else {
      // A lone "-" ends here too, since the option branch takes only words longer than one
      // character.
      a.problem = "unexpected argument: " + word;
    }
  }
  return a;
}

const char* WindowUsage() {
  return kUsage;
}

const char* WindowHelp() {
  return kHelp;
}
