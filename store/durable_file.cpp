#include "store/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string Why(const std::string& action, const std::filesystem::path& file) {
  return "Cannot " + action + " " + file.string() + ": " + std::strerror(errno);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes now, so that a failing close is seen; false with errno set when it fails.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// Writes every byte, retrying after interruptions and partial writes.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Makes a rename or a new name in folder durable.
bool SyncFolder(const std::filesystem::path& folder) {
  FileDescriptor fd(
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.Valid() && fsync(fd.Get()) == 0;
}

}  // namespace

FileContents ReadWholeFile(const std::filesystem::path& file) {
  FileDescriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno == ENOENT) return {FileContents::Status::kMissing, {}, {}};
    return {FileContents::Status::kFailed, {}, Why("open", file)};
  }
  FileContents contents{FileContents::Status::kRead, {}, {}};
  std::vector<char> chunk(65536);
  while (true) {
    const ssize_t count = read(fd.Get(), chunk.data(), chunk.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return {FileContents::Status::kFailed, {}, Why("read", file)};
    }
    if (count == 0) return contents;
    contents.bytes.append(chunk.data(), static_cast<size_t>(count));
  }
}

std::filesystem::path MakeTemporaryBeside(const std::filesystem::path& target,
                                          StoreResult& failure) {
  std::string pattern = target.string() + ".tmp-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    failure = StoreResult::Failure(Why("create a temporary file beside", target));
    return {};
  }
  close(fd);
  return pattern;
}

StoreResult CommitTemporary(const std::filesystem::path& temporary,
                            const std::filesystem::path& target) {
  StoreResult result;
  {
    FileDescriptor fd(open(temporary.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.Valid() || fsync(fd.Get()) != 0 || !fd.Close()) {
      result = StoreResult::Failure(Why("write", target));
    }
  }
  if (result && rename(temporary.c_str(), target.c_str()) != 0) {
    result = StoreResult::Failure(Why("replace", target));
  }
  if (!result) {
    unlink(temporary.c_str());
    return result;
  }
  if (!SyncFolder(target.parent_path())) return StoreResult::Failure(Why("write", target));
  return result;
}

StoreResult ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  StoreResult failure;
  const std::filesystem::path temporary = MakeTemporaryBeside(file, failure);
  if (temporary.empty()) return failure;
  bool written = false;
  {
    FileDescriptor fd(open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    written = fd.Valid() && WriteAll(fd.Get(), bytes) && fd.Close();
  }
  if (!written) {
    const StoreResult result = StoreResult::Failure(Why("write", file));
    unlink(temporary.c_str());
    return result;
  }
  return CommitTemporary(temporary, file);
}

StoreResult AppendToFile(const std::filesystem::path& file, std::string_view bytes) {
  FileDescriptor fd(open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.Valid()) return StoreResult::Failure(Why("open", file));
  struct stat before {};
  if (fstat(fd.Get(), &before) != 0) return StoreResult::Failure(Why("examine", file));
  if (!WriteAll(fd.Get(), bytes) || fsync(fd.Get()) != 0) {
    const StoreResult result = StoreResult::Failure(Why("append to", file));
    if (ftruncate(fd.Get(), before.st_size) == 0) fsync(fd.Get());
    return result;
  }
  if (before.st_size == 0 && !SyncFolder(file.parent_path())) {
    return StoreResult::Failure(Why("write", file));
  }
  return StoreResult::Success();
}

StoreResult TruncateFile(const std::filesystem::path& file) {
  FileDescriptor fd(open(file.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.Valid()) return StoreResult::Failure(Why("empty", file));
  if (fsync(fd.Get()) != 0 || !fd.Close()) return StoreResult::Failure(Why("empty", file));
  if (!SyncFolder(file.parent_path())) return StoreResult::Failure(Why("empty", file));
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
    if (marker == std::string::npos || marker == 0 ||
        name.size() != marker + kMarker.size() + kUniqueLength) {
      continue;
    }
    std::error_code entryError;
    if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError)) continue;
    const auto written = entry.last_write_time(entryError);
    if (entryError || now - written < minAge) continue;
    if (std::filesystem::remove(entry.path(), entryError)) ++removed;
  }
  return removed;
}
