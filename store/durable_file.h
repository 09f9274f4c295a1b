// Durable file operations: whole-file reads, crash-safe replacement and appends that either
// add all their bytes or none.
//
// Every file is opened as what a file of the data folder must be: a regular file of this
// user, reached without following a symbolic link and opened without waiting (O_NOFOLLOW,
// O_NONBLOCK, cleared once fstat has shown a regular file). A named pipe, a device, a
// folder, a link or a file of another user is refused with a message naming it and left as it
// is: nothing is read from it, written through it or put in its place.
//
// ReplaceFile writes a temporary file in the target's folder (made new with O_EXCL and written
// through the descriptor that made it, never opened again by name), flushes it to disk and
// renames it over the target, so a crash or a full disk leaves either the old or the new contents,
// never a mixture. AppendToFile truncates the file back to its old length when a write falls
// short. New files are created with mode 0600. A leftover temporary file from an interrupted
// replacement is never read; its name starts with the target's name and ".tmp-".
//
// Threads: any thread; concurrent writers of one file are the caller's to keep apart.
// These calls block on the disk and do not belong on a real-time path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "store/store_result.h"

// Owns one open file descriptor and closes it when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes now, so that a failing close is seen; false with errno set when it fails.
  bool Close();

 private:
  int fd_;
};

struct DataFileOpen {
  FileDescriptor fd;
  bool missing = false;  // there is no such file, and flags did not ask to create it
  std::string message;   // why it was not opened; empty when opened or missing
};

// Opens file with flags (O_RDONLY, O_RDWR or O_WRONLY, with O_APPEND or O_CREAT; never
// O_TRUNC) as a regular file of this user; a new file gets mode 0600. Never blocks on the
// kind of file it finds and never follows a link in the file's own name.
DataFileOpen OpenDataFile(const std::filesystem::path& file, int flags);
// The refusal for a name that is there but is not a regular file of this user; empty when it
// is one or when nothing has that name. Looks at the name itself, never at a link's target.
std::string DataFileProblem(const std::filesystem::path& file);

struct FileContents {
  enum class Status { kRead, kMissing, kFailed };
  Status status = Status::kMissing;
  std::string bytes;         // the file's raw bytes when read
  std::string message;       // why it could not be read
  unsigned permissions = 0;  // the file's permission bits when read
  bool tooLarge = false;     // failed because the file is larger than asked for
};

inline constexpr size_t kNoSizeLimit = static_cast<size_t>(-1);

// A file larger than maxBytes fails unread, with a message saying so.
FileContents ReadWholeFile(const std::filesystem::path& file, size_t maxBytes = kNoSizeLimit);

StoreResult ReplaceFile(const std::filesystem::path& file, std::string_view bytes);
StoreResult AppendToFile(const std::filesystem::path& file, std::string_view bytes);
// Cuts the file to zero bytes, creating it when missing.
StoreResult TruncateFile(const std::filesystem::path& file);
// Takes every access of group and others away from file.
StoreResult MakeFilePrivate(const std::filesystem::path& file);

// Removes the temporary files that interrupted replacements left in folder (names with
// ".tmp-" and six more characters after a file's name) once they are older than minAge, so a
// replacement still under way in another process keeps its file. Returns how many went.
int RemoveStaleTemporaries(const std::filesystem::path& folder,
                           std::filesystem::file_time_type::duration minAge);
