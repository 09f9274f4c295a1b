/*
 * Translates bytes to and from the stored Windows text form, so that whatever ToWindowsText
 * accepts comes back unchanged from FromWindowsText, a 0x0D in the data included.
 */
#include "store/windows_text.h"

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
  // Copies the runs between the 0x0D bytes that stand before a 0x0A, leaving those out.
  size_t runStart = 0;
  for (size_t cr = content.find('\r'); cr != std::string_view::npos;
       cr = content.find('\r', cr + 1)) {
    // A lone 0x0D is kept. Of 0x0D 0x0D 0x0A only the second byte is dropped, as the first has no
    // 0x0A behind it.
    if (cr + 1 < content.size() && content[cr + 1] == '\n') {
      data.append(content.substr(runStart, cr - runStart));
      runStart = cr + 1;
    }
  }
  data.append(content.substr(runStart));
  return data;
}
