/*
 * Implements a growable byte buffer that keeps a zero byte after its contents. capacity_ leaves
 * out that zero, so each heap block is one byte larger than it says. Most additions call Reserve
 * first, which moves the contents to a bigger block through ReplaceStorage, so pointers from Ptr
 * or Bytes do not survive growth. The move constructor leaves its source on its own emptyByte_
 * with capacity 0. secret_ decides how storage is allocated and freed, so it must be right before
 * Allocate or ReleaseStorage runs.
 */
#include "foundation/fixed_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "foundation/secret_memory.h"

namespace {
constexpr int kSlack = 100;
}

FixedBuffer::FixedBuffer() : data_(new uint8_t[kSlack + 1]), capacity_(kSlack), length_(0) {
  data_[0] = 0;
}

FixedBuffer::FixedBuffer(const char* text)
    : FixedBuffer(text, static_cast<int>(std::strlen(text))) {}

FixedBuffer::FixedBuffer(const void* bytes, int count)
    : data_(new uint8_t[count + kSlack + 1]), capacity_(count + kSlack), length_(count) {
  if (count > 0) std::memcpy(data_, bytes, count);
  data_[length_] = 0;
}

FixedBuffer::FixedBuffer(SecretStorage, const void* bytes, int count)
    : data_(nullptr), capacity_(count + kSlack), length_(count), secret_(true) {
  // Allocated in the body because Allocate reads secret_, which is initialised after data_.
  data_ = Allocate(capacity_);
  if (count > 0) std::memcpy(data_, bytes, count);
  data_[length_] = 0;
}

FixedBuffer FixedBuffer::Secret(std::string_view text) {
  return FixedBuffer(SecretStorage{}, text.data(), static_cast<int>(text.size()));
}

FixedBuffer::FixedBuffer(const FixedBuffer& other)
    : data_(nullptr),
      capacity_(other.length_ + kSlack),
      length_(other.length_),
      secret_(other.secret_) {
  data_ = Allocate(capacity_);
  if (length_ > 0) std::memcpy(data_, other.data_, length_);
  data_[length_] = 0;
}

FixedBuffer::FixedBuffer(FixedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, &other.emptyByte_)),
      capacity_(std::exchange(other.capacity_, 0)),
      length_(std::exchange(other.length_, 0)),
      secret_(std::exchange(other.secret_, false)) {
  // If other had itself been moved from, data_ now holds the address of other's emptyByte_, which
  // may die first; it is redirected to this buffer's own.
  AdoptOwnEmptyByte(other);
  other.emptyByte_ = 0;
}

FixedBuffer& FixedBuffer::operator=(const FixedBuffer& other) {
  if (this != &other) Copy(other);
  return *this;
}

FixedBuffer& FixedBuffer::operator=(FixedBuffer&& other) noexcept {
  if (this != &other && secret_ && !other.secret_) {
    // A secret buffer keeps its storage: the bytes are copied in.
    Copy(other.data_, other.length_);
  } else if (this != &other) {
    // The old storage goes to other, whose destructor frees it according to secret_, so flag and
    // pointer must travel together.
    std::swap(secret_, other.secret_);
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
    std::swap(length_, other.length_);
    // After the swap either pointer may refer to the other object's emptyByte_, so both are
    // checked.
    AdoptOwnEmptyByte(other);
    other.AdoptOwnEmptyByte(*this);
  }
  return *this;
}

FixedBuffer::~FixedBuffer() {
  ReleaseStorage();
}

void FixedBuffer::ReleaseStorage() {
  // emptyByte_ is a member, not a heap block, and must not be freed. After a release data_
  // dangles, so callers that keep the buffer set it at once.
  if (data_ == &emptyByte_) return;
  if (secret_) {
    SecretFree(data_);
  } else {
    delete[] data_;
  }
}

uint8_t* FixedBuffer::Allocate(int capacity) const {
  if (secret_) return static_cast<uint8_t*>(SecretAllocate(static_cast<size_t>(capacity) + 1));
  return new uint8_t[capacity + 1];
}

