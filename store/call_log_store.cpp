/*
 * Builds call log records from the window's texts, and appends, loads and clears them in Windows
 * text form. An append encodes and translates before it writes, so a record that cannot be
 * translated leaves the file alone. A load undoes the translation before decoding, because records
 * have their fixed size only in the untranslated bytes.
 */
#include "store/call_log_store.h"

#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>

#include "store/data_folder.h"
#include "store/durable_file.h"
#include "store/record_file.h"
#include "store/windows_text.h"

namespace {

constexpr size_t kDurationLabelLength = 9;  // "Duration" and one space
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// Text of nothing but white space gives an empty view. For " 9000 " first is 1 and the last kept
// character is at 4, so the length is 4 - 1 + 1 = 4.
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

std::string CutToField(std::string_view text) {
  return std::string(text.substr(0, kCallLogFieldSize - 1));
}

}  // namespace

std::string FormatCallLogTime(const std::tm& localTime) {
  std::ostringstream text;
  // %X follows the stream's locale; the classic one keeps the time as 17:04:09 whatever the user's
  // settings.
  text.imbue(std::locale::classic());
  text << std::put_time(&localTime, "%Y-%m-%d.%X");
  return text.str();
}

CallLogEntry MakeCallLogEntry(std::string_view numberBoxText, std::time_t endedAt,
                              std::string_view durationLineText) {
  std::tm localTime{};
  localtime_r(&endedAt, &localTime);
  // The length is tested first because substr throws when its start lies beyond the end. "Duration
  // 01:15" gives "01:15".
  const std::string_view duration = durationLineText.size() < kDurationLabelLength
                                        ? std::string_view()
                                        : durationLineText.substr(kDurationLabelLength);
  return {{},
          CutToField(Trimmed(numberBoxText)),
          CutToField(FormatCallLogTime(localTime)),
          CutToField(duration)};
}

StoreResult AppendCallLog(const std::filesystem::path& folder, const CallLogEntry& entry) {
  const std::optional<std::string> stored = ToWindowsText(EncodeCallLogRecord(entry));
  if (!stored) {
    return StoreResult::Failure("The call record holds the character 0x1A, which cannot be stored");
  }
  // The size passed is that of the untranslated record; the stored bytes may be more, as each line
  // feed takes two.
  return AppendRecord(folder / kCallLogFileName, kCallLogRecordSize, *stored);
}

std::vector<CallLogEntry> LoadCallLog(const std::filesystem::path& folder, std::string* refusal) {
  const FileContents contents = ReadWholeFile(folder / kCallLogFileName);
  if (refusal != nullptr) *refusal = contents.message;
  if (contents.status != FileContents::Status::kRead) return {};
  return DecodeCallLogRecords(FromWindowsText(contents.bytes));
}

StoreResult ClearCallLog(const std::filesystem::path& folder) {
  return TruncateFile(folder / kCallLogFileName);
}
