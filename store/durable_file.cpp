#include "store/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/core_log.h"

namespace {

// Every open of ours: no link followed, no wait on a pipe or device, no controlling terminal.
constexpr int kDataFileFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string Why(const std::string& action, const std::filesystem::path& file) {
  return "Cannot " + action + " " + file.string() + ": " + std::strerror(errno);
}

// What a name that is not a regular file of this user is, in words; empty when it is one.
std::string KindProblem(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return info.st_uid == geteuid() ? "" : "belongs to another user";
  if (S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (S_ISFIFO(info.st_mode)) return "is a named pipe";
  if (S_ISDIR(info.st_mode)) return "is a folder";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "is a device";
  if (S_ISSOCK(info.st_mode)) return "is a socket";
  return "is not a regular file";
}

std::string Refusal(const std::filesystem::path& file, const std::string& problem) {
  return "The file " + file.string() + " " + problem +
         ", not a regular file of this user; it is left as it is";
}

// Writes every byte, retrying after interruptions and partial writes.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After 4 of 10 bytes are taken, the next write starts at the fifth byte with 6 to go.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Makes a rename or a new name in folder durable.
bool SyncFolder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent path, which stands for the current folder. A directory
  // can only be opened for reading, and fsync accepts that.
  FileDescriptor fd(
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.Valid() && fsync(fd.Get()) == 0;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

bool FileDescriptor::Close() {
  const int fd = std::exchange(fd_, -1);
  return close(fd) == 0;
}

std::string DataFileProblem(const std::filesystem::path& file) {
  struct stat info {};
  if (lstat(file.c_str(), &info) != 0) return {};
  const std::string problem = KindProblem(info);
  return problem.empty() ? "" : Refusal(file, problem);
}

DataFileOpen OpenDataFile(const std::filesystem::path& file, int flags) {
  DataFileOpen opened;
  opened.fd = FileDescriptor(open(file.c_str(), flags | kDataFileFlags, 0600));
  if (!opened.fd.Valid()) {
    const int error = errno;
    if (error == ENOENT && (flags & O_CREAT) == 0) {
      opened.missing = true;
      return opened;
    }
    // ELOOP for a link, ENXIO for a pipe nobody reads, EISDIR for a folder opened to write.
    opened.message = DataFileProblem(file);
    if (opened.message.empty()) {
      errno = error;
      opened.message = Why("open", file);
    }
    return opened;
  }
  struct stat info {};
  if (fstat(opened.fd.Get(), &info) != 0) {
    opened.message = Why("examine", file);
    opened.fd = FileDescriptor();
    return opened;
  }
  if (const std::string problem = KindProblem(info); !problem.empty()) {
    opened.message = Refusal(file, problem);
    opened.fd = FileDescriptor();
    return opened;
  }
  const int status = fcntl(opened.fd.Get(), F_GETFL);
  if (status < 0 || fcntl(opened.fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    opened.message = Why("open", file);
    opened.fd = FileDescriptor();
  }
  return opened;
}

namespace {

FileContents ReadWhole(const std::filesystem::path& file, size_t maxBytes) {
  DataFileOpen opened = OpenDataFile(file, O_RDONLY);
  if (opened.missing) return {FileContents::Status::kMissing, {}, {}, 0};
  if (!opened.fd.Valid()) return {FileContents::Status::kFailed, {}, opened.message, 0};
  const int fd = opened.fd.Get();
  struct stat info {};
  if (fstat(fd, &info) != 0) return {FileContents::Status::kFailed, {}, Why("examine", file), 0};
  const std::string tooLarge =
      file.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
  if (static_cast<size_t>(info.st_size) > maxBytes) {
    return {FileContents::Status::kFailed, {}, tooLarge, 0, true};
  }
  FileContents contents{
      FileContents::Status::kRead, {}, {}, static_cast<unsigned>(info.st_mode & 07777)};
  std::vector<char> chunk(65536);
  while (true) {
    const ssize_t count = read(fd, chunk.data(), chunk.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return {FileContents::Status::kFailed, {}, Why("read", file), 0};
    }
    if (count == 0) return contents;
    if (contents.bytes.size() + static_cast<size_t>(count) > maxBytes) {
      return {FileContents::Status::kFailed, {}, tooLarge, 0, true};  // it grew while being read
    }
    contents.bytes.append(chunk.data(), static_cast<size_t>(count));
  }
}

}  // namespace

FileContents ReadWholeFile(const std::filesystem::path& file, size_t maxBytes) {
  FileContents contents = ReadWhole(file, maxBytes);
  if (contents.status == FileContents::Status::kFailed) {
    CORVANE_LOG(kStore, kWarning, "refused to read: %s", contents.message.c_str());
  }
  return contents;
}

StoreResult ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  if (std::string problem = DataFileProblem(file); !problem.empty()) {
    return StoreResult::Failure(std::move(problem));
  }
  // mkostemp makes a new name of its own (O_EXCL), and the rename below replaces the name
  // itself: a link put in the target's place meanwhile is replaced, never written through.
  std::string temporary = file.string() + ".tmp-XXXXXX";
  FileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.Valid()) return StoreResult::Failure(Why("create a temporary file beside", file));
  StoreResult result;
  if (!WriteAll(fd.Get(), bytes) || fsync(fd.Get()) != 0 || !fd.Close()) {
    result = StoreResult::Failure(Why("write", file));
  } else if (rename(temporary.c_str(), file.c_str()) != 0) {
    result = StoreResult::Failure(Why("replace", file));
  }
  if (!result) {
    unlink(temporary.c_str());
    return result;
  }
  if (!SyncFolder(file.parent_path())) return StoreResult::Failure(Why("write", file));
  return result;
}

StoreResult AppendToFile(const std::filesystem::path& file, std::string_view bytes) {
  const DataFileOpen opened = OpenDataFile(file, O_WRONLY | O_APPEND | O_CREAT);
  if (!opened.fd.Valid()) return StoreResult::Failure(opened.message);
  const int fd = opened.fd.Get();
  struct stat before {};
  if (fstat(fd, &before) != 0) return StoreResult::Failure(Why("examine", file));
  if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
    const StoreResult result = StoreResult::Failure(Why("append to", file));
    if (ftruncate(fd, before.st_size) == 0) fsync(fd);
    return result;
  }
  if (before.st_size == 0 && !SyncFolder(file.parent_path())) {
    return StoreResult::Failure(Why("write", file));
  }
  return StoreResult::Success();
}

StoreResult TruncateFile(const std::filesystem::path& file) {
  DataFileOpen opened = OpenDataFile(file, O_WRONLY | O_CREAT);
  if (!opened.fd.Valid()) return StoreResult::Failure(opened.message);
  if (ftruncate(opened.fd.Get(), 0) != 0 || fsync(opened.fd.Get()) != 0 || !opened.fd.Close()) {
    return StoreResult::Failure(Why("empty", file));
  }
  if (!SyncFolder(file.parent_path())) return StoreResult::Failure(Why("empty", file));
  return StoreResult::Success();
}

StoreResult MakeFilePrivate(const std::filesystem::path& file) {
  const DataFileOpen opened = OpenDataFile(file, O_RDONLY);
  if (!opened.fd.Valid()) {
    return StoreResult::Failure(opened.missing ? "There is no file " + file.string()
                                               : opened.message);
  }
  struct stat info {};
  if (fstat(opened.fd.Get(), &info) != 0 || fchmod(opened.fd.Get(), info.st_mode & 0700) != 0) {
    return StoreResult::Failure(Why("make private", file));
  }
  return StoreResult::Success();
}

int RemoveStaleTemporaries(const std::filesystem::path& folder,
                           std::filesystem::file_time_type::duration minAge) {
  constexpr std::string_view kMarker = ".tmp-";
  constexpr size_t kUniqueLength = 6;  // the XXXXXX of mkostemp
  std::error_code error;
  const auto now = std::filesystem::file_time_type::clock::now();
  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const size_t marker = name.rfind(kMarker);
    // "settings.ini.tmp-a1B2c3" has its marker at 12, and 12 + 5 + 6 is its length of 23. Other
    // lengths, or nothing before the marker, are passed over.
    if (marker == std::string::npos || marker == 0 ||
        name.size() != marker + kMarker.size() + kUniqueLength) {
      continue;
    }
    std::error_code entryError;
    // is_regular_file follows links, so a link to a regular file is ruled out by the second test.
    if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError)) continue;
    const auto written = entry.last_write_time(entryError);
    if (entryError || now - written < minAge) continue;
    if (std::filesystem::remove(entry.path(), entryError)) ++removed;
  }
  return removed;
}
