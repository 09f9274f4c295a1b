/*
 * Reads the call log block by block into a compact table: one string holds the texts back to back,
 * and an index entry per record holds a start and three lengths. Read passes each block to
 * TextModeReader, which undoes the Windows translation and feeds RecordCutter, which hands the
 * fields of each full record to Add. Both helpers keep state between blocks, so a record or a
 * return and line feed pair may straddle two. Finish must follow the last block, and a partial
 * record at the end is dropped.
 */
#include "store/call_log_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "store/data_folder.h"
#include "store/durable_file.h"
#include "store/windows_text.h"

namespace {

constexpr size_t kFieldText = kCallLogFieldSize - 1;

// Looks for the closing zero in the first 49 bytes only, so a field without one gives 49 bytes and
// does not run into the next. The view points into the record, so it must be used before that
// buffer is filled again.
std::string_view FieldAt(const char* record, size_t field) {
  const char* text = record + field * kCallLogFieldSize;
  const void* zero = std::memchr(text, 0, kFieldText);
  return {text, zero == nullptr ? kFieldText
                                : static_cast<size_t>(static_cast<const char*>(zero) - text)};
}

// Cuts the bytes that a text-mode read delivers into 200-byte records as they come.
class RecordCutter {
 public:
  explicit RecordCutter(CallLogTable& table) : table_(table) {}

  void Deliver(const char* bytes, size_t count) {
    while (count > 0) {
      // Whole records are taken straight from the block, without a copy, as long as none is half
      // gathered. Of 450 bytes, two records go this way and 50 wait in record_ for the next 150.
      if (filled_ == 0 && count >= kCallLogRecordSize) {
        Take(bytes);
        bytes += kCallLogRecordSize;
        count -= kCallLogRecordSize;
        continue;
      }
      const size_t take = std::min(count, kCallLogRecordSize - filled_);
      std::memcpy(record_ + filled_, bytes, take);
      filled_ += take;
      bytes += take;
      count -= take;
      if (filled_ == kCallLogRecordSize) {
        Take(record_);
        filled_ = 0;
      }
    }
  }

 private:
  void Take(const char* record) {
    // Field 0 is passed over; Entry hands it back empty.
    table_.Add(FieldAt(record, 1), FieldAt(record, 2), FieldAt(record, 3));
  }

  CallLogTable& table_;
  char record_[kCallLogRecordSize];
  size_t filled_ = 0;
};

// Undoes the text-mode translation of a stream of blocks: a 0x0D before a 0x0A is dropped, and
// a 0x1A ends the stream.
class TextModeReader {
 public:
  explicit TextModeReader(RecordCutter& cutter) : cutter_(cutter) {}
  bool Ended() const { return ended_; }

  void Block(const char* bytes, size_t count) {
    size_t at = 0;
    const void* eof = std::memchr(bytes, kWindowsEndOfFile, count);
    const size_t stop =
        eof == nullptr ? count : static_cast<size_t>(static_cast<const char*>(eof) - bytes);
    while (at < stop) {
      // A return is held until the next byte is known, which may come with the next block. "\r\n"
      // delivers "\n", and "\r\r\n" delivers "\r\n": only the return right before the line feed is
      // dropped.
      if (pendingReturn_) {
        pendingReturn_ = false;
        if (bytes[at] != '\n') cutter_.Deliver("\r", 1);
      }
      const void* cr = std::memchr(bytes + at, '\r', stop - at);
      const size_t run =
          cr == nullptr ? stop : static_cast<size_t>(static_cast<const char*>(cr) - bytes);
      cutter_.Deliver(bytes + at, run - at);
      at = run;
      if (at < stop) {
        pendingReturn_ = true;
        ++at;
      }
    }
    // A return just before the 0x1A has no line feed after it, so Finish delivers it as data.
    if (eof != nullptr) {
      Finish();
      ended_ = true;
    }
  }
  void Finish() {
    if (pendingReturn_) cutter_.Deliver("\r", 1);
    // Clearing the flag lets Read call Finish again after a 0x1A has already done so, without
    // delivering the return twice.
    pendingReturn_ = false;
  }

