// Windows text mode over arbitrary file contents: a read never delivers the end-of-file mark
// or more bytes than the file holds, and whatever a write accepts reads back unchanged.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "store/windows_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string read = FromWindowsText(bytes);
  FUZZ_CHECK(read.size() <= bytes.size());
  FUZZ_CHECK(read.find(kWindowsEndOfFile) == std::string::npos);
  FUZZ_CHECK(read.find("\r\n") == std::string::npos || bytes.find("\r\r\n") != std::string::npos);

  const std::optional<std::string> stored = ToWindowsText(bytes);
  const bool holdsEndOfFile = bytes.find(kWindowsEndOfFile) != std::string_view::npos;
  FUZZ_CHECK(stored.has_value() == !holdsEndOfFile);
  if (stored) FUZZ_CHECK(FromWindowsText(*stored) == bytes);

  // What a read delivers can always be written again and read back the same.
  const std::optional<std::string> rewritten = ToWindowsText(read);
  FUZZ_CHECK(rewritten.has_value());
  FUZZ_CHECK(FromWindowsText(*rewritten) == read);
  return 0;
}
