// The dialer's application-data folder and the names of the files it keeps there.
//
// FindDataFolder is the one place that reads the environment: $XDG_DATA_HOME/corvane, or
// ~/.local/share/corvane when XDG_DATA_HOME is unset, empty or not an absolute path.
// PrepareDataFolder readies that folder, or one the user names (the console dialer's
// --data-dir): the folder (and any missing parent) is created with mode 0700; an existing
// folder loses every access of group and others, as it holds the password key, and must be
// one the user can read, write and enter. Temporary files that interrupted replacements left
// there (durable_file.h) are removed once they are a minute old. Every other store operation takes
// the folder as an argument, so the console dialer's --data-dir and the tests' temporary folders
// work the same way.
//
// Threads: any thread; FindDataFolder reads the environment, which nothing may change meanwhile.
#pragma once

#include <filesystem>
#include <string>

inline constexpr char kAccountFileName[] = "Sample.txt";
inline constexpr char kContactsFileName[] = "contact.txt";
inline constexpr char kCallLogFileName[] = "callLog.txt";
inline constexpr char kSettingsFileName[] = "settings.ini";
inline constexpr char kPasswordKeyFileName[] = "password.key";

struct DataFolderLookup {
  std::filesystem::path folder;  // empty when no folder could be found or made
  std::string message;           // why not; empty when found
  bool tightened = false;        // an existing folder was open to others and was made private

  bool Found() const { return !folder.empty(); }
};

DataFolderLookup FindDataFolder();
// An empty path is refused.
DataFolderLookup PrepareDataFolder(const std::filesystem::path& folder);