void FixedBuffer::BecomeSecret() {
  if (secret_) return;
  uint8_t* const plain = data_;
  const bool owned = data_ != &emptyByte_;
  // Set first so that Allocate returns secret storage. The old block is then wiped over its whole
  // capacity, since bytes of longer former contents may remain past length_.
  secret_ = true;
  data_ = Allocate(capacity_);
  std::memcpy(data_, plain, static_cast<size_t>(length_) + 1);
  if (owned) {
    WipeBytes(plain, static_cast<size_t>(capacity_) + 1);
    delete[] plain;
  }
}

void FixedBuffer::AdoptOwnEmptyByte(const FixedBuffer& other) {
  if (data_ == &other.emptyByte_) {
    data_ = &emptyByte_;
    emptyByte_ = 0;
  }
}

void FixedBuffer::ReplaceStorage(int capacity) {
  uint8_t* storage = Allocate(capacity);
  const int keep = length_ < capacity ? length_ : capacity;
  if (keep > 0) std::memcpy(storage, data_, keep);
  storage[keep] = 0;
  ReleaseStorage();
  data_ = storage;
  capacity_ = capacity;
}

int FixedBuffer::Find(const char* needle) const {
  const int n = static_cast<int>(std::strlen(needle));
  for (int i = 0; i <= length_ - n; ++i) {
    if (std::memcmp(data_ + i, needle, n) == 0) return i;
  }
  return -1;
}

int FixedBuffer::Compare(const FixedBuffer& other) const {
  const int shorter = length_ < other.length_ ? length_ : other.length_;
  for (int i = 0; i < shorter; ++i) {
    if (data_[i] != other.data_[i]) return data_[i] < other.data_[i] ? -1 : 1;
  }
  if (length_ == other.length_) return 0;
  return length_ > other.length_ ? 1 : -1;
}

FixedBuffer FixedBuffer::Mid(int pos, int count) const {
  // Mid(-2, 5) becomes position 0 with 3 bytes: the part before the start is taken off the count.
  if (pos < 0) {
    count += pos;
    pos = 0;
  }
  if (pos > length_) pos = length_;
  if (count > length_ - pos) count = length_ - pos;
  if (count < 0) count = 0;
  return FixedBuffer(data_ + pos, count);
}

void FixedBuffer::Zero() {
  length_ = 0;
  data_[0] = 0;
}

void FixedBuffer::Reserve(int n) {
  if (n > capacity_) ReplaceStorage(n);
}

void FixedBuffer::SetLength(int n) {
  if (n > capacity_) Reserve(n);
  // Bytes between the old length and a larger new one are not cleared; whoever lengthens the
  // buffer has to write them.
  length_ = n;
  data_[length_] = 0;
}

void FixedBuffer::Copy(const FixedBuffer& other) {
  if (this == &other) return;
  // Done before Allocate, so that a secret's bytes do not land in plain storage.
  if (other.secret_) BecomeSecret();
  uint8_t* storage = Allocate(other.length_ + kSlack);
  if (other.length_ > 0) std::memcpy(storage, other.data_, other.length_);
  ReleaseStorage();
  data_ = storage;
  capacity_ = other.length_ + kSlack;
  length_ = other.length_;
  data_[length_] = 0;
}

void FixedBuffer::Copy(const void* bytes, int count) {
  // bytes may point into this buffer: a new block is filled before the old one goes, and memmove
  // copes with overlap when the block stays. At capacity 0 even an empty copy gets real storage.
  if (count >= capacity_) {
    uint8_t* storage = Allocate(count + kSlack);
    if (count > 0) std::memcpy(storage, bytes, count);
    ReleaseStorage();
    data_ = storage;
    capacity_ = count + kSlack;
  } else if (count > 0) {
    std::memmove(data_, bytes, count);
  }
  length_ = count;
  data_[length_] = 0;
}

void FixedBuffer::Copy(const char* text) {
  Copy(text, static_cast<int>(std::strlen(text)));
}

