// The token and tag readers over arbitrary text: each result is checked against a plain
// reading of the same bytes, and walking a text token by token gives the text back.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/token_readers.h"
#include "fuzz/fuzz_support.h"

namespace {

uint32_t DigitsValue(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  return value;
}

bool IsStop(char c, char stop1, char stop2) {
  return c == stop1 || c == stop2;
}

// Every reader that starts at pos must agree on where the token ends and what it holds.
void CheckPositionReaders(const FixedBuffer& text, int32_t start, char stop1, char stop2) {
  int32_t copyPos = start;
  FixedBuffer copy;
  NextTokenCopy(copy, text, copyPos, stop1, stop2);
  int32_t tokenPos = start;
  const FixedBuffer token = NextToken(text, tokenPos, stop1, stop2);
  int32_t numberPos = start;
  const int32_t number = NextNumber(text, numberPos, stop1, stop2);

  if (start < 0 || start >= text.Length()) {
    FUZZ_CHECK(copy.IsEmpty() && token.IsEmpty() && number == 0);
    FUZZ_CHECK(copyPos == start && tokenPos == start && numberPos == start);
    return;
  }
  FUZZ_CHECK(copy.View() == token.View());
  FUZZ_CHECK(copyPos == tokenPos && tokenPos == numberPos);
  FUZZ_CHECK(copyPos == start + copy.Length() + 1);
  FUZZ_CHECK(copyPos <= text.Length() + 1);
  for (char c : copy.View()) FUZZ_CHECK(!IsStop(c, stop1, stop2));
  FUZZ_CHECK(copyPos > text.Length() || IsStop(text.Ptr()[copyPos - 1], stop1, stop2));
  FUZZ_CHECK(static_cast<uint32_t>(number) == DigitsValue(copy.View()));
  FUZZ_CHECK(copy.Ptr()[copy.Length()] == 0);
}

// Tokens joined with the stop bytes that ended them are the text again.
void CheckWalk(const FixedBuffer& text, char stop1, char stop2) {
  std::string joined;
  int32_t pos = 0;
  while (pos < text.Length()) {
    FixedBuffer token;
    NextTokenCopy(token, text, pos, stop1, stop2);
    joined.append(token.View());
    if (pos <= text.Length()) joined.push_back(text.Ptr()[pos - 1]);
  }
  FUZZ_CHECK(joined == text.View());
}

void CheckTags(const FixedBuffer& source, const std::string& name) {
  const std::string_view view = source.View();
  const std::string tag = "<" + name + ">";
  const size_t first = view.find(tag);
  // A tag counts only when at least one byte follows it.
  const bool found = first != std::string_view::npos && first + tag.size() < view.size();
  FUZZ_CHECK(FindTag(source, name.c_str()) == (found ? static_cast<int32_t>(first) : -1));

  std::string_view value;
  if (found) {
    value = view.substr(first + tag.size());
    value = value.substr(0, value.find('<'));
  }
  FixedBuffer text;
  TagText(text, source, name.c_str());
  FUZZ_CHECK(text.View() == value);
  FUZZ_CHECK(static_cast<uint32_t>(TagNumber(source, name.c_str())) == DigitsValue(value));
}

void CheckTextField(const FixedBuffer& list, int n) {
  std::string_view rest = list.View();
  bool present = true;
  for (int i = 0; i < n && present; ++i) {
    const size_t colon = rest.find(':');
    present = colon != std::string_view::npos;
    if (present) rest.remove_prefix(colon + 1);
  }
  const std::string_view expected = present ? rest.substr(0, rest.find(':')) : std::string_view();
  FixedBuffer field;
  TextField(field, list, n);
  FUZZ_CHECK(field.View() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const char stop1 = static_cast<char>(in.Byte());
  const char stop2 = static_cast<char>(in.Byte());
  const int32_t start = static_cast<int32_t>(in.Uint16()) - 8;
  const int fieldIndex = in.Byte() % 16;
  const std::string name = Without(in.Piece(8), std::string_view("\0", 1), 'N');
  const FixedBuffer text = Buffer(in.Rest());

  CheckPositionReaders(text, start, stop1, stop2);
  CheckWalk(text, stop1, stop2);
  CheckTags(text, name);
  CheckTextField(text, fieldIndex);
  return 0;
}
