// CallLogTable: the call log held compactly, for views that show many records at once.
//
// Read takes callLog.txt in blocks of kCallLogReadBlock bytes, undoing the Windows text-mode
// translation as the bytes stream past (a pair 0x0D 0x0A across two blocks included, reading
// ending at a 0x1A), so the file is never held whole. Each whole 200-byte record keeps only the
// texts it shows, one after another in one buffer, and an index entry of 8 bytes: about 40 bytes
// a record where the records themselves take 200. The reserved field, always written empty and
// never shown, is not kept. A trailing partial record is ignored, as LoadCallLog does.
//
// NewestDistinctNumbers gives what a number box offers from the log: the numbers of the newest
// records, each once, newest first, empty ones left out.
//
// Threads: a plain value; Read from any thread. Ownership: the table owns its texts; the views
// it hands out live as long as the table, unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_formats.h"

inline constexpr size_t kCallLogReadBlock = 1 << 20;

class CallLogTable {
 public:
  // A missing file gives an empty table; one that cannot be read too, with the reason in
  // refusal when given.
  static CallLogTable Read(const std::filesystem::path& folder, std::string* refusal = nullptr);

  size_t Size() const { return index_.size(); }
  // Records counted in file order, the oldest 0; index must be below Size().
  CallLogEntry Entry(size_t index) const;
  std::string_view Number(size_t index) const;
  std::string_view Time(size_t index) const;
  std::string_view Duration(size_t index) const;

  // Adds one record's texts (each cut to 49 bytes, as the record holds them).
  void Add(std::string_view number, std::string_view time, std::string_view duration);

 private:
  struct Texts {
    uint32_t start;  // of the number in texts_; time and duration follow it
    uint8_t numberLength;
    uint8_t timeLength;
    uint8_t durationLength;
  };
  std::string texts_;
  std::vector<Texts> index_;
};

std::vector<std::string> NewestDistinctNumbers(const CallLogTable& table, size_t most);
