/*
 * Splits a byte stream into text messages and runs of media frames. Feed appends each read to the
 * pending bytes and lets one of two scanners judge the current position, chosen by whether the
 * byte there is zero. Complete moves past the piece, Invalid moves on one byte, and Partial stops
 * the loop so that the rest waits for the next read. A waiting piece is scanned again from its
 * first byte, so no scanner state survives between reads.
 */
#include "agent/relay_stream.h"

#include "agent/media_frames.h"

namespace {

enum class Scan { Complete, Partial, Invalid };

// The descrambled byte at offset i of a message scrambled with key.
uint8_t Descrambled(uint8_t byte, const FixedBuffer& key, int i) {
  if (key.IsEmpty()) return byte;
  const auto c = static_cast<uint8_t>(key.At(i % key.Length()));
  // XOR of equal bytes would give 0, so such a byte stands for itself: 0x5B under key byte 0x5B
  // stays '['.
  return byte == c ? byte : static_cast<uint8_t>(byte ^ c);
}

int ReadBigEndian16(const FixedBuffer& bytes, int at) {
  return bytes.At(at) << 8 | bytes.At(at + 1);
}

// A server media frame at `at`: its total length in `end`.
Scan ScanMediaFrame(const FixedBuffer& bytes, int at, int& end) {
  constexpr int kHeader = 6;
  constexpr int kOverhead = 8;
  // The padding length is the sixth byte, so the total cannot be worked out before six bytes have
  // arrived.
  if (bytes.Length() - at < kHeader) return Scan::Partial;
  const int counter = bytes.At(at + 1);
  const int payloadLength = ReadBigEndian16(bytes, at + 3);
  const int paddingLength = bytes.At(at + 5);
  const int total = payloadLength + paddingLength + kOverhead;
  // Tested before waiting for more bytes; otherwise a stray zero followed by a large length would
  // hold up the stream for a frame that is not there.
  if (total > RelayStream::kMaxPending) return Scan::Invalid;
  if (bytes.Length() - at < total) return Scan::Partial;
  const uint16_t check =
      MediaCheckValue(static_cast<uint32_t>(paddingLength), static_cast<uint32_t>(payloadLength),
                      static_cast<uint32_t>(counter));
  // With L = 20, n = 5 and counter 7 the total is 33, the check stands at offsets 31 and 32, and
  // its value is 15 + 40 + 7 + 109 = 171.
  if (ReadBigEndian16(bytes, at + total - 2) != check) return Scan::Invalid;
  end = at + total;
  return Scan::Complete;
}

// A wrapped text message at `at`: the prefix, then a scrambled '[' … ']'. On success `end` is
// just past the ']'.
Scan ScanTextMessage(const FixedBuffer& bytes, int at, const FixedBuffer& prefix,
                     const FixedBuffer& key, int& end) {
  const int length = bytes.Length();
  for (int j = 0; j < prefix.Length(); ++j) {
    if (at + j >= length) return Scan::Partial;
    if (bytes.At(at + j) != prefix.At(j)) return Scan::Invalid;
  }
  const int start = at + prefix.Length();
  if (start >= length) return Scan::Partial;
  // The key starts over at the '[' and does not run through the prefix, hence offset 0 here and i
  // - start below.
  if (Descrambled(static_cast<uint8_t>(bytes.At(start)), key, 0) != '[') return Scan::Invalid;
  for (int i = start + 1; i < length; ++i) {
    if (i - at > RelayStream::kMaxPending) return Scan::Invalid;
    const uint8_t c = Descrambled(static_cast<uint8_t>(bytes.At(i)), key, i - start);
    if (c == ']') {
      end = i + 1;
      return Scan::Complete;
    }
    // A second '[' or a zero means that this message was broken off; giving up here keeps it from
    // swallowing the one behind it.
    if (c == '[' || c == 0) return Scan::Invalid;
  }
  return Scan::Partial;
}

}  // namespace

void RelayStream::Feed(const uint8_t* bytes, int length, const FixedBuffer& prefix,
                       const FixedBuffer& key, const PieceSink& sink) {
  pending_.Append(bytes, length);
  int at = 0;
  int mediaStart = -1;  // start of the run of media frames not yet handed out
  // Hands out adjacent frames as one piece: two frames of 33 bytes reach the sink as 66. It must
  // run before at moves over a byte that belongs to no frame, or that byte would end up in the
  // piece. The sink must not call Feed or Clear on this stream, because at and mediaStart are
  // offsets into pending_.
  const auto endMediaRun = [&](int runEnd) {
    if (mediaStart < 0) return;
    sink(pending_.Mid(mediaStart, runEnd - mediaStart));
    mediaStart = -1;
  };
  bool partial = false;
  while (at < pending_.Length() && !partial) {
    int end = 0;
    if (pending_.At(at) == 0) {
      const Scan scan = ScanMediaFrame(pending_, at, end);
      if (scan == Scan::Complete) {
        if (mediaStart < 0) mediaStart = at;
        at = end;
        continue;
      }
      endMediaRun(at);
      if (scan == Scan::Partial) {
        partial = true;
      } else {
        ++at;
      }
      continue;
    }
    endMediaRun(at);
    const Scan scan = ScanTextMessage(pending_, at, prefix, key, end);
    if (scan == Scan::Complete) {
      sink(pending_.Mid(at, end - at));
      at = end;
    } else if (scan == Scan::Partial) {
      partial = true;
    } else {
      ++at;
    }
  }
  endMediaRun(at);
  // Only now are the used bytes removed, which puts a partial piece at offset 0 for the next read.
  pending_.Delete(0, at);
  if (pending_.Length() > kMaxPending) pending_.Zero();
}
