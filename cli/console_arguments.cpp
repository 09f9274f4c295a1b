/*
 * Turns the words of the command line into a ConsoleArguments value and holds the texts that
 * explain them. Parsing prints nothing and does not exit: a mistake comes back as a sentence in
 * problem, and a request for help as a flag, so the caller decides what to do with either.
 */
#include "cli/console_arguments.h"

namespace {

constexpr char kUsage[] =
    "usage: corvane-cli [--data-dir DIR] [--audio device|none|file:IN.wav:OUT.wav] "
    "[--auto-answer]\n"
    "       corvane-cli --help | --version\n";

// Opens with the same lines as kUsage, so a new option has to be added to both. Commands and
// limits are plain text here, such as 0 to 86400000 for sleep, while ParseCommand checks against
// its own table and constants; the two must be changed together.
constexpr char kHelp[] =
    "usage: corvane-cli [--data-dir DIR] [--audio device|none|file:IN.wav:OUT.wav] "
    "[--auto-answer]\n"
    "       corvane-cli --help | --version\n"
    "\n"
    "The dialer, driven by commands on standard input; events on standard output.\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR    the folder of the account, contacts, call log and settings.ini\n"
    "                    (default: $XDG_DATA_HOME/corvane or ~/.local/share/corvane)\n"
    "  --audio SETTING   device, none or file:IN.wav:OUT.wav, in place of [audio] Device\n"
    "  --auto-answer     answer every offered call at once\n"
    "  --help            print this text and exit\n"
    "  --version         print the version and exit (as the first argument)\n"
    "\n"
    "Commands, one a line (end of input means quit):\n"
    "  account USER PASSWORD CALLERID   save the account\n"
    "  signin                           sign in with the saved account\n"
    "  dial NUMBER                      place a call\n"
    "  hangup                           end the call, or cancel a sign-in under way\n"
    "  answer, reject                   answer or refuse the offered call\n"
    "  dtmf KEY                         send one key (0-9, * or #) during a call\n"
    "  mute, unmute                     send silence in place of the microphone, or stop\n"
    "                                   (during a call of one's own; each call starts unmuted)\n"
    "  volume [PERCENT]                 set the speaker volume (0 to 100, kept in settings.ini),\n"
    "                                   or print it\n"
    "  sms RECIPIENTS TEXT...           send an SMS (recipients comma-separated)\n"
    "  ivr                              dial the operator's IVR number\n"
    "  status                           print every status line now\n"
    "  sleep MS                         hold further commands back for MS milliseconds\n"
    "                                   (0 to 86400000)\n"
    "  quit                             end the call, sign off and exit\n"
    "SIGINT, SIGTERM and SIGHUP end the dialer as quit does; a second signal ends it at once.\n"
    "\n"
    "Events, one a line:\n"
    "  status TEXT          the status line\n"
    "  error TEXT           the dialer's error line\n"
    "  balance TEXT         the balance line\n"
    "  duration TEXT        the running or last call time\n"
    "  title TEXT, footer TEXT   the operator's dialer name and footer\n"
    "  incoming             a call is offered\n"
    "  finished SECONDS     a call ended and was logged\n"
    "  muted, unmuted       the call now sends silence, or the microphone again\n"
    "  volume PERCENT       the speaker volume, after the volume command\n"
    "  message TEXT         a message the window would show in a box\n"
    "  refused TEXT         a command that cannot work now, or is mistyped, and why\n"
    "An event whose text became empty is printed as the bare word.\n";

}  // namespace

// The program's own name must be left out of words, because the first word is already read as an
// option. When an option is repeated, the last value stands.
ConsoleArguments ParseConsoleArguments(const std::vector<std::string>& words) {
  ConsoleArguments a;
  // The first problem ends the loop, and what was set before it stays set: "--help --bogus"
  // returns both help and a problem.
  for (size_t i = 0; i < words.size() && a.problem.empty(); ++i) {
    const std::string& word = words[i];
    const bool hasValue = i + 1 < words.size();
    if (word == "--help" || word == "-h") {
      a.help = true;
    } else if (word == "--data-dir" && hasValue) {
      // The next word is taken whatever it looks like, so "--data-dir --help" names a folder
      // called --help and does not ask for help.
      a.dataDir = words[++i];
    } else if (word == "--audio" && hasValue) {
      a.audio = words[++i];
      // An empty audio already means the setting of settings.ini, so an empty value given on
      // purpose could not be told from no option at all.
      if (a.audio.empty()) a.problem = "--audio needs a setting";
    } else if (word == "--auto-answer") {
      // Reached by these two options only as the last word, since the branches above take them
      // whenever a value follows.
      a.autoAnswer = true;
    } else if (word == "--data-dir" || word == "--audio") {
      a.problem = word + " needs a value";
    } else {
      a.problem = "unknown option: " + word;
    }
  }
  return a;
}

const char* ConsoleUsage() {
  return kUsage;
}

const char* ConsoleHelp() {
  return kHelp;
}
