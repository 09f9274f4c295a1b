// Helpers shared by the fuzz targets: an invariant check that stops the process, and a reader
// that deals the fuzzer's bytes out as the values a target needs.
//
// FUZZ_CHECK prints the failed condition and aborts, which libFuzzer and the replay driver
// both report as a finding. FuzzInput borrows the bytes it is given (the caller keeps them
// alive) and never reads past their end: once they run out every value it hands out is 0 or
// empty, so any input, however short, makes a complete run.
//
// Threads: one target run at a time; nothing here is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/fixed_buffer.h"

[[noreturn]] inline void FuzzCheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : FuzzCheckFailed(#condition, __FILE__, __LINE__))

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Remaining() const { return size_ - pos_; }

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Flag() { return (Byte() & 1) != 0; }
  uint16_t Uint16() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
  uint32_t Uint32() { return static_cast<uint32_t>(Uint16()) << 16 | Uint16(); }
  // A value in 0 … limit - 1 (0 when limit is 0).
  uint32_t Below(uint32_t limit) { return limit == 0 ? 0 : Uint32() % limit; }

  // The next count bytes, fewer when the input ends first.
  std::string_view Bytes(size_t count) {
    const size_t n = count < Remaining() ? count : Remaining();
    const std::string_view bytes(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return bytes;
  }
  // A piece whose length (0 … maxLength) is read from the input first.
  std::string_view Piece(size_t maxLength) {
    return Bytes(Below(static_cast<uint32_t>(maxLength) + 1));
  }
  std::string_view Rest() { return Bytes(Remaining()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

inline FixedBuffer Buffer(std::string_view bytes) {
  return FixedBuffer(bytes.data(), static_cast<int>(bytes.size()));
}

// bytes with every byte in banned replaced by replacement.
inline std::string Without(std::string_view bytes, std::string_view banned, char replacement) {
  std::string out(bytes);
  for (char& c : out) {
    if (banned.find(c) != std::string_view::npos) c = replacement;
  }
  return out;
}
