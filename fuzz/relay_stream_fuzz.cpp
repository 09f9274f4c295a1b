// A TCP relay channel's bytes as the agent cuts them: arbitrary reads never leave more than
// the bound waiting and every piece is bytes that came in; a wrapped message and a media
// frame, split anywhere and mixed with stray bytes, come out whole and in order.
#include <cstdint>
#include <string>
#include <vector>

#include "agent/relay_stream.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/server_media_frame.h"
#include "provisioning/relay_wrapping.h"

namespace {

const FixedBuffer kPrefix("cV7#Rq");
const FixedBuffer kKey("k3y!");

void CheckArbitrary(FuzzInput& in) {
  RelayStream stream;
  std::string fed;
  while (in.Remaining() > 0) {
    const std::string_view read = in.Piece(5000);
    fed += read;
    stream.Feed(reinterpret_cast<const uint8_t*>(read.data()), static_cast<int>(read.size()),
                kPrefix, kKey, [&](const FixedBuffer& piece) {
                  FUZZ_CHECK(piece.Length() > 0);
                  FUZZ_CHECK(fed.find(piece.View()) != std::string::npos);
                });
    FUZZ_CHECK(stream.PendingLength() <= RelayStream::kMaxPending);
  }
}

void CheckWhole(FuzzInput& in) {
  const std::string text = "[" + Without(in.Piece(200), std::string_view("[]\0", 3), 'x') + "]";
  const FixedBuffer wrapped = WrapRelayMessage(Buffer(text), kPrefix, kKey);
  const std::string frame = ServerMediaFrame(in.Byte(), in.Piece(300), in.Byte() % 8);
  const std::string stray = Without(in.Piece(4), std::string_view("\0c", 2), 'z');
  const std::string stream = stray + std::string(wrapped.View()) + frame + stray;

  RelayStream relay;
  std::vector<std::string> pieces;
  for (size_t at = 0; at < stream.size();) {
    const size_t n = 1 + in.Below(static_cast<uint32_t>(stream.size() - at));
    relay.Feed(reinterpret_cast<const uint8_t*>(stream.data() + at), static_cast<int>(n), kPrefix,
               kKey, [&](const FixedBuffer& piece) { pieces.emplace_back(piece.View()); });
    at += n;
  }
  FUZZ_CHECK(pieces.size() >= 2);
  FUZZ_CHECK(pieces[0] == wrapped.View());
  FUZZ_CHECK(pieces[1] == frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  CheckArbitrary(in);
  FuzzInput again(data, size);
  CheckWhole(again);
  return 0;
}
