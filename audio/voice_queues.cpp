/*
 * Moves coded voice through two byte queues, each under its own mutex, giving up the oldest bytes
 * when a reader falls behind. Recorded bytes reach the outgoing queue directly, or through a side
 * buffer when its lock is taken, and leave in bundles. Received payloads are unpacked into the
 * playback queue, which drains in whole frames. A reset zeroes the sent count, which makes the
 * next bundle a fresh start, and bumps a counter that tells the recorder's thread to discard what
 * it parked.
 */
#include "audio/voice_queues.h"

#include <algorithm>
#include <cstring>

namespace {

// A bundle goes out once the queue holds it but for 80 bytes, and never below the least bundle.
int SendableBytes(int bundle) {
  // A bundle of 400 is sendable from 320 bytes; for 200 the floor wins, 160 over 120.
  return std::max(bundle - 80, VoiceQueues::kMinimumBundleBytes);
}

// Appends data to queue and then drops from the front whatever exceeds limit, without
// allocating as long as queue's capacity is at least limit + 10.
void AppendKeepingNewest(FixedBuffer& queue, const uint8_t* data, int length, int limit) {
  if (length <= 0) return;
  if (length >= limit) {
    queue.Copy(data + (length - limit), limit);
    return;
  }
  // Room is made before appending, so the length never passes limit: 1990 queued and 30 new at a
  // limit of 2000 delete 20 first.
  const int excess = queue.Length() + length - limit;
  if (excess > 0) queue.Delete(0, excess);
  queue.Append(data, length);
}

}  // namespace

VoiceQueues::VoiceQueues() {
  outgoingQueue_.Reserve(kOutgoingLimit + 16);
  parkedRecorded_.Reserve(kOutgoingLimit + 16);
  playbackQueue_.Reserve(kPlaybackLimit + 16);
}

void VoiceQueues::WriteRecorded(const uint8_t* data, int length) {
  std::unique_lock<std::mutex> lock(outgoingLock_, std::try_to_lock);
  const uint32_t resetCount = resetCount_.load(std::memory_order_acquire);
  // Frames parked before a reset must not be merged into the queue it emptied.
  if (parkedResetCount_ != resetCount) {
    parkedRecorded_.Zero();
    parkedResetCount_ = resetCount;
  }
  if (!lock.owns_lock()) {
    AppendKeepingNewest(parkedRecorded_, data, length, kOutgoingLimit);
    return;
  }
  // Parked frames are older than data, so they go in first to keep the recording order.
  if (!parkedRecorded_.IsEmpty()) {
    AppendKeepingNewest(outgoingQueue_, parkedRecorded_.Bytes(), parkedRecorded_.Length(),
                        kOutgoingLimit);
    parkedRecorded_.Zero();
  }
  AppendKeepingNewest(outgoingQueue_, data, length, kOutgoingLimit);
}

int VoiceQueues::ReadPlayback(uint8_t* dest, int maxBytes) {
  std::unique_lock<std::mutex> lock(playbackLock_, std::try_to_lock);
  if (!lock.owns_lock() || playbackQueue_.IsEmpty()) return 0;
  int n = std::min(playbackQueue_.Length(), maxBytes);
  n -= n % 10;
  if (n <= 0) return 0;
  std::memcpy(dest, playbackQueue_.Bytes(), n);
  playbackQueue_.Delete(0, n);
  playbackLength_.store(playbackQueue_.Length(), std::memory_order_release);
  return n;
}

bool VoiceQueues::TakeOutgoingVoice(FixedBuffer& out) {
  out.Zero();
  std::lock_guard<std::mutex> lock(outgoingLock_);
  const int queued = outgoingQueue_.Length();
  const int bundle = bundleSize_;
  if (queued < SendableBytes(bundle)) return false;

  int take = std::min(queued, bundle);
  take -= take % 20;
  // Nothing sent since the reset: the newest bytes go out and the backlog is discarded, uncounted
  // in bytesDropped_. With 1000 queued and a bundle of 200, 800 go.
  if (bytesSent_ == 0) {
    out.Copy(outgoingQueue_.Bytes() + (queued - take), take);
    outgoingQueue_.Zero();
  } else {
    if (queued > bundle) {
      const int excess = queued - bundle;
      // Later backlog is dropped only while total drops stay under 5 per cent of bytes sent. An
      // excess of 50 with take 200 goes after 1000 sent (5000 / 1200 = 4), but stays queued after
      // 800 (5000 / 1000 = 5).
      if ((excess + bytesDropped_) * 100 / (bytesSent_ + take) < 5) {
        outgoingQueue_.Delete(0, excess);
        bytesDropped_ += excess;
      }
    }
    out.Copy(outgoingQueue_.Bytes(), take);
    outgoingQueue_.Delete(0, take);
  }
  bytesSent_ += take;
  return !out.IsEmpty();
}

void VoiceQueues::PutIncomingVoice(const FixedBuffer& blocks) {
  std::lock_guard<std::mutex> lock(playbackLock_);
  incomingScratch_.Zero();
  const int total = blocks.Length();
  int i = 0;
  while (i < total) {
    const int n = blocks.At(i);
    // A block running past the payload's end stops the parse; those before it are still played.
    if (i + 1 + n > total) break;
    // A block of partial frames is skipped whole, since it would shift every later frame boundary.
    if (n % 10 == 0 && incomingScratch_.Length() + n < kIncomingScratchLimit) {
      incomingScratch_.Append(blocks.Bytes() + i + 1, n);
    }
    i += 1 + n;
  }
  if (incomingScratch_.IsEmpty()) return;
  const int excess = playbackQueue_.Length() + incomingScratch_.Length() - kPlaybackLimit;
  if (excess > 0) playbackQueue_.Delete(0, excess);
  playbackQueue_.Append(incomingScratch_);
  playbackLength_.store(playbackQueue_.Length(), std::memory_order_release);
}

void VoiceQueues::SetBundleSize(int bytes) {
  {
    // Reset takes this same non-recursive lock, so the scope must end first.
    std::lock_guard<std::mutex> lock(outgoingLock_);
    bundleSize_ = bytes > 0 ? bytes - bytes % 10 : 0;
  }
  Reset();
}

void VoiceQueues::Reset() {
  {
    std::lock_guard<std::mutex> lock(outgoingLock_);
    bytesSent_ = 0;
    bytesDropped_ = 0;
    outgoingQueue_.Zero();
    // Raised under the lock, so a recorder call that next gets the lock sees it before merging
    // parked frames.
    resetCount_.fetch_add(1, std::memory_order_release);
  }
  std::lock_guard<std::mutex> lock(playbackLock_);
  playbackQueue_.Zero();
  playbackLength_.store(0, std::memory_order_release);
}

int VoiceQueues::OutgoingBytesUntilBundle() const {
  std::lock_guard<std::mutex> lock(outgoingLock_);
  return std::max(SendableBytes(bundleSize_) - outgoingQueue_.Length(), 0);
}

int VoiceQueues::OutgoingLength() const {
  std::lock_guard<std::mutex> lock(outgoingLock_);
  return outgoingQueue_.Length();
}

int64_t VoiceQueues::BytesSent() const {
  std::lock_guard<std::mutex> lock(outgoingLock_);
  return bytesSent_;
}

// Counts only backlog dropped under the 5 per cent rule, not bytes trimmed at the queue's limit.
int64_t VoiceQueues::BytesDropped() const {
  std::lock_guard<std::mutex> lock(outgoingLock_);
  return bytesDropped_;
}

int VoiceQueues::BundleSize() const {
  std::lock_guard<std::mutex> lock(outgoingLock_);
  return bundleSize_;
}
