/*
 * Reads fields, numbers and tags out of wire text, treating malformed input as an empty or zero
 * result. The position readers end a field at either of two stop bytes and step past it, so
 * repeated calls with the same index walk the fields in order. The lookups instead scan from the
 * start on each call.
 */
#include "foundation/token_readers.h"

#include <cstring>

FixedBuffer& ScratchBuffer() {
  thread_local FixedBuffer scratch;
  return scratch;
}

namespace {

bool IsStop(int b, char stop1, char stop2) {
  return b == static_cast<uint8_t>(stop1) || b == static_cast<uint8_t>(stop2);
}

// Bytes other than digits leave the value as it is, so "-5" reads as 5. Unsigned arithmetic wraps
// instead of overflowing: 4294967295 comes back from the readers as -1, and a cast to uint32_t
// restores it.
uint32_t AccumulateDigit(uint32_t value, int b) {
  return (b >= '0' && b <= '9') ? value * 10u + static_cast<uint32_t>(b - '0') : value;
}

}  // namespace

int32_t NextNumber(const FixedBuffer& text, int32_t& pos, char stop1, char stop2) {
  if (pos < 0 || pos >= text.Length()) return 0;
  uint32_t value = 0;
  while (pos < text.Length()) {
    const int b = text.At(pos);
    if (IsStop(b, stop1, stop2)) break;
    value = AccumulateDigit(value, b);
    ++pos;
  }
  // Steps past the stop byte, or past the end after the last field. With ':' as stop, "12a3:7"
  // gives 123 and position 5, then 7 and position 7; from there each call returns 0 and leaves pos
  // alone.
  ++pos;
  return static_cast<int32_t>(value);
}

FixedBuffer& NextToken(const FixedBuffer& text, int32_t& pos, char stop1, char stop2) {
  if (pos < 0 || pos >= text.Length()) return EmptyText();
  FixedBuffer& scratch = ScratchBuffer();
  // The scratch is cleared before text is read, so text must not be the scratch buffer itself.
  scratch.Zero();
  while (pos < text.Length()) {
    const int b = text.At(pos);
    if (IsStop(b, stop1, stop2)) break;
    scratch.AppendByteDoubling(static_cast<uint8_t>(b));
    ++pos;
  }
  ++pos;
  scratch.Terminate();
  return scratch;
}

FixedBuffer& NextTokenCopy(FixedBuffer& out, const FixedBuffer& text, int32_t& pos, char stop1,
                           char stop2) {
  const int32_t start = pos;
  if (start < 0 || start >= text.Length()) {
    out.Zero();
    return out;
  }
  while (pos < text.Length() && !IsStop(text.At(pos), stop1, stop2)) ++pos;
  ++pos;
  // pos is already one past the stop byte, hence the extra -1: "ab:c" from 0 leaves pos at 3 and
  // copies 2 bytes.
  out = text.Mid(start, pos - start - 1);
  return out;
}

FixedBuffer& EmptyText() {
  FixedBuffer& scratch = ScratchBuffer();
  scratch.Zero();
  return scratch;
}

FixedBuffer& LiteralText(const char* text) {
  FixedBuffer& scratch = ScratchBuffer();
  scratch.Copy(text);
  return scratch;
}

int32_t FindTag(const FixedBuffer& source, const char* name) {
  const int n = static_cast<int>(std::strlen(name));
  const char* text = source.Ptr();
  // Keeps the '>' test inside the text and asks for at least one byte after the tag: for "A",
  // "<A>5" is found at 0, "<A>" alone is not.
  const int end = source.Length() - n - 2;  // a tag starts before end
  for (int i = 0; i < end; ++i) {
    const void* open = std::memchr(text + i, '<', static_cast<size_t>(end - i));
    if (open == nullptr) return -1;
    i = static_cast<int>(static_cast<const char*>(open) - text);
    if (text[i + n + 1] == '>' && std::memcmp(text + i + 1, name, n) == 0) return i;
  }
  return -1;
}

FixedBuffer& TagText(FixedBuffer& out, const FixedBuffer& source, const char* name) {
  // The value is gathered in the scratch before out is assigned, so out may be source, but source
  // must not be the scratch.
  FixedBuffer& scratch = EmptyText();
  const int32_t i = FindTag(source, name);
  if (i >= 0) {
    for (int p = i + static_cast<int>(std::strlen(name)) + 2;
         p < source.Length() && source.At(p) != '<'; ++p) {
      scratch.AppendByteDoubling(static_cast<uint8_t>(source.At(p)));
    }
  }
  out = scratch;
  return out;
}

int32_t TagNumber(const FixedBuffer& source, const char* name) {
  const int32_t i = FindTag(source, name);
  if (i < 0) return 0;
  uint32_t value = 0;
  for (int p = i + static_cast<int>(std::strlen(name)) + 2;
       p < source.Length() && source.At(p) != '<'; ++p) {
    value = AccumulateDigit(value, source.At(p));
  }
  return static_cast<int32_t>(value);
}

FixedBuffer& TextField(FixedBuffer& out, const FixedBuffer& list, int n) {
  FixedBuffer& scratch = EmptyText();
  int p = 0;
  // Skips n colons: for "a:b:c" and n = 1, p stops at 2 and "b" is copied; n = 3 runs off the end.
  for (int colons = 0; colons < n; ++p) {
    if (p >= list.Length()) {
      out.Zero();
      return out;
    }
    if (list.At(p) == ':') ++colons;
  }
  for (; p < list.Length() && list.At(p) != ':'; ++p) {
    scratch.AppendByteDoubling(static_cast<uint8_t>(list.At(p)));
  }
  out = scratch;
  return out;
}
