#include "store/record_file.h"

#include "store/durable_file.h"
#include "store/windows_text.h"

size_t WholeRecordsLength(std::string_view stored, size_t recordSize) {
  size_t delivered = 0;
  size_t whole = 0;
  for (size_t i = 0; i < stored.size() && stored[i] != kWindowsEndOfFile; ++i) {
    if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
    ++delivered;
    if (delivered % recordSize == 0) whole = i + 1;
  }
  return whole;
}

StoreResult AppendRecord(const std::filesystem::path& file, size_t recordSize,
                         std::string_view storedRecord) {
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