void FixedBuffer::Append(const void* bytes, int count) {
  if (count <= 0) return;
  // Reserve may free the block that bytes points into, so a source inside the buffer is copied out
  // first.
  if (bytes >= data_ && bytes <= data_ + length_) {
    const FixedBuffer copy(bytes, count);
    Append(copy.data_, count);
    return;
  }
  Reserve(length_ + count + 10);
  std::memcpy(data_ + length_, bytes, count);
  length_ += count;
  data_[length_] = 0;
}

void FixedBuffer::Append(const FixedBuffer& other) {
  if (this == &other) {
    const FixedBuffer copy(other);
    Append(copy);
    return;
  }
  Reserve(length_ + other.length_);
  if (other.length_ > 0) std::memcpy(data_ + length_, other.data_, other.length_);
  length_ += other.length_;
  data_[length_] = 0;
}

void FixedBuffer::Append(const char* text) {
  const int n = static_cast<int>(std::strlen(text));
  Reserve(length_ + n);
  std::memmove(data_ + length_, text, n);
  length_ += n;
  data_[length_] = 0;
}

void FixedBuffer::AppendByte(uint8_t b) {
  Reserve(length_ + 10);
  data_[length_++] = b;
  data_[length_] = 0;
}

void FixedBuffer::AppendByteDoubling(uint8_t b) {
  // A full buffer of 100 bytes grows to 201, so long runs of single bytes reallocate far less
  // often than with AppendByte, which reserves only 10 ahead.
  if (length_ >= capacity_) Reserve(2 * length_ + 1);
  data_[length_++] = b;
  data_[length_] = 0;
}

void FixedBuffer::AppendNum(uint32_t value) {
  Reserve(length_ + 10);
  char digits[11];
  const int n = std::snprintf(digits, sizeof digits, "%u", value);
  std::memcpy(data_ + length_, digits, n);
  length_ += n;
  data_[length_] = 0;
}

void FixedBuffer::AppendFormat(const char* format, ...) {
  Reserve(length_ + 200);
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  const int room = capacity_ - length_ + 1;
  const int needed = std::vsnprintf(Ptr() + length_, room, format, args);
  va_end(args);
  // room counts the zero byte: with room 201, 200 characters fit and 201 need the second pass.
  if (needed >= room) {
    Reserve(length_ + needed);
    std::vsnprintf(Ptr() + length_, needed + 1, format, again);
  }
  va_end(again);
  if (needed > 0) length_ += needed;
  // After a formatting error needed is negative; the length stays and the terminating zero is put
  // back.
  data_[length_] = 0;
}

void FixedBuffer::Insert(int pos, const FixedBuffer& other) {
  if (this == &other) {
    const FixedBuffer copy(other);
    Insert(pos, copy);
    return;
  }
  if (pos > length_) pos = length_;
  if (pos < 0) pos = 0;
  Reserve(length_ + other.length_ + 1);
  // The tail moves first to open the gap: inserting "XY" at 1 in "abc" moves "bc" to 3 and gives
  // "aXYbc".
  std::memmove(data_ + pos + other.length_, data_ + pos, length_ - pos);
  if (other.length_ > 0) std::memcpy(data_ + pos, other.data_, other.length_);
  length_ += other.length_;
  data_[length_] = 0;
}

void FixedBuffer::Delete(int pos, int count) {
  if (pos < 0 || pos >= length_) return;
  // Compared by subtraction, so that a huge count cannot overflow in pos + count.
  if (count > length_ - pos) count = length_ - pos;
  if (count <= 0) return;
  std::memmove(data_ + pos, data_ + pos + count, length_ - pos - count);
  length_ -= count;
  data_[length_] = 0;
}

void FixedBuffer::Replace(int pos, int count, const FixedBuffer& other) {
  // Replacing 1 byte at 1 in "abc" with "XY" leaves "ac" after Delete, then "aXYc".
  Delete(pos, count);
  Insert(pos, other);
}
