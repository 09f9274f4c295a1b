#include "agent/relay_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/media_frames.h"
#include "provisioning/relay_wrapping.h"

namespace {

const FixedBuffer kPrefix("cV7#R");
const FixedBuffer kKey("lab-key");

std::string Wrapped(const std::string& message) {
  // The wrapped bytes may include zeros, so the result is copied by length; the message itself
  // goes in as a C string and must hold none.
  const FixedBuffer w = WrapRelayMessage(FixedBuffer(message.c_str()), kPrefix, kKey);
  return std::string(w.Ptr(), w.Length());
}

// A server media frame with the payload, counter 0, no padding.
std::string MediaFrame(const std::string& payload) {
  std::string frame{'\0',
                    '\0',
                    '\0',
                    static_cast<char>(payload.size() >> 8),
                    static_cast<char>(payload.size() & 0xFF),
                    '\0'};
  frame += payload;
  const uint16_t check = MediaCheckValue(0, static_cast<uint32_t>(payload.size()), 0);
  frame += static_cast<char>(check >> 8);
  frame += static_cast<char>(check & 0xFF);
  return frame;
}

// The pieces handed out for the reads, each unwrapped when it is a text message.
std::vector<std::string> Pieces(RelayStream& stream, const std::vector<std::string>& reads) {
  std::vector<std::string> pieces;
  for (const auto& read : reads) {
    stream.Feed(reinterpret_cast<const uint8_t*>(read.data()), static_cast<int>(read.size()),
                kPrefix, kKey, [&](const FixedBuffer& piece) {
                  // A media frame starts with a zero byte while a wrapped message starts with the
                  // prefix, so the first byte decides whether to unwrap.
                  const bool media = piece.At(0) == 0 && piece.Length() > 0;
                  const FixedBuffer text =
                      media ? piece : UnwrapRelayMessage(piece, kPrefix.Length(), kKey);
                  pieces.emplace_back(text.Ptr(), text.Length());
                });
  }
  return pieces;
}

TEST(RelayStreamTest, CutsReadsIntoTheMessagesAndFramesTheyHold) {
  const std::string ack = Wrapped("[ACK:1:2:3:20]");
  const std::string image = Wrapped("[IMAGE:1:2:3:40:2:0:0:::]");
  // An image with its padding (n = 3: the bytes 3, 4, 5), scrambled with the message.
  const std::string padded = Wrapped("[IMAGE:1:2:3:60:5:0:0:::]\x03\x04\x05");
  const std::string frames = MediaFrame("abc") + MediaFrame("defg");
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> pieces;
  };
  // Adjacent media frames are expected as one joined piece, whereas each text reply is a piece of
  // its own. The splits fall at awkward places: 3 bytes is inside the 5-byte prefix, and 4 bytes
  // is inside the 6-byte frame header.
  const Case cases[] = {
      {"two replies in one read", {ack + image}, {"[ACK:1:2:3:20]", "[IMAGE:1:2:3:40:2:0:0:::]"}},
      {"a reply split over reads",
       {image.substr(0, 3), image.substr(3, 10), image.substr(13)},
       {"[IMAGE:1:2:3:40:2:0:0:::]"}},
      {"padding between replies", {padded + ack}, {"[IMAGE:1:2:3:60:5:0:0:::]", "[ACK:1:2:3:20]"}},
      {"frames then a reply",
       {frames + ack},
       {MediaFrame("abc") + MediaFrame("defg"), "[ACK:1:2:3:20]"}},
      {"a frame split over reads",
       {frames.substr(0, 4), frames.substr(4)},
       {MediaFrame("abc") + MediaFrame("defg")}},
      {"stray bytes skipped",
       {"xyz" + ack + "\x01\x02" + image},
       {"[ACK:1:2:3:20]", "[IMAGE:1:2:3:40:2:0:0:::]"}},
  };
  for (const auto& c : cases) {
    RelayStream stream;
    EXPECT_EQ(Pieces(stream, c.reads), c.pieces) << c.name;
    // Nothing may stay behind once the last message is complete, including padding and stray
    // bytes.
    EXPECT_EQ(stream.PendingLength(), 0) << c.name;
  }
}

TEST(RelayStreamTest, WhatWaitsIsBounded) {
  RelayStream stream;
  // The message has no closing bracket, so it stays unfinished while 20480 further bytes arrive.
  const std::string start = Wrapped("[IMAGE:1:2:3:40:2:0:0:");
  std::vector<std::string> reads{start};
  for (int i = 0; i < 5; ++i) reads.push_back(std::string(4096, 'q'));
  EXPECT_TRUE(Pieces(stream, reads).empty());
  EXPECT_LE(stream.PendingLength(), RelayStream::kMaxPending);
  // The stream recovers: the next whole reply is handed out.
  EXPECT_EQ(Pieces(stream, {Wrapped("[ACK:1:2:3:20]")}),
            std::vector<std::string>{"[ACK:1:2:3:20]"});
}

TEST(RelayStreamTest, TheNextMessageIsNeverTakenForPadding) {
  // After "[ACK:1:2:3:20]" (14 bytes) the key is back at its first byte, 'l'; a prefix that
  // starts with 'l' XOR 1 makes the next message's first byte read as padding of length 1.
  const FixedBuffer prefix("mV7#R");
  const auto wrap = [&](const char* message) {
    const FixedBuffer w = WrapRelayMessage(FixedBuffer(message), prefix, kKey);
    return std::string(w.Ptr(), w.Length());
  };
  const std::string joined = wrap("[ACK:1:2:3:20]") + wrap("[IMAGE:1:2:3:40:5:0:0:::]");
  RelayStream stream;
  int pieces = 0;
  stream.Feed(reinterpret_cast<const uint8_t*>(joined.data()), static_cast<int>(joined.size()),
              prefix, kKey, [&](const FixedBuffer&) { ++pieces; });
  EXPECT_EQ(pieces, 2);
}

}  // namespace
