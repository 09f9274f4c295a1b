// CORVANE_LOG's form: which categories it opens to which levels, what it does not understand,
// and that what is written reaches the sink whole, with its category and level.
#include "foundation/core_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Written {
  LogCategory category;
  LogLevel level;
  std::string text;
};
// Global because Keep is a plain function with no object to write into; the fixture empties it
// before each test.
std::vector<Written> written;

// Copies the text, so a record does not depend on how long the writer's buffer lives.
void Keep(LogCategory category, LogLevel level, std::string_view text) {
  written.push_back({category, level, std::string(text)});
}

// The log's levels and sink outlive a single test, so the constructor sets a known state and the
// destructor detaches Keep and puts the warning level back for whatever runs next in the process.
class CoreLogTest : public ::testing::Test {
 protected:
  CoreLogTest() {
    ConfigureLog("all=warning");
    written.clear();
    SetLogSink(&Keep);
  }
  ~CoreLogTest() override {
    SetLogSink(nullptr);
    ConfigureLog("all=warning");
  }
};

TEST_F(CoreLogTest, TheSpecOpensEachNamedCategoryToItsLevelAndNamesWhatItDoesNotKnow) {
  // Each row gives a spec, one category and level to ask about, and the expected complaint, empty
  // when all was understood. The last row mixes a known category with an unknown level and an
  // unknown category: both are named in the complaint, and agent stays closed to info.
  const struct {
    const char* levels;
    LogCategory category;
    LogLevel level;
    bool enabled;
    const char* problem;
  } cases[] = {
      {"", LogCategory::kAgent, LogLevel::kInfo, false, ""},
      {"", LogCategory::kAgent, LogLevel::kWarning, true, ""},
      {"agent=debug,net=info", LogCategory::kAgent, LogLevel::kDebug, true, ""},
      {"agent=debug,net=info", LogCategory::kNet, LogLevel::kDebug, false, ""},
      {"agent=debug,net=info", LogCategory::kNet, LogLevel::kInfo, true, ""},
      {"agent=debug,net=info", LogCategory::kAudio, LogLevel::kInfo, false, ""},
      {" store = info , ", LogCategory::kStore, LogLevel::kInfo, true, ""},
      {"debug", LogCategory::kSession, LogLevel::kDebug, true, ""},
      {"all=info", LogCategory::kAudio, LogLevel::kInfo, true, ""},
      {"audio=off", LogCategory::kAudio, LogLevel::kError, false, ""},
      {"agent=loud,radio=debug", LogCategory::kAgent, LogLevel::kInfo, false,
       "CORVANE_LOG: not understood: agent=loud, radio=debug"},
  };
  for (const auto& c : cases) {
    // Gives each row the same start, so that what "debug" opened in one row cannot decide the
    // result of a later one.
    ConfigureLog("all=warning");
    EXPECT_EQ(ConfigureLog(c.levels), c.problem) << c.levels;
    EXPECT_EQ(LogEnabled(c.category, c.level), c.enabled)
        << c.levels << " " << LogCategoryName(c.category) << " " << LogLevelName(c.level);
  }
}

TEST_F(CoreLogTest, OnlyAnOpenLevelIsFormattedAndALongLineIsCutNotLost) {
  ConfigureLog("net=info");
  int formatted = 0;
  // Counts how often a log argument is evaluated. Had the closed debug line called it, the info
  // line would read "connection 2 closed" instead of 1.
  const auto count = [&formatted] { return ++formatted; };
  CORVANE_LOG(kNet, kDebug, "not %d", count());
  CORVANE_LOG(kNet, kInfo, "connection %d closed", count());
  EXPECT_EQ(formatted, 1) << "a closed level does not even format its arguments";
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].category, LogCategory::kNet);
  EXPECT_EQ(written[0].level, LogLevel::kInfo);
  EXPECT_EQ(written[0].text, "connection 1 closed");
  // A warning passes because net=info also opens the more severe levels. Of the 5000 characters
  // the sink must get the first 999, as one record.
  CORVANE_LOG(kNet, kWarning, "%s", std::string(5000, 'x').c_str());
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1].text, std::string(999, 'x'));
}

}  // namespace
