// RelayStream: cuts the bytes of a TCP relay channel back into the pieces the relay sent.
//
// A stream has no message boundaries: two replies written back to back may arrive in one read,
// and one reply may be split over two. RelayStream keeps what has arrived and hands out, in
// order, every complete piece a datagram would have carried on its own:
//
//   read ─▶ pending bytes ─▶ wrapped text message  (prefix, scrambled "[…]")   ─▶ piece
//                         └▶ run of media frames    (00 …, valid check value)   ─▶ piece
//
// A partial piece stays for the next read; bytes that begin neither (padding after a message,
// damage) are skipped one at a time: what follows a message is never guessed to be padding,
// since a guess could swallow the start of the next message. What waits is bounded: a piece that
// cannot complete within kMaxPending bytes is dropped.
//
// Pure: bytes in, pieces out; the relay's prefix and key are passed in. Threads: one owner (the
// agent, under its lock).
#pragma once

#include <functional>

#include "foundation/fixed_buffer.h"

class RelayStream {
 public:
  static constexpr int kMaxPending = 16384;

  using PieceSink = std::function<void(const FixedBuffer& piece)>;

  // Appends the bytes of one read and hands every complete piece to sink.
  void Feed(const uint8_t* bytes, int length, const FixedBuffer& prefix, const FixedBuffer& key,
            const PieceSink& sink);
  void Clear() { pending_.Zero(); }
  int PendingLength() const { return pending_.Length(); }

 private:
  FixedBuffer pending_;
};
