// The lab's media frames: any bytes parse without fault into a frame that lies inside them,
// a client frame made from known parts parses back to those parts, and coded frames packed
// into blocks are exactly the whole frames given, in blocks the dialer accepts.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lab/lab_media.h"

namespace {

void CheckArbitrary(const FixedBuffer& bytes) {
  // A sentinel no frame can have: if it changes although nothing was parsed, the parser wrote a
  // length for a frame it refused.
  int frameLength = -1;
  const std::optional<ClientMediaFrame> frame = ParseClientMediaFrame(bytes, frameLength);
  if (!frame) {
    FUZZ_CHECK(frameLength == -1);
    return;
  }
  FUZZ_CHECK(frameLength >= kClientFrameOverhead && frameLength <= bytes.Length());
  // Byte 9 holds the padding count. A 37-byte frame with 5 bytes of padding and the 12 bytes of
  // header and check value leaves a payload of 20.
  FUZZ_CHECK(frame->payload.Length() == frameLength - kClientFrameOverhead - bytes.At(9));
}

// Builds the frame by hand, so the parser is tested against a layout written out here: ten header
// bytes, payload, padding, then a two-byte check value. Two-byte numbers go high byte first, so a
// payload of 1200 is written as 4, 176.
std::string ClientFrame(uint16_t session, uint16_t userKey, uint8_t counter,
                        std::string_view payload, uint8_t padding) {
  std::string frame = {'\0',
                       static_cast<char>(session >> 8),
                       static_cast<char>(session),
                       static_cast<char>(userKey >> 8),
                       static_cast<char>(userKey),
                       static_cast<char>(counter),
                       '\0',
                       static_cast<char>(payload.size() >> 8),
                       static_cast<char>(payload.size()),
                       static_cast<char>(padding)};
  frame += payload;
  // Padding counts up from its own length: 3 gives 3, 4, 5. Long padding wraps within the byte, so
  // 200 runs to 255 and goes on from 0.
  for (int i = 0; i < padding; ++i) frame.push_back(static_cast<char>(padding + i));
  // Computed from padding, payload size and counter alone; the payload's contents play no part in
  // it.
  const uint16_t check = MediaCheckValue(padding, static_cast<int>(payload.size()), counter);
  frame.push_back(static_cast<char>(check >> 8));
  frame.push_back(static_cast<char>(check));
  return frame;
}

void CheckClientFrame(FuzzInput& in) {
  const uint16_t session = in.Uint16();
  const uint16_t userKey = in.Uint16();
  const uint8_t counter = in.Byte();
  const uint8_t padding = in.Byte();
  const std::string payload(in.Piece(1200));
  // Extra bytes after the frame, as when more data follows in one read; the reported length must
  // still be that of the frame alone.
  const std::string trailing(in.Piece(16));
  const std::string frame = ClientFrame(session, userKey, counter, payload, padding);

  int frameLength = 0;
  const std::optional<ClientMediaFrame> parsed =
      ParseClientMediaFrame(Buffer(frame + trailing), frameLength);
  FUZZ_CHECK(parsed.has_value() && frameLength == static_cast<int>(frame.size()));
  FUZZ_CHECK(parsed->sessionId == session && parsed->userKey == userKey);
  FUZZ_CHECK(parsed->counter == counter && parsed->payload.View() == payload);
}

// Walks the blocks, each a length byte and that many coded bytes, and joins their contents again.
// A tail shorter than a frame must be dropped: with 10-byte frames, 25 bytes in give 20 out.
void CheckBlocks(const FixedBuffer& coded) {
  const FixedBuffer blocks = CodedFramesToBlocks(coded);
  std::string frames;
  for (int pos = 0; pos < blocks.Length();) {
    const int n = blocks.At(pos);
    FUZZ_CHECK(n > 0 && n <= kMaxBlockBytes && n % kCodedFrameBytes == 0);
    // Must come before the copy, since substr would quietly shorten a block that runs past the
    // end.
    FUZZ_CHECK(pos + 1 + n <= blocks.Length());
    frames.append(blocks.View().substr(static_cast<size_t>(pos) + 1, static_cast<size_t>(n)));
    pos += 1 + n;
  }
  const size_t whole = static_cast<size_t>(coded.Length() - coded.Length() % kCodedFrameBytes);
  FUZZ_CHECK(frames == coded.View().substr(0, whole));
}

}  // namespace

// Each check reads the same input from its first byte, so one input serves as raw bytes, as coded
// frames and as the parts of a client and a server frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FixedBuffer bytes(data, static_cast<int>(size));
  CheckArbitrary(bytes);
  CheckBlocks(bytes);
  FuzzInput in(data, size);
  CheckClientFrame(in);

  // A server frame is well made for any payload and padding.
  FuzzInput server(data, size);
  const uint8_t counter = server.Byte();
  const uint8_t padding = server.Byte();
  const FixedBuffer payload = Buffer(server.Piece(1200));
  const FixedBuffer frame = FormatServerMediaFrame(counter, payload, padding);
  FUZZ_CHECK(frame.Length() == payload.Length() + padding + kServerFrameOverhead);
  // The server's header is shorter than the client's: the counter is at 1, the payload size at 3
  // and 4, the padding count at 5, and the payload starts at 6.
  FUZZ_CHECK(frame.At(0) == 0 && frame.At(1) == counter && frame.At(5) == padding);
  FUZZ_CHECK(frame.At(3) * 256 + frame.At(4) == payload.Length());
  FUZZ_CHECK(frame.View().substr(6, static_cast<size_t>(payload.Length())) == payload.View());
  return 0;
}
