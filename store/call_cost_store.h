// The cost of past calls: "callCost.txt" beside the call log, one line per call whose balance
// before and after was known.
//
//   TIME <tab> NUMBER <tab> COST <newline>      e.g. "2024-03-05.17:04:09\t9000\t0.10"
//
// A line names its call-log record by the record's time and number (tabs and line ends in them
// become spaces), so the call log itself stays byte for byte as the Windows build writes it.
// A line that does not read is skipped; the last line for a record wins.
//
// A file larger than kLongestCallCostFile (about 900,000 calls) is not read: LoadCallCosts gives
// no costs and says why, and the file stays as it is.
//
// Threads: any thread, one at a time per folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

#include "store/record_formats.h"
#include "store/store_result.h"

inline constexpr char kCallCostFileName[] = "callCost.txt";
inline constexpr size_t kLongestCallCostFile = size_t{32} << 20;

// The key of a record in the cost file.
std::string CallCostKey(const CallLogEntry& entry);
StoreResult AppendCallCost(const std::filesystem::path& folder, const CallLogEntry& entry,
                           const std::string& cost);
// Cost by CallCostKey; a missing file gives none, and so does one that cannot be read, whose
// reason goes to refusal when given.
std::map<std::string, std::string> LoadCallCosts(const std::filesystem::path& folder,
                                                 std::string* refusal = nullptr);
// Removes the file; no file is no failure.
StoreResult ClearCallCosts(const std::filesystem::path& folder);
