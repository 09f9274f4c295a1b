// The call log: CallLogEntry records in "callLog.txt" of the data folder, oldest first.
//
// The file is a sequence of 200-byte records (record_formats.h) in Windows text mode.
// AppendCallLog either adds the whole record or leaves the file as it was; a partial record at
// the file's end is first cut off into "callLog.txt.damaged" (record_file.h). MakeCallLogEntry
// builds the record the main window appends when a call has ended.
//
// Threads: any thread, one at a time per folder.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_formats.h"
#include "store/store_result.h"

// A local time as the log shows it: "%Y-%m-%d.%X" in the C locale, e.g. 2024-03-05.17:04:09.
std::string FormatCallLogTime(const std::tm& localTime);

// The record for a call that ended at endedAt: the number box's text without leading and
// trailing white space, the local time of endedAt, and the duration line ("Duration 01:15")
// without its first 9 characters (empty when it has fewer). Texts are cut to 49 bytes.
CallLogEntry MakeCallLogEntry(std::string_view numberBoxText, std::time_t endedAt,
                              std::string_view durationLineText);

StoreResult AppendCallLog(const std::filesystem::path& folder, const CallLogEntry& entry);
// The entries in file order; a missing or unreadable file gives none (the reason goes to
// refusal when given), and a trailing partial record is ignored.
std::vector<CallLogEntry> LoadCallLog(const std::filesystem::path& folder,
                                      std::string* refusal = nullptr);
// Cuts the file to zero bytes, creating it when missing.
StoreResult ClearCallLog(const std::filesystem::path& folder);
