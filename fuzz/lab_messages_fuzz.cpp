// The lab soft-switch's reading of what a dialer sends: any chunk splits into pieces that lie
// inside it, any body parses and masks without fault, a wrapped message is found again in a
// chunk, and a message written with known values parses back to them.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lab/lab_media.h"
#include "lab/lab_messages.h"
#include "provisioning/relay_wrapping.h"

namespace {

void CheckBody(const FixedBuffer& text) {
  if (const std::optional<FixedBuffer> body = BracketedBody(text)) {
    const size_t close = text.View().find(']', 1);
    FUZZ_CHECK(text.At(0) == '[' && close != std::string_view::npos);
    FUZZ_CHECK(body->View() == text.View().substr(1, close - 1));
  }
  ParseClientMessage(text);
  const std::string loggable = LoggableMessageText(text);
  if (!text.View().starts_with("REGIMAGE:")) FUZZ_CHECK(loggable == text.View());
}

void CheckSplit(const FixedBuffer& chunk, const FixedBuffer& prefix, const FixedBuffer& key) {
  for (const RelayPiece& piece : SplitRelayChunk(chunk, prefix, key)) {
    FUZZ_CHECK(piece.bytes.Length() <= chunk.Length());
    if (piece.isMedia) {
      int frameLength = 0;
      FUZZ_CHECK(ParseClientMediaFrame(piece.bytes, frameLength).has_value());
      FUZZ_CHECK(frameLength == piece.bytes.Length());
    } else {
      FUZZ_CHECK(piece.bytes.View().find(']') == std::string_view::npos);
    }
  }
}

// A registration image written with values from the input, wrapped, padded and followed by an
// acknowledgement in the same chunk, as a TCP read may deliver them.
void CheckWritten(FuzzInput& in, const FixedBuffer& prefix, const FixedBuffer& key) {
  uint32_t v[10];
  for (auto& value : v) value = in.Uint32();
  std::string texts[5];
  for (auto& text : texts) text = Without(in.Piece(12), std::string_view(":]\0", 3), 'x');
  auto n = [](uint32_t value) { return std::to_string(value); };
  std::string image = "REGIMAGE:";
  for (uint32_t value : v) image += n(value) + ":";
  image += texts[0] + ":" + texts[1] + ":" + texts[2] + ":" + texts[3] + ":" + texts[4];

  const ClientMessage m = ParseClientMessage(Buffer(image));
  FUZZ_CHECK(m.kind == ClientMessageKind::RegImage);
  FUZZ_CHECK(m.time == v[0] && m.sessionId == v[1] && m.userKey == v[2] && m.sequence == v[3]);
  FUZZ_CHECK(m.state == v[4] && m.reason == v[5] && m.ticketNumber == v[6]);
  FUZZ_CHECK(m.operatorCode == v[7] && m.valueA == v[8] && m.valueB == v[9]);
  FUZZ_CHECK(m.deviceId == texts[0] && m.userName == texts[1] && m.password == texts[2]);
  FUZZ_CHECK(m.callerId == texts[3] && m.sipText == texts[4]);
  const std::string loggable = LoggableMessageText(Buffer(image));
  FUZZ_CHECK(loggable.find(":" + texts[1] + ":****:" + texts[3] + ":") != std::string::npos);

  // Padding of at least one byte: without it the bytes after ']' may happen to read as some.
  const int paddingLength = 1 + static_cast<int>(in.Below(19));
  std::string message = "[" + image + "]";
  for (int j = 0; j < paddingLength; ++j) message.push_back(static_cast<char>(paddingLength + j));
  std::string chunk(WrapRelayMessage(Buffer(message), prefix, key).View());
  const std::string ack = "ACK:" + n(v[0]) + ":" + n(v[1]) + ":" + n(v[2]) + ":" + n(v[3]);
  chunk += WrapRelayMessage(Buffer("[" + ack + "]"), prefix, key).View();

  const std::vector<RelayPiece> pieces = SplitRelayChunk(Buffer(chunk), prefix, key);
  FUZZ_CHECK(pieces.size() == 2 && !pieces[0].isMedia && !pieces[1].isMedia);
  FUZZ_CHECK(pieces[0].bytes.View() == image && pieces[1].bytes.View() == ack);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const FixedBuffer prefix = Buffer(in.Piece(8));
  const FixedBuffer key = Buffer(in.Piece(8));
  const std::string_view rest = in.Rest();
  CheckBody(Buffer(rest));
  CheckSplit(Buffer(rest), prefix, key);

  FuzzInput written(data, size);
  CheckWritten(written, Buffer(Without(prefix.View(), std::string_view("\0", 1), 'p')),
               Buffer(Without(key.View(), std::string_view("\0", 1), 'k')));
  return 0;
}
