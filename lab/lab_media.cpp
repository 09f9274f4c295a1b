/*
 * Checks and unpacks the dialer's voice frames, builds the soft-switch's frames and packs coded
 * frames into length-prefixed blocks. Both directions share the big-endian helpers and one check
 * value formula. SkewServerMediaFrame takes a finished server frame apart and, if the skew changed
 * it, rebuilds it through CodedFramesToBlocks and FormatServerMediaFrame with the same counter and
 * padding length.
 */
#include "lab/lab_media.h"

namespace {

int ReadBigEndian16(const FixedBuffer& bytes, int pos) {
  return (bytes.At(pos) << 8) | bytes.At(pos + 1);
}

void AppendBigEndian16(FixedBuffer& out, int value) {
  out.AppendByte(static_cast<uint8_t>((value >> 8) & 0xFF));
  out.AppendByte(static_cast<uint8_t>(value & 0xFF));
}

}  // namespace

uint16_t MediaCheckValue(int paddingLength, int payloadLength, int counter) {
  return static_cast<uint16_t>((3 * paddingLength + 2 * payloadLength + counter + 109) % 65536);
}

std::optional<ClientMediaFrame> ParseClientMediaFrame(const FixedBuffer& bytes, int& frameLength) {
  // The length test comes first so that the header bytes read below lie inside the buffer.
  if (bytes.Length() < kClientFrameOverhead || bytes.At(0) != 0) return std::nullopt;
  const int payloadLength = ReadBigEndian16(bytes, 7);
  const int paddingLength = bytes.At(9);
  // With 20 payload bytes and 5 of padding the total is 37, and the check value sits at offsets 35
  // and 36. Bytes after that may belong to a next frame, so a longer buffer is accepted.
  const int total = payloadLength + paddingLength + kClientFrameOverhead;
  if (total > bytes.Length()) return std::nullopt;
  const int counter = bytes.At(5);
  if (ReadBigEndian16(bytes, total - 2) != MediaCheckValue(paddingLength, payloadLength, counter)) {
    return std::nullopt;
  }
  ClientMediaFrame frame;
  frame.sessionId = static_cast<uint16_t>(ReadBigEndian16(bytes, 1));
  frame.userKey = static_cast<uint16_t>(ReadBigEndian16(bytes, 3));
  frame.counter = static_cast<uint8_t>(counter);
  frame.payload = bytes.Mid(10, payloadLength);
  frameLength = total;
  return frame;
}

FixedBuffer FormatServerMediaFrame(uint8_t counter, const FixedBuffer& payload,
                                   uint8_t paddingLength) {
  FixedBuffer out;
  out.Reserve(payload.Length() + paddingLength + kServerFrameOverhead);
  out.AppendByte(0);
  out.AppendByte(counter);
  out.AppendByte(0);
  AppendBigEndian16(out, payload.Length());
  out.AppendByte(paddingLength);
  out.Append(payload);
  for (int j = 0; j < paddingLength; ++j) out.AppendByte(static_cast<uint8_t>(paddingLength + j));
  AppendBigEndian16(out, MediaCheckValue(paddingLength, payload.Length(), counter));
  return out;
}

FixedBuffer CodedFramesToBlocks(const FixedBuffer& codedFrames) {
  FixedBuffer out;
  // For 527 bytes whole is 520, which gives blocks of 250, 250 and 20 bytes, each behind its
  // length byte.
  const int whole = codedFrames.Length() - codedFrames.Length() % kCodedFrameBytes;
  for (int pos = 0; pos < whole; pos += kMaxBlockBytes) {
    const int n = whole - pos < kMaxBlockBytes ? whole - pos : kMaxBlockBytes;
    out.AppendByte(static_cast<uint8_t>(n));
    out.Append(codedFrames.Ptr() + pos, n);
  }
  return out;
}

FixedBuffer SkewServerMediaFrame(const FixedBuffer& frame, int ppm, int64_t& credit) {
  constexpr int64_t kWhole = 1000000;
  if (frame.Length() < kServerFrameOverhead || frame.At(0) != 0 || ppm == 0) return frame;
  const int payloadLength = ReadBigEndian16(frame, 3);
  const int paddingLength = frame.At(5);
  if (payloadLength + paddingLength + kServerFrameOverhead != frame.Length()) return frame;
  // The coded frames of the payload's blocks, then the same frames with the skew applied.
  FixedBuffer coded;
  for (int i = 6; i < 6 + payloadLength;) {
    const int n = frame.At(i);
    // A block that claims to run past the payload ends the walk; the frames gathered before it
    // still count.
    if (i + 1 + n > 6 + payloadLength) break;
    coded.Append(frame.Ptr() + i + 1, n - n % kCodedFrameBytes);
    i += 1 + n;
  }
  const int64_t creditBefore = credit;
  FixedBuffer skewed;
  for (int pos = 0; pos < coded.Length(); pos += kCodedFrameBytes) {
    // At ppm = -250000 and a credit of 0, the fourth frame brings the credit to -1000000, so that
    // frame is left out and the credit is 0 again.
    credit += ppm;
    if (credit <= -kWhole) {
      credit += kWhole;
      continue;
    }
    skewed.Append(coded.Ptr() + pos, kCodedFrameBytes);
    if (credit >= kWhole) {
      credit -= kWhole;
      skewed.Append(coded.Ptr() + pos, kCodedFrameBytes);
    }
  }
  if (skewed.IsEmpty()) credit = creditBefore;
  // When no frame was dropped or repeated the credit keeps its advance, which is how a small skew
  // adds up over many calls.
  if (skewed.IsEmpty() || skewed.Length() == coded.Length()) return frame;
  return FormatServerMediaFrame(frame.At(1), CodedFramesToBlocks(skewed),
                                static_cast<uint8_t>(paddingLength));
}
