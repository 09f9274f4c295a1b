#include "store/call_cost_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

namespace {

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
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return StoreResult::Failure("Cannot write " + file.string());
  const ssize_t written = write(fd, line.data(), line.size());
  const bool closed = close(fd) == 0;
  if (written != static_cast<ssize_t>(line.size()) || !closed) {
    return StoreResult::Failure("Cannot write " + file.string());
  }
  return {};
}

std::map<std::string, std::string> LoadCallCosts(const std::filesystem::path& folder) {
  std::map<std::string, std::string> costs;
  std::ifstream file(folder / kCallCostFileName);
  std::string line;
  while (std::getline(file, line)) {
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos || line.find('\t', second + 1) != std::string::npos) continue;
    costs[line.substr(0, second)] = line.substr(second + 1);
  }
  return costs;
}

StoreResult ClearCallCosts(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::remove(folder / kCallCostFileName, error);
  if (error) return StoreResult::Failure("Cannot remove " + (folder / kCallCostFileName).string());
  return {};
}
