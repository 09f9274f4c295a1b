#include "store/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/durable_file.h"

namespace {

// A replacement takes milliseconds; a temporary file this old is one nobody will finish.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(1);

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  // A relative HOME would depend on the current directory, so it is passed over for the user
  // database.
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> scratch(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when the user has no entry, so found is tested too. pw_dir points
  // into scratch, and the returned path copies it before scratch goes.
  if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

std::filesystem::path DataHome() {
  const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return xdgDataHome;
  const std::filesystem::path home = HomeFolder();
  if (home.empty()) return {};
  return home / ".local" / "share";
}

// Creates each missing folder along path with mode 0700; false with errno set on failure.
bool MakePrivateFolders(const std::filesystem::path& path) {
  std::filesystem::path partial;
  for (const auto& component : path) {
    partial /= component;
    // For "/a/b" this tries "/", "/a" and "/a/b" in turn. Folders that exist give EEXIST and keep
    // their mode.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  // EEXIST is also what a plain file at the path gives, so the end result must be shown to be a
  // folder. errno is set by hand because stat succeeded and the caller puts errno into its
  // message.
  if (stat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

DataFolderLookup Refused(std::string message) {
  DataFolderLookup lookup;
  lookup.message = std::move(message);
  return lookup;
}

}  // namespace

DataFolderLookup PrepareDataFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return Refused("No folder was named for the dialer's files");
  if (!MakePrivateFolders(folder)) {
    return Refused("Cannot create the folder " + folder.string() + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    return Refused("Cannot use the folder " + folder.string() + ": " + std::strerror(errno));
  }
  DataFolderLookup lookup;
  // The mask 077 picks the bits of group and others: 0755 leaves 055, so the folder is changed to
  // 0700. The owner's bits are kept, never added to: 0555 becomes 0500.
  if ((info.st_mode & 077) != 0) {
    if (chmod(folder.c_str(), info.st_mode & 0700) != 0) {
      return Refused("The folder " + folder.string() +
                     " is open to other users and cannot be made private: " + std::strerror(errno));
    }
    lookup.tightened = true;
  }
  // Tested after the mode change, so it judges the folder as it will be used; an owner without
  // write permission is normally refused here.
  if (access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
    return Refused("Cannot use the folder " + folder.string() + ": " + std::strerror(errno));
  }
  // Leftovers of replacements a crash or kill interrupted; they may hold a protected password.
  RemoveStaleTemporaries(folder, kStaleTemporaryAge);
  // Set last, so Found is true only when every step above has succeeded.
  lookup.folder = folder;
  return lookup;
}

DataFolderLookup FindDataFolder() {
  const std::filesystem::path dataHome = DataHome();
  if (dataHome.empty()) return Refused("No home folder is known for the dialer's files");
  return PrepareDataFolder(dataHome / "corvane");
}
