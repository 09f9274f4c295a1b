// VoiceQueues: the audio engine's two queues of coded voice and the rules that keep them short.
//
// The outgoing queue is filled by the recorder and emptied in bundles by the agent; the
// playback queue is filled from received media payloads and emptied by the playback worker.
// Each holds whole 10-byte frames, has a byte limit and a rule for what is dropped when one
// side falls behind. No device and no thread is needed to use it.
//
// Threads: WriteRecorded from the recorder's callback thread, ReadPlayback and PlaybackLength
// from the playback worker, the rest from the agent's threads. Each queue has its own lock.
// The two real-time calls never wait: ReadPlayback returns 0 while a merge holds the playback
// queue, and WriteRecorded parks its frames in a side buffer while the agent holds the
// outgoing queue, to be appended with the next recorded buffer. Neither allocates.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/fixed_buffer.h"

class VoiceQueues {
 public:
  static constexpr int kOutgoingLimit = 2000;
  static constexpr int kPlaybackLimit = 1000;
  static constexpr int kIncomingScratchLimit = 10000;
  static constexpr int kDefaultBundleSize = 200;
  static constexpr int kMinimumBundleBytes = 160;

  VoiceQueues();
  VoiceQueues(const VoiceQueues&) = delete;
  VoiceQueues& operator=(const VoiceQueues&) = delete;

  // Appends recorded frames, keeping the newest kOutgoingLimit bytes.
  void WriteRecorded(const uint8_t* data, int length);
  // Takes up to maxBytes of whole frames from the front of the playback queue; 0 when empty
  // or while a merge is in progress.
  int ReadPlayback(uint8_t* dest, int maxBytes);
  int PlaybackLength() const { return playbackLength_.load(std::memory_order_acquire); }

  // Fills out with the next bundle, a whole number of frame pairs; true when out is not empty.
  bool TakeOutgoingVoice(FixedBuffer& out);
  // Merges one received payload (blocks of a length byte and that many bytes of frames).
  void PutIncomingVoice(const FixedBuffer& blocks);
  // Stores the bundle size, cut down to whole frames, and resets the queues.
  void SetBundleSize(int bytes);
  // Empties both queues and starts the drop rule over.
  void Reset();

  int OutgoingLength() const;
  // Bytes still to be recorded before TakeOutgoingVoice gives a bundle; 0 when it would now.
  int OutgoingBytesUntilBundle() const;
  int64_t BytesSent() const;
  int64_t BytesDropped() const;
  int BundleSize() const;

 private:
  friend class VoiceQueuesProbe;

  mutable std::mutex outgoingLock_;
  FixedBuffer outgoingQueue_;
  int bundleSize_ = kDefaultBundleSize;
  int64_t bytesSent_ = 0;
  int64_t bytesDropped_ = 0;
  std::atomic<uint32_t> resetCount_{0};

  // Touched only by the recorder's thread: frames that found the outgoing queue held.
  FixedBuffer parkedRecorded_;
  uint32_t parkedResetCount_ = 0;

  std::mutex playbackLock_;
  FixedBuffer playbackQueue_;
  std::atomic<int> playbackLength_{0};
  FixedBuffer incomingScratch_;
};
