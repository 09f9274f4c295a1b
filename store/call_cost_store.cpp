/*
 * Keeps call costs as appended lines of text and reads them back into a map keyed as CallCostKey
 * builds it. Appending does not look at earlier lines, so one record may have several, and the
 * load lets later ones overwrite. Writer and reader rely on exactly two tabs in a line.
 */
#include "store/call_cost_store.h"

#include <algorithm>
#include <system_error>

#include "store/durable_file.h"

namespace {

// A tab inside a field would shift the columns and a line end would split the line. Each becomes
// one space, so the length stays the same.
std::string OneField(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

std::string CallCostKey(const CallLogEntry& entry) {
  return OneField(entry.time) + '\t' + OneField(entry.number);
}

StoreResult AppendCallCost(const std::filesystem::path& folder, const CallLogEntry& entry,
                           const std::string& cost) {
  const std::filesystem::path file = folder / kCallCostFileName;
  const std::string line = CallCostKey(entry) + '\t' + OneField(cost) + '\n';
  return AppendToFile(file, line);
}

std::map<std::string, std::string> LoadCallCosts(const std::filesystem::path& folder,
                                                 std::string* refusal) {
  std::map<std::string, std::string> costs;
  const FileContents contents = ReadWholeFile(folder / kCallCostFileName, kLongestCallCostFile);
  if (refusal != nullptr) *refusal = contents.message;
  const std::string_view text = contents.bytes;
  for (size_t at = 0; at < text.size();) {
    // A last line without a newline makes find return npos; min turns that into the text's end,
    // and at then passes it and ends the loop.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line(text.substr(at, end - at));
    at = end + 1;
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    // Fewer or more than two tabs skips the line. The key runs up to the second tab, so it still
    // contains the first, as CallCostKey writes it.
    if (second == std::string::npos || line.find('\t', second + 1) != std::string::npos) continue;
    costs[line.substr(0, second)] = line.substr(second + 1);
  }
  return costs;
}

StoreResult ClearCallCosts(const std::filesystem::path& folder) {
  if (std::string problem = DataFileProblem(folder / kCallCostFileName); !problem.empty()) {
    return StoreResult::Failure(std::move(problem));
  }
  std::error_code error;
  std::filesystem::remove(folder / kCallCostFileName, error);
  if (error) return StoreResult::Failure("Cannot remove " + (folder / kCallCostFileName).string());
  return {};
}
