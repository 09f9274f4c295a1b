// Durable file operations: whole-file reads, crash-safe replacement and appends that either
// add all their bytes or none.
//
// ReplaceFile writes a temporary file in the target's folder, flushes it to disk and renames
// it over the target, so a crash or a full disk leaves either the old or the new contents,
// never a mixture. AppendToFile truncates the file back to its old length when a write falls
// short. New files are created with mode 0600. A leftover temporary file from an interrupted
// replacement is never read; its name starts with the target's name and ".tmp-".
//
// Threads: any thread; concurrent writers of one file are the caller's to keep apart.
// These calls block on the disk and do not belong on a real-time path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "store/store_result.h"

struct FileContents {
  enum class Status { kRead, kMissing, kFailed };
  Status status = Status::kMissing;
  std::string bytes;    // the file's raw bytes when read
  std::string message;  // why it could not be read
};

FileContents ReadWholeFile(const std::filesystem::path& file);

StoreResult ReplaceFile(const std::filesystem::path& file, std::string_view bytes);
StoreResult AppendToFile(const std::filesystem::path& file, std::string_view bytes);
// Cuts the file to zero bytes, creating it when missing.
StoreResult TruncateFile(const std::filesystem::path& file);

// A new, empty temporary file (mode 0600) beside target, for writers that fill it themselves;
// empty path and a message in failure when it cannot be made.
std::filesystem::path MakeTemporaryBeside(const std::filesystem::path& target,
                                          StoreResult& failure);
// Removes the temporary files that interrupted replacements left in folder (names with
// ".tmp-" and six more characters after a file's name) once they are older than minAge, so a
// replacement still under way in another process keeps its file. Returns how many went.
int RemoveStaleTemporaries(const std::filesystem::path& folder,
                           std::filesystem::file_time_type::duration minAge);

// Flushes the finished temporary file to disk and renames it over target; the temporary file
// is removed when that fails.
StoreResult CommitTemporary(const std::filesystem::path& temporary,
                            const std::filesystem::path& target);
