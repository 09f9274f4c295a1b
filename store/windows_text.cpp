#include "windows_text.h"

std::optional<std::string> ToWindowsText(std::string_view data) {
  if (data.find(kWindowsEndOfFile) != std::string_view::npos) return std::nullopt;
  std::string stored;
  stored.reserve(data.size());
  for (const char byte : data) {
    if (byte == '\n') stored.push_back('\r');
    stored.push_back(byte);
  }
  return stored;
}

std::string FromWindowsText(std::string_view stored) {
  const std::string_view content = stored.substr(0, stored.find(kWindowsEndOfFile));
  std::string data;
  data.reserve(content.size());
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    data.push_back(content[i]);
  }
  return data;
}
