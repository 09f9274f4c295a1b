// The desktop dialer's command line: read before Qt starts, so it is answered without a display.
#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>

#include "ui/window_arguments.h"

namespace {

// Checks the command line at two levels: ParseWindowArguments is called directly on a table of
// word lists, then the built program runs as a child process for its exit status and both output
// streams. Each row compares every field of the result, so it also shows that an option sets
// nothing beyond its own. The words leave out the program's name.
TEST(WindowArguments, TellsOptionsLinksAndQtsOwnFromMistakes) {
  // Of two links the last wins: "callto:1" then "tel:2" gives "tel:2". A Qt option takes its value
  // along, so "offscreen" after "-platform" is no unexpected argument, while "-platform" alone is
  // a problem.
  const struct {
    std::vector<std::string> words;
    bool help, version, skip;
    const char* link;
    const char* problem;
  } cases[] = {
      {{}, false, false, false, "", ""},
      {{"--help"}, true, false, false, "", ""},
      {{"-h"}, true, false, false, "", ""},
      {{"--version"}, false, true, false, "", ""},
      {{"--no-account-dialog", "tel:+1 555"}, false, false, true, "tel:+1 555", ""},
      {{"callto:1", "tel:2"}, false, false, false, "tel:2", ""},
      {{"-platform", "offscreen", "-reverse", "--style", "Fusion"}, false, false, false, "", ""},
      {{"--frobnicate"}, false, false, false, "", "unknown option: --frobnicate"},
      {{"-x"}, false, false, false, "", "unknown option: -x"},
      {{"-platform"}, false, false, false, "", "-platform needs a value"},
      {{"5551234"}, false, false, false, "", "unexpected argument: 5551234"},
  };
  for (const auto& c : cases) {
    const WindowArguments a = ParseWindowArguments(c.words);
    // front() on an empty vector is undefined, so the row without words gets a label of its own.
    const std::string shown = c.words.empty() ? "(none)" : c.words.front();
    EXPECT_EQ(a.help, c.help) << shown;
    EXPECT_EQ(a.version, c.version) << shown;
    EXPECT_EQ(a.skipAccountDialog, c.skip) << shown;
    EXPECT_EQ(a.link, c.link) << shown;
    EXPECT_EQ(a.problem, c.problem) << shown;
  }
}

struct ProgramRun {
  int status;
  QString out, err;
};

// The program with no display at all and the X11 platform asked for, so that anything that
// starts Qt's GUI would abort.
ProgramRun RunWithoutDisplay(const QStringList& arguments) {
  QProcess process;
  // Starts from the test's own environment and changes just the display settings, so whatever else
  // the program needs to start stays in place.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(CORVANE_WINDOW_PATH), arguments);
  // Waits up to 30 seconds. EXPECT rather than ASSERT, since ASSERT returns without a value and
  // this function must return one.
  EXPECT_TRUE(process.waitForFinished(30000));
  // An exit code means something only after a normal exit; a crash becomes -1, which matches
  // neither the 0 nor the 2 the test expects.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

TEST(WindowCommandLine, HelpAndVersionAnswerWithoutADisplayAndAMistakeEndsWithUsage) {
  const ProgramRun help = RunWithoutDisplay({QStringLiteral("--help")});
  EXPECT_EQ(help.status, 0) << help.err.toStdString();
  EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: corvane "))) << help.out.toStdString();
  EXPECT_TRUE(help.out.contains(QStringLiteral("--no-account-dialog")));
  EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

  const ProgramRun version = RunWithoutDisplay({QStringLiteral("--version")});
  EXPECT_EQ(version.status, 0) << version.err.toStdString();
  EXPECT_TRUE(version.out.startsWith(QStringLiteral("corvane "))) << version.out.toStdString();

  const ProgramRun wrong = RunWithoutDisplay({QStringLiteral("--frobnicate")});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_TRUE(wrong.out.isEmpty());
  // The whole of standard error is compared, the problem line and then the usage, so one stray
  // warning would fail the test.
  EXPECT_EQ(wrong.err, QString::fromLatin1("corvane: unknown option: --frobnicate\n") +
                           QString::fromLatin1(WindowUsage()));
}

}  // namespace
