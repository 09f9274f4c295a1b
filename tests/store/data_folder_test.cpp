/*
 * Checks how the data folder is chosen, created, made private and cleared of old temporaries,
 * using real folders under temporary roots. FindDataFolder depends on the process environment, so
 * tests set the variables through ScopedVariable before calling it and get the old values back at
 * scope end. PrepareDataFolder is handed a path instead. As the environment belongs to the whole
 * process, these tests must not run side by side in threads.
 */
#include "store/data_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/store/store_test_support.h"

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) previous_ = old;
    // An unset variable and one set to empty text both leave previous_ empty, so this flag tells
    // the destructor which state to restore.
    hadValue_ = getenv(name) != nullptr;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() {
    if (hadValue_) {
      setenv(name_, previous_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer, so the name must outlive this object; the tests pass literals. setenv
  // copies the value, so that one may be a temporary.
  const char* name_;
  std::string previous_;
  bool hadValue_ = false;
};

mode_t ModeOf(const std::filesystem::path& path) {
  // Zeroed so that a failed stat yields mode 0, which does not match the 0700 the tests expect.
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(DataFolder, FollowsXdgDataHomeAndCreatesAPrivateFolder) {
  const TempFolder root;
  const ScopedVariable xdg("XDG_DATA_HOME", (root / "data").c_str());
  const DataFolderLookup lookup = FindDataFolder();
  ASSERT_TRUE(lookup.Found()) << lookup.message;
  EXPECT_EQ(lookup.folder, root / "data" / "corvane");
  EXPECT_EQ(ModeOf(lookup.folder), 0700u);
  EXPECT_EQ(FindDataFolder().folder, lookup.folder);
}

TEST(DataFolder, FallsBackToHomeWhenXdgDataHomeIsUnsetOrRelative) {
  const TempFolder home;
  const ScopedVariable homeVariable("HOME", home.Path().c_str());
  // The cast lets the list be deduced as const char*, which a bare nullptr among literals would
  // prevent.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    const ScopedVariable xdgVariable("XDG_DATA_HOME", xdg);
    const DataFolderLookup lookup = FindDataFolder();
    EXPECT_EQ(lookup.folder, home / ".local" / "share" / "corvane") << (xdg ? xdg : "unset");
  }
  EXPECT_EQ(ModeOf(home / ".local"), 0700u);
}

TEST(DataFolder, ReportsAFolderThatCannotBeMade) {
  const TempFolder root;
  WriteRaw(root / "file", "not a folder");
  const ScopedVariable xdg("XDG_DATA_HOME", (root / "file").c_str());
  const DataFolderLookup lookup = FindDataFolder();
  EXPECT_FALSE(lookup.Found());
  EXPECT_FALSE(lookup.message.empty());
}

TEST(DataFolder, PreparedFolderIsPrivateAndUsable) {
  const TempFolder root;
  WriteRaw(root / "file", "not a folder");
  std::filesystem::create_directory(root / "shared");
  chmod((root / "shared").c_str(), 0755);
  struct Case {
    std::filesystem::path folder;
    bool found;
    bool tightened;
    const char* messageStart;
  };
  // A new folder is private from the start and does not count as tightened, while shared goes from
  // 0755 to 0700 and does. An empty messageStart matches any message.
  const Case cases[] = {
      {root / "new" / "deeper", true, false, ""},
      {root / "shared", true, true, ""},
      {"", false, false, "No folder was named"},
      {root / "file", false, false, "Cannot create the folder"},
  };
  for (const Case& c : cases) {
    const DataFolderLookup lookup = PrepareDataFolder(c.folder);
    EXPECT_EQ(lookup.Found(), c.found) << c.folder;
    EXPECT_EQ(lookup.tightened, c.tightened) << c.folder;
    EXPECT_TRUE(lookup.message.starts_with(c.messageStart)) << c.folder << ": " << lookup.message;
    if (c.found) {
      EXPECT_EQ(ModeOf(c.folder), 0700u) << c.folder;
    }
  }
}

TEST(DataFolder, OpeningItRemovesStaleTemporariesOfInterruptedSaves) {
  const TempFolder root;
  const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const auto stale = [&](const std::string& name) {
    WriteRaw(root / name, "a copy of the account");
    // Set after the write, which would bring the time back to now.
    std::filesystem::last_write_time(root / name, hourAgo);
  };
  stale("Sample.txt.tmp-a1B2c3");
  stale("callLog.txt.tmp-XyZ789");
  WriteRaw(root / "contact.txt.tmp-Fresh1", "a save under way");
  // Old enough to go, but neither the part before .tmp- nor the five-letter ending has the form of
  // the two names that are removed.
  stale("notes.tmp-short");
  stale("Sample.txt");
  ASSERT_TRUE(PrepareDataFolder(root.Path()).Found());
  EXPECT_FALSE(std::filesystem::exists(root / "Sample.txt.tmp-a1B2c3"));
  EXPECT_FALSE(std::filesystem::exists(root / "callLog.txt.tmp-XyZ789"));
  EXPECT_TRUE(std::filesystem::exists(root / "contact.txt.tmp-Fresh1"));
  EXPECT_TRUE(std::filesystem::exists(root / "notes.tmp-short"));
  EXPECT_TRUE(std::filesystem::exists(root / "Sample.txt"));
}

}  // namespace
