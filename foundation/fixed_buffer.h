// FixedBuffer: the byte string that carries every piece of protocol data in the dialer.
//
// An owned block of bytes with a length and a capacity, always followed by a zero byte so the
// contents can be handed to C-string functions without copying. It grows on demand, by the
// exact amount asked for (AppendByteDoubling excepted). MaxLength() is a nominal admission
// limit that callers consult before they append received data; the buffer never enforces it.
// A move takes the storage over without allocating; the moved-from buffer is empty, with no
// storage of its own until something is added to it.
//
// Threads: a buffer is a plain value; one thread at a time. Its owner guards shared use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class FixedBuffer {
 public:
  static constexpr int kMaxLength = 10000;

  FixedBuffer();
  explicit FixedBuffer(const char* text);
  FixedBuffer(const void* bytes, int count);
  // A buffer for a secret (a password): its storage is kept out of core files and wiped when
  // freed (secret_memory.h), and so is that of every buffer it is copied or moved into, and
  // its own whatever is assigned to it. Other buffers never pay for this.
  static FixedBuffer Secret(std::string_view text = {});
  bool IsSecret() const { return secret_; }

  FixedBuffer(const FixedBuffer& other);
  FixedBuffer(FixedBuffer&& other) noexcept;
  FixedBuffer& operator=(const FixedBuffer& other);
  FixedBuffer& operator=(FixedBuffer&& other) noexcept;
  ~FixedBuffer();

  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  static constexpr int MaxLength() { return kMaxLength; }
  bool IsEmpty() const { return length_ == 0; }
  const char* Ptr() const { return reinterpret_cast<const char*>(data_); }
  char* Ptr() { return reinterpret_cast<char*>(data_); }
  const uint8_t* Bytes() const { return data_; }
  std::string_view View() const { return {Ptr(), static_cast<size_t>(length_)}; }

  // Byte i as 0…255; 0 at and past the end.
  int At(int i) const { return (i >= 0 && i < length_) ? data_[i] : 0; }
  // Index of the first occurrence of the C string needle, or -1. An empty needle gives 0.
  int Find(const char* needle) const;
  // Find with the other buffer's bytes taken as a C string (up to its first zero byte).
  int Find(const FixedBuffer& needle) const { return Find(needle.Ptr()); }
  // -1, 0 or 1, comparing bytes as unsigned values, then lengths.
  int Compare(const FixedBuffer& other) const;
  // Bytes pos … pos + count - 1; a range outside the buffer is clipped to it.
  FixedBuffer Mid(int pos, int count) const;
  FixedBuffer MidFrom(int pos) const { return Mid(pos, length_ - pos); }

  void Zero();
  void Reserve(int n);
  void SetLength(int n);
  void Copy(const FixedBuffer& other);
  void Copy(const void* bytes, int count);
  void Copy(const char* text);
  void Append(const void* bytes, int count);
  void Append(const FixedBuffer& other);
  void Append(const char* text);
  void AppendByte(uint8_t b);
  void AppendByteDoubling(uint8_t b);
  void AppendNum(uint32_t value);
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Insert(int pos, const FixedBuffer& other);
  void Delete(int pos, int count);
  void Replace(int pos, int count, const FixedBuffer& other);
  void Terminate() { data_[length_] = 0; }

  bool operator==(std::string_view text) const { return View() == text; }

 private:
  struct SecretStorage {};
  FixedBuffer(SecretStorage, const void* bytes, int count);
  // New storage of capacity + 1 bytes, secret when this buffer is.
  uint8_t* Allocate(int capacity) const;
  // Moves the bytes into secret storage and keeps them there from now on.
  void BecomeSecret();
  void ReplaceStorage(int capacity);
  // Frees the storage unless it is the buffer's own terminating byte.
  void ReleaseStorage();
  // Points data_ back at this buffer's own terminating byte where it pointed at other's.
  void AdoptOwnEmptyByte(const FixedBuffer& other);

  uint8_t* data_;
  int capacity_;
  int length_;
  // The storage of a buffer whose bytes were moved away: just the terminating zero.
  uint8_t emptyByte_ = 0;
  bool secret_ = false;
};

// The bytes of a text as a buffer, and a buffer's bytes as a text (zero bytes included).
inline FixedBuffer BufferOf(std::string_view text) {
  return FixedBuffer(text.data(), static_cast<int>(text.size()));
}
inline std::string TextOf(const FixedBuffer& buffer) {
  return std::string(buffer.View());
}
