/*
 * Compares CallLogTable, which reads the log in blocks, with LoadCallLog, which serves as the
 * reference for the same file. The stored bytes are laid out so that newline pairs, a lone 0D and
 * an end-of-file byte meet the edge between two blocks or the end of the file. A second test fills
 * a table by hand and checks the list of recently used numbers.
 */
#include "store/call_log_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/call_log_store.h"
#include "store/data_folder.h"
#include "tests/store/store_test_support.h"

namespace {

using namespace std::string_literals;

// Copies the table into the form LoadCallLog returns, so the two can be compared as a whole.
std::vector<CallLogEntry> Entries(const CallLogTable& table) {
  std::vector<CallLogEntry> entries;
  for (size_t i = 0; i < table.Size(); ++i) entries.push_back(table.Entry(i));
  return entries;
}

// The number differs for each n and the duration is empty for odd n, so a lost or repeated record
// shows in the comparison. newlineAt 0 means no newline.
std::string Record(int n, size_t newlineAt = 0) {
  std::string record = EncodeCallLogRecord(
      {"", std::to_string(5550000 + n), "2024-03-05.17:04:09", n % 2 == 0 ? "01:15" : ""});
  if (newlineAt > 0) record[newlineAt] = '\n';  // in a field's unused bytes
  return record;
}

// Records as a text-mode write stores them, up to `bytes` bytes on disk.
std::string StoredRecords(size_t bytes) {
  std::string stored;
  // Adds whole records only. They hold no newline, so their length in memory is also their length
  // on disk.
  for (int n = 0; stored.size() + kCallLogRecordSize <= bytes; ++n) stored += Record(n);
  return stored;
}

TEST(CallLogTable, ReadsInBlocksWhatAWholeReadOfTheFileGives) {
  const size_t block = kCallLogReadBlock;
  const std::string beforeBoundary = StoredRecords(block - 1);
  // Offset within the next record that lands on the block's last byte. With a block of 4096 bytes,
  // for example, 20 records take 4000 bytes and this would be 95.
  const size_t into = block - 1 - beforeBoundary.size();  // where the block's last byte falls
  std::string straddling = Record(7, into);
  // Stores the newline as 0D 0A, with 0D as the last byte of the first block and 0A as the first
  // byte of the second. The reader has to carry the 0D over to join the pair.
  straddling.replace(into, 1, "\r\n");
  const struct {
    const char* what;
    std::string stored;
  } cases[] = {
      {"no records", ""},
      {"three records", Record(1) + Record(2) + Record(3)},
      {"a pair 0D 0A across two blocks", beforeBoundary + straddling + Record(8)},
      {"a lone 0D at a block's end", beforeBoundary + Record(7).replace(into, 1, "\r") + Record(8)},
      {"a 0D as the last byte", Record(1) + Record(2).substr(0, 199) + "\r"},
      {"a 1A in the second block", beforeBoundary + Record(7) + Record(8) + "\x1A"s + Record(9)},
      {"a partial last record", Record(1) + Record(2).substr(0, 120)},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    WriteRaw(folder / kCallLogFileName, c.stored);
    // Starts with a text so that the check below proves that a successful read empties it.
    std::string refusal = "stale";
    const CallLogTable table = CallLogTable::Read(folder.Path(), &refusal);
    EXPECT_EQ(refusal, "") << c.what;
    EXPECT_EQ(Entries(table), LoadCallLog(folder.Path())) << c.what;
  }
  TempFolder empty;
  EXPECT_EQ(CallLogTable::Read(empty.Path()).Size(), 0u) << "no file";
}

TEST(CallLogTable, OffersTheNewestNumbersEachOnceWithoutEmptyOnes) {
  CallLogTable table;
  for (const char* number : {"1001", "1002", "1001", "", "1003", "1002"}) {
    table.Add(number, "2024-03-05.17:04:09", "00:01");
  }
  // Searched from the newest entry back: 1002, 1003, the empty one skipped, 1001, then 1002 and
  // 1001 again, which are already listed.
  EXPECT_EQ(NewestDistinctNumbers(table, 10), (std::vector<std::string>{"1002", "1003", "1001"}));
  // The limit counts the numbers given out, not the entries looked at.
  EXPECT_EQ(NewestDistinctNumbers(table, 2), (std::vector<std::string>{"1002", "1003"}));
  EXPECT_TRUE(NewestDistinctNumbers(CallLogTable(), 100).empty());
}

}  // namespace
