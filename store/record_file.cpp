#include "store/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "store/durable_file.h"
#include "store/windows_text.h"

namespace {

// Whether the file ends on a record boundary, judged from its length and its last record
// alone: nothing when it cannot be opened (message set), false when the tail needs the whole
// file read to know.
std::optional<bool> EndsOnRecordBoundary(const std::filesystem::path& file, size_t recordSize,
                                         std::string& message) {
  const DataFileOpen opened = OpenDataFile(file, O_RDONLY);
  if (opened.missing) return true;
  if (!opened.fd.Valid()) {
    message = opened.message;
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(opened.fd.Get(), &info) != 0) return false;
  const auto size = static_cast<size_t>(info.st_size);
  if (size % recordSize != 0) return false;
  if (size == 0) return true;
  std::string last(recordSize, '\0');
  if (pread(opened.fd.Get(), last.data(), recordSize, static_cast<off_t>(size - recordSize)) !=
      static_cast<ssize_t>(recordSize)) {
    return false;
  }
  // A pair 0x0D 0x0A or a 0x1A makes the text-mode length differ from the raw one.
  return last.find("\r\n") == std::string::npos &&
         last.find(kWindowsEndOfFile) == std::string::npos && last.back() != '\r';
}

}  // namespace

size_t WholeRecordsLength(std::string_view stored, size_t recordSize) {
  size_t delivered = 0;
  size_t whole = 0;
  for (size_t i = 0; i < stored.size() && stored[i] != kWindowsEndOfFile; ++i) {
    // A CR LF pair is one delivered byte but two raw ones: with recordSize 2, the bytes a, CR, LF,
    // b give 3.
    if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
    ++delivered;
    if (delivered % recordSize == 0) whole = i + 1;
  }
  return whole;
}

StoreResult AppendRecord(const std::filesystem::path& file, size_t recordSize,
                         std::string_view storedRecord) {
  std::string message;
  const std::optional<bool> aligned = EndsOnRecordBoundary(file, recordSize, message);
  if (!aligned) return StoreResult::Failure(message);
  if (*aligned) return AppendToFile(file, storedRecord);

  const FileContents contents = ReadWholeFile(file);
  if (contents.status == FileContents::Status::kFailed) {
    return StoreResult::Failure(contents.message);
  }
  const std::string_view stored = contents.bytes;
  const size_t whole = WholeRecordsLength(stored, recordSize);
  if (whole == stored.size()) return AppendToFile(file, storedRecord);

  std::filesystem::path damaged = file;
  damaged += kDamagedSuffix;
  const StoreResult kept = AppendToFile(damaged, stored.substr(whole));
  if (!kept) return kept;
  std::string repaired(stored.substr(0, whole));
  repaired += storedRecord;
  return ReplaceFile(file, repaired);
}
