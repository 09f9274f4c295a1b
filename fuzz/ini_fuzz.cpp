// settings.ini text over arbitrary contents: reading never fails, every value read carries a
// line of the text, and values written into the text by the rewrite read back as written,
// whatever else the text holds. Lines are kept shorter than libinih's line buffer and free of
// zero bytes, as in a settings file written by hand.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "store/ini_file.h"

namespace {

std::string HandWritten(std::string_view bytes) {
  std::string text;
  size_t lineLength = 0;
  for (char c : bytes) {
    if (c == '\0') c = ' ';
    if (c == '\n') lineLength = 0;
    if (lineLength == 150) {
      text += '\n';
      lineLength = 0;
    }
    text += c;
    if (c != '\n') ++lineLength;
  }
  return text;
}

// A value the file can hold: one line, no comment opener after white space.
std::string Storable(std::string_view bytes) {
  std::string value = Without(bytes, std::string_view("\r\n\0", 3), '_');
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == ';' && std::isspace(static_cast<unsigned char>(value[i - 1]))) value[i] = '_';
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::vector<IniSetting> settings = {
      {"portal", "Host", Storable(in.Piece(40))},
      {"sms", "Password", Storable(in.Piece(120))},
      {"audio", "Device", Storable(in.Piece(40))},
  };
  const std::string text = HandWritten(in.Rest());

  const IniText read = ParseIni(text);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const IniEntry& e : read.entries) FUZZ_CHECK(e.line >= 1 && e.line <= lines);
  FUZZ_CHECK(read.firstBadLine >= 0 && read.firstBadLine <= lines);

  const std::string rewritten = RewriteIni(text, settings);
  const IniText again = ParseIni(rewritten);
  for (const IniSetting& s : settings) {
    const IniEntry* last = nullptr;
    for (const IniEntry& e : again.entries) {
      if (SameIniName(e.section, s.section) && SameIniName(e.key, s.key)) last = &e;
    }
    FUZZ_CHECK(last != nullptr);
    FUZZ_CHECK(last->value == s.value);
  }
  return 0;
}