 private:
  RecordCutter& cutter_;
  bool pendingReturn_ = false;
  bool ended_ = false;
};

}  // namespace

CallLogTable CallLogTable::Read(const std::filesystem::path& folder, std::string* refusal) {
  CallLogTable table;
  const std::filesystem::path file = folder / kCallLogFileName;
  const DataFileOpen opened = OpenDataFile(file, O_RDONLY);
  if (refusal != nullptr) *refusal = opened.message;
  if (!opened.fd.Valid()) return table;
  struct stat info {};
  if (fstat(opened.fd.Get(), &info) == 0) {
    // Only a guess for reserving memory: 20,000 bytes reserve 100 entries and 4,000 bytes of text.
    // A wrong guess costs memory or a reallocation, not records.
    const size_t records = static_cast<size_t>(info.st_size) / kCallLogRecordSize;
    table.index_.reserve(records);
    table.texts_.reserve(records * 40);
  }
  RecordCutter cutter(table);
  TextModeReader reader(cutter);
  std::vector<char> block(kCallLogReadBlock);
  while (!reader.Ended()) {
    const ssize_t count = read(opened.fd.Get(), block.data(), block.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      if (refusal != nullptr)
        *refusal = "Cannot read " + file.string() + ": " + std::strerror(errno);
      // The records read before the error stay in the table, so a refusal can come with a table
      // that is not empty.
      break;
    }
    if (count == 0) break;
    reader.Block(block.data(), static_cast<size_t>(count));
  }
  reader.Finish();
  return table;
}

void CallLogTable::Add(std::string_view number, std::string_view time, std::string_view duration) {
  // The cut to 49 bytes also keeps each length within the index's 8 bits.
  number = number.substr(0, kFieldText);
  time = time.substr(0, kFieldText);
  duration = duration.substr(0, kFieldText);
  // An index that no longer fits 32 bits (a log of some 5 GB) keeps no more records.
  if (texts_.size() + number.size() + time.size() + duration.size() >
      std::numeric_limits<uint32_t>::max()) {
    return;
  }
  // The start is the end of texts_ before the appends, so this must come first. The accessors rely
  // on the order number, time, duration.
  index_.push_back({static_cast<uint32_t>(texts_.size()), static_cast<uint8_t>(number.size()),
                    static_cast<uint8_t>(time.size()), static_cast<uint8_t>(duration.size())});
  texts_.append(number);
  texts_.append(time);
  texts_.append(duration);
}

std::string_view CallLogTable::Number(size_t index) const {
  // The index is not checked; it must be below Size().
  const Texts& t = index_[index];
  return std::string_view(texts_).substr(t.start, t.numberLength);
}

std::string_view CallLogTable::Time(size_t index) const {
  const Texts& t = index_[index];
  // With start 100 and a number of 4 bytes, the time begins at 104.
  return std::string_view(texts_).substr(t.start + t.numberLength, t.timeLength);
}

std::string_view CallLogTable::Duration(size_t index) const {
  const Texts& t = index_[index];
  return std::string_view(texts_).substr(t.start + t.numberLength + t.timeLength, t.durationLength);
}

CallLogEntry CallLogTable::Entry(size_t index) const {
  return {{}, std::string(Number(index)), std::string(Time(index)), std::string(Duration(index))};
}

// Walks from the last record back, as the log is oldest first: 100, 200, 100 gives 100, then 200.
// The set holds views into the table's own text, which the const table keeps in place meanwhile;
// the result holds copies and may outlive it.
std::vector<std::string> NewestDistinctNumbers(const CallLogTable& table, size_t most) {
  std::vector<std::string> numbers;
  std::unordered_set<std::string_view> seen;
  for (size_t i = table.Size(); i-- > 0 && numbers.size() < most;) {
    const std::string_view number = table.Number(i);
    if (!number.empty() && seen.insert(number).second) numbers.emplace_back(number);
  }
  return numbers;
}
