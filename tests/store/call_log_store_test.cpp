/*
 * Checks the call log, a file of 200-byte records in the order the calls were added. Entries are
 * built from the texts of a finished call, encoded and appended, then read back and compared. The
 * rest deals with files that are not a clean row of records: newline translation, an end-of-file
 * byte, a partial tail and a write that stops short. In those cases the whole records before the
 * damage must survive, and later appends must start on a record boundary.
 */
#include "store/call_log_store.h"

#include <gtest/gtest.h>

#include <string>

#include "store/data_folder.h"
#include "tests/store/store_test_support.h"

namespace {

using Entries = std::vector<CallLogEntry>;

// Takes calendar values and converts them to what std::tm expects: years since 1900 and months
// from 0, so March 2024 becomes 124 and 2. The -1 leaves it to mktime to find out whether daylight
// saving time applies.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  time.tm_isdst = -1;
  return time;
}

TEST(CallLogTime, FormatsDateDotTime) {
  EXPECT_EQ(FormatCallLogTime(LocalTime(2024, 3, 5, 17, 4, 9)), "2024-03-05.17:04:09");
  EXPECT_EQ(FormatCallLogTime(LocalTime(1999, 12, 31, 0, 0, 0)), "1999-12-31.00:00:00");
}

TEST(CallLogEntryBuilder, TrimsNumberCutsDurationLabelAndLongTexts) {
  std::tm ended = LocalTime(2024, 3, 5, 17, 4, 9);
  // mktime reads the fields as local time and the entry is written in local time, so the expected
  // text is the same in any time zone.
  const std::time_t endedAt = std::mktime(&ended);
  struct Case {
    std::string numberBox;
    std::string durationLine;
    std::string number;
    std::string duration;
  };
  // The label and its space are cut off and the rest is the duration, so a line with the label
  // alone gives an empty one. Texts of 60 characters are cut to 49, which leaves room for a
  // terminator in a 50-byte field.
  const Case cases[] = {
      {"  5551234\t", "Duration 01:15", "5551234", "01:15"},
      {"5551234", "Duration 01:02:05", "5551234", "01:02:05"},
      {"5551234", "Duration", "5551234", ""},
      {"5551234", "Duration ", "5551234", ""},
      {"5551234", "", "5551234", ""},
      {" \t ", "Duration 00:01", "", "00:01"},
      {std::string(60, '7'), "Duration " + std::string(60, '1'), std::string(49, '7'),
       std::string(49, '1')},
  };
  for (const Case& c : cases) {
    const CallLogEntry entry = MakeCallLogEntry(c.numberBox, endedAt, c.durationLine);
    EXPECT_EQ(entry.reserved, "");
    EXPECT_EQ(entry.number, c.number) << c.numberBox;
    EXPECT_EQ(entry.time, "2024-03-05.17:04:09");
    EXPECT_EQ(entry.duration, c.duration) << c.durationLine;
  }
}

class CallLogStore : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_ / kCallLogFileName; }
  TempFolder folder_;
};

TEST_F(CallLogStore, AppendsTwoHundredByteRecordsOldestFirst) {
  EXPECT_TRUE(LoadCallLog(folder_.Path()).empty());
  const Entries calls{{"", "1001", "2024-03-05.17:04:09", "01:15"},
                      {"", "1002", "2024-03-05.17:10:00", ""},
                      {"", "1003", "2024-03-06.08:00:00", "01:02:05"}};
  for (const CallLogEntry& call : calls) ASSERT_TRUE(AppendCallLog(folder_.Path(), call));
  const std::string raw = ReadRaw(File());
  ASSERT_EQ(raw.size(), 600u);
  // The third record starts at 2 * 200, which shows that appending keeps the order and adds
  // nothing between records.
  EXPECT_EQ(raw.substr(400, 200), EncodeCallLogRecord(calls[2]));
  EXPECT_EQ(LoadCallLog(folder_.Path()), calls);
}

