// RequestQueue: the poller's queue of delayed requests, a flat byte area walked from its start.
//
// Each entry is laid out big-endian: entry length (2, payload length + 14), connection id (2,
// two's complement), request kind (2), tag (2, two's complement), due time in milliseconds
// (4), the payload, then two zero bytes so a text payload is zero-terminated. At most 100000
// bytes are in use; a post that would pass that limit is refused. Removing an entry moves the
// later bytes down, so entries stay in posting order.
//
// Pure: no clock, no lock, no sockets. Threads: one at a time; WPoller guards its queue with
// its queue lock. The queue owns its storage; a walk's handler sees entries in place.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct QueuedRequest {
  int id;
  uint16_t kind;
  int tag;
  uint32_t dueMs;
  const uint8_t* payload;
  int payloadLength;
  int position;  // where the entry starts in the queue's bytes
};

class RequestQueue {
 public:
  static constexpr int kLimitBytes = 100000;
  static constexpr int kEntryOverhead = 14;
  static constexpr int kHeaderLength = 12;
  // The entry length field has 16 bits.
  static constexpr int kMaxPayloadLength = 0xFFFF - kEntryOverhead;

  // What a walk does with the entry its handler has just seen.
  enum class Step { Keep, Remove, Stop };

  RequestQueue();

  // Appends an entry; false, with the queue unchanged, when it would pass the byte limit or
  // its payload is longer than the length field can count.
  bool Post(int id, uint16_t kind, int tag, const void* payload, int length, uint32_t dueMs);
  // Removes every entry whose id and tag match; -1 for either matches any.
  void Cancel(int id, int tag);
  // Removes every entry of id but those of keptKind.
  void CancelAllBut(int id, uint16_t keptKind);
  // Puts an entry of kind with this payload in the place of entry (same id, tag and due
  // time), so it keeps the entry's place in posting order; false, with the queue unchanged,
  // when it would pass the byte limit. Entry's payload pointer is stale afterwards.
  bool Replace(const QueuedRequest& entry, uint16_t kind, const void* payload, int length);
  // The earliest due time later than nowMs, compared across the wrap; nothing when no entry
  // is due after nowMs.
  std::optional<uint32_t> EarliestDueAfter(uint32_t nowMs) const;
  void Clear() { used_ = 0; }

  // Calls handler(const QueuedRequest&) for each entry due at nowMs (due time not later than
  // nowMs, compared across the wrap of the 32-bit clock), oldest first. Entries not due are
  // stepped over. The handler may post (the walk meets the new entries too) or clear the queue
  // before it returns Stop. The payload pointer stays valid until the handler returns.
  template <typename Handler>
  void Walk(uint32_t nowMs, Handler&& handler) {
    int pos = 0;
    QueuedRequest entry;
    while (ReadAt(pos, entry)) {
      if (static_cast<int32_t>(entry.dueMs - nowMs) > 0) {
        pos += EntryLengthAt(pos);
        continue;
      }
      const Step step = handler(static_cast<const QueuedRequest&>(entry));
      if (step == Step::Stop) return;
      if (step == Step::Remove) {
        RemoveAt(pos);
      } else {
        pos += EntryLengthAt(pos);
      }
    }
  }

  int UsedLength() const { return used_; }
  const uint8_t* Bytes() const { return storage_.data(); }

 private:
  bool ReadAt(int pos, QueuedRequest& entry) const;
  int EntryLengthAt(int pos) const;
  void RemoveAt(int pos);

  std::vector<uint8_t> storage_;
  int used_ = 0;
};
