#include "net/request_queue.h"

#include <cstring>

namespace {

// Slack past the byte limit, so an entry is always written into allocated storage.
constexpr int kStorageBytes = 101000;

// Stores the high byte first and drops anything above 16 bits; Get16 reads the same order.
void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value >> 16);
  Put16(at + 2, value);
}

uint16_t Get16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

uint32_t Get32(const uint8_t* at) {
  return static_cast<uint32_t>(Get16(at)) << 16 | Get16(at + 2);
}

}  // namespace

RequestQueue::RequestQueue() : storage_(kStorageBytes) {}

bool RequestQueue::Post(int id, uint16_t kind, int tag, const void* payload, int length,
                        uint32_t dueMs) {
  // Testing the length first keeps the sum small. A refused request leaves the queue untouched.
  if (length < 0 || length > kMaxPayloadLength || used_ + length + kEntryOverhead > kLimitBytes) {
    return false;
  }
  uint8_t* at = storage_.data() + used_;
  Put16(at, static_cast<uint32_t>(length + kEntryOverhead));
  // Only the low 16 bits of id and tag are stored, and ReadAt sign-extends them. Values from
  // -32768 to 32767 survive; 40000 would read back as -25536.
  Put16(at + 2, static_cast<uint32_t>(id));
  Put16(at + 4, kind);
  Put16(at + 6, static_cast<uint32_t>(tag));
  Put32(at + 8, dueMs);
  // With length 0 the copy is skipped, so payload may then be null.
  if (length > 0) std::memcpy(at + kHeaderLength, payload, static_cast<size_t>(length));
  at[kHeaderLength + length] = 0;
  at[kHeaderLength + length + 1] = 0;
  used_ += length + kEntryOverhead;
  return true;
}

void RequestQueue::Cancel(int id, int tag) {
  int pos = 0;
  QueuedRequest entry;
  while (ReadAt(pos, entry)) {
    // An id or tag of -1 matches every entry, so -1 for both empties the queue.
    if ((id != -1 && entry.id != id) || (tag != -1 && entry.tag != tag)) {
      pos += EntryLengthAt(pos);
    } else {
      // pos stays put, because the next entry has just moved into this place.
      RemoveAt(pos);
    }
  }
}

void RequestQueue::CancelAllBut(int id, uint16_t keptKind) {
  int pos = 0;
  QueuedRequest entry;
  while (ReadAt(pos, entry)) {
    if (entry.id != id || entry.kind == keptKind) {
      pos += EntryLengthAt(pos);
    } else {
      RemoveAt(pos);
    }
  }
}

// Uses only the position of entry, which must still be current. The id, tag and due time stay as
// stored. The payload must not point into this queue, since the tail moves before it is copied.
bool RequestQueue::Replace(const QueuedRequest& entry, uint16_t kind, const void* payload,
                           int length) {
  const int oldLength = EntryLengthAt(entry.position);
  const int newLength = length + kEntryOverhead;
  if (length < 0 || length > kMaxPayloadLength || used_ - oldLength + newLength > kLimitBytes) {
    return false;
  }
  uint8_t* at = storage_.data() + entry.position;
  std::memmove(at + newLength, at + oldLength,
               static_cast<size_t>(used_ - entry.position - oldLength));
  used_ += newLength - oldLength;
  Put16(at, static_cast<uint32_t>(newLength));
  Put16(at + 4, kind);
  if (length > 0) std::memcpy(at + kHeaderLength, payload, static_cast<size_t>(length));
  at[kHeaderLength + length] = 0;
  at[kHeaderLength + length + 1] = 0;
  return true;
}

std::optional<uint32_t> RequestQueue::EarliestDueAfter(uint32_t nowMs) const {
  std::optional<uint32_t> earliest;
  QueuedRequest entry;
  for (int pos = 0; ReadAt(pos, entry); pos += EntryLengthAt(pos)) {
    // The signed difference survives wraparound of the millisecond counter: now 0xFFFFFFF0 and due
    // 0x10 give 32 ahead. Entries due now or earlier are skipped.
    const auto ahead = static_cast<int32_t>(entry.dueMs - nowMs);
    if (ahead > 0 && (!earliest || ahead < static_cast<int32_t>(*earliest - nowMs))) {
      earliest = entry.dueMs;
    }
  }
  return earliest;
}

bool RequestQueue::ReadAt(int pos, QueuedRequest& entry) const {
  if (pos + kEntryOverhead > used_) return false;
  const int length = EntryLengthAt(pos);
  // A length below the overhead ends the walk; a zero length would otherwise keep callers at the
  // same position forever.
  if (length < kEntryOverhead || pos + length > used_) return false;
  const uint8_t* at = storage_.data() + pos;
  entry.id = static_cast<int16_t>(Get16(at + 2));
  entry.kind = Get16(at + 4);
  entry.tag = static_cast<int16_t>(Get16(at + 6));
  entry.dueMs = Get32(at + 8);
  entry.payload = at + kHeaderLength;
  entry.payloadLength = length - kEntryOverhead;
  entry.position = pos;
  return true;
}

int RequestQueue::EntryLengthAt(int pos) const {
  return Get16(storage_.data() + pos);
}

void RequestQueue::RemoveAt(int pos) {
  const int length = EntryLengthAt(pos);
  uint8_t* at = storage_.data() + pos;
  std::memmove(at, at + length, static_cast<size_t>(used_ - pos - length));
  used_ -= length;
}
