/*
 * Checks how the console program's command line is turned into settings or a problem text, and
 * that its help covers the commands and events. ParseConsoleArguments is run over a table of word
 * lists; ConsoleHelp is searched for fixed phrases.
 */
#include "cli/console_arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConsoleArguments, Table) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> dataDir;
    std::string audio;
    bool autoAnswer;
    bool help;
    std::string problem;
  };
  // A missing value differs from an empty one: --data-dir as the last word is a problem, while an
  // empty folder name is kept as a set but empty string, distinct from nullopt. --audio refuses an
  // empty setting already here. Parsing goes on past an option, so --auto-answer and -h both take
  // effect.
  const Case cases[] = {
      {{}, std::nullopt, "", false, false, ""},
      {{"--data-dir", "/tmp/x", "--audio", "none", "--auto-answer"},
       "/tmp/x",
       "none",
       true,
       false,
       ""},
      {{"--data-dir", ""}, "", "", false, false, ""},  // refused when the folder is prepared
      {{"--help"}, std::nullopt, "", false, true, ""},
      {{"--auto-answer", "-h"}, std::nullopt, "", true, true, ""},
      {{"--data-dir"}, std::nullopt, "", false, false, "--data-dir needs a value"},
      {{"--audio", ""}, std::nullopt, "", false, false, "--audio needs a setting"},
      {{"--verbose"}, std::nullopt, "", false, false, "unknown option: --verbose"},
  };
  for (const Case& c : cases) {
    const ConsoleArguments a = ParseConsoleArguments(c.words);
    const std::string line = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_EQ(a.dataDir, c.dataDir) << line;
    EXPECT_EQ(a.audio, c.audio) << line;
    EXPECT_EQ(a.autoAnswer, c.autoAnswer) << line;
    EXPECT_EQ(a.help, c.help) << line;
    EXPECT_EQ(a.problem, c.problem) << line;
  }
}

TEST(ConsoleArguments, HelpNamesEveryCommandAndEvent) {
  const std::string help = ConsoleHelp();
  // rfind with position 0 can match only at the start, so 0 means the help opens with the usage
  // text.
  EXPECT_EQ(help.rfind(ConsoleUsage(), 0), 0u);
  for (const char* word : {"account USER PASSWORD CALLERID",
                           "signin",
                           "dial NUMBER",
                           "hangup",
                           "answer, reject",
                           "dtmf KEY",
                           "sms RECIPIENTS TEXT",
                           "ivr",
                           "status",
                           "sleep MS",
                           "quit",
                           "status TEXT",
                           "error TEXT",
                           "balance TEXT",
                           "duration TEXT",
                           "title TEXT",
                           "footer TEXT",
                           "incoming",
                           "finished SECONDS",
                           "message TEXT",
                           "refused TEXT",
                           "SIGHUP"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

}  // namespace