TEST_F(CallLogStore, ReadsWindowsTranslationAndIgnoresPartialRecord) {
  std::string record = EncodeCallLogRecord({"", "1001", "2024-03-05.17:04:09", "01:15"});
  record[60] = '\n';  // after the number's terminator: no meaning, but translated on disk
  // One byte becomes two, so the stored record has 201 bytes. The 150 bytes written after it are
  // no whole record and are left out.
  const std::string stored = record.substr(0, 60) + "\r\n" + record.substr(61);
  WriteRaw(File(), stored + stored.substr(0, 150));
  EXPECT_EQ(LoadCallLog(folder_.Path()), (Entries{{"", "1001", "2024-03-05.17:04:09", "01:15"}}));
  // Reading stops at 1A, so the complete record behind it is not seen.
  WriteRaw(File(), stored + "\x1A" + stored);
  EXPECT_EQ(LoadCallLog(folder_.Path()).size(), 1u);
}

TEST_F(CallLogStore, ClearLeavesAnEmptyFile) {
  // Clearing without a log creates an empty file, the same result as clearing a log with entries.
  ASSERT_TRUE(ClearCallLog(folder_.Path()));
  EXPECT_EQ(std::filesystem::file_size(File()), 0u);
  ASSERT_TRUE(AppendCallLog(folder_.Path(), {"", "1", "t", "d"}));
  ASSERT_TRUE(ClearCallLog(folder_.Path()));
  EXPECT_EQ(std::filesystem::file_size(File()), 0u);
  EXPECT_TRUE(LoadCallLog(folder_.Path()).empty());
}

TEST_F(CallLogStore, ShortWriteIsUndone) {
  ASSERT_TRUE(AppendCallLog(folder_.Path(), {"", "1001", "t", "d"}));
  {
    // The first record takes 200 bytes, so only 100 of the second fit below the limit.
    const FileSizeLimit fullDisk(300);  // the second record stops half-way
    EXPECT_FALSE(AppendCallLog(folder_.Path(), {"", "1002", "t", "d"}));
  }
  // The half record is cut off again. Left in place, it would shift the next record off its
  // boundary.
  EXPECT_EQ(std::filesystem::file_size(File()), 200u);
  ASSERT_TRUE(AppendCallLog(folder_.Path(), {"", "1003", "t", "d"}));
  const Entries log = LoadCallLog(folder_.Path());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].number, "1003");
}

TEST_F(CallLogStore, AppendAfterAPartialTailCutsTheTailAside) {
  const CallLogEntry first{"", "1001", "2024-03-05.17:04:09", "01:15"};
  const CallLogEntry second{"", "1002", "2024-03-05.17:10:00", "20:02"};
  const std::string stray(100, '7');
  WriteRaw(File(), EncodeCallLogRecord(first) + stray);
  // Moves the 100 stray bytes to a file with .damaged added to the name, then writes the record at
  // byte 200. The tail is kept there and not thrown away.
  ASSERT_TRUE(AppendCallLog(folder_.Path(), second));
  EXPECT_EQ(LoadCallLog(folder_.Path()), (Entries{first, second}));
  EXPECT_EQ(std::filesystem::file_size(File()), 400u);
  std::filesystem::path damaged = File();
  damaged += ".damaged";
  EXPECT_EQ(ReadRaw(damaged), stray);
  EXPECT_EQ(CountFilesStartingWith(folder_.Path(), std::string(kCallLogFileName) + ".tmp-"), 0);

  // Bytes behind an end-of-file byte would hide the next record: they are cut aside too, and
  // the earlier damage is kept.
  WriteRaw(File(), ReadRaw(File()) + "\x1A" + EncodeCallLogRecord(first));
  ASSERT_TRUE(AppendCallLog(folder_.Path(), first));
  EXPECT_EQ(LoadCallLog(folder_.Path()), (Entries{first, second, first}));
  // The second tail is added behind the first, and the 1A goes with it, since the log must not
  // keep a byte that ends reading.
  EXPECT_EQ(ReadRaw(damaged), stray + "\x1A" + EncodeCallLogRecord(first));
}

}  // namespace
