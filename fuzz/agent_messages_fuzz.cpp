// The soft-switch's text messages as the agent reads them: any text reads without fault, the
// texts cut out of it stay inside it, and messages written with known values read back as
// those values.
#include <cstdint>
#include <string>

#include "agent/messages.h"
#include "fuzz/fuzz_support.h"

namespace {

bool HasAny(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string_view::npos;
}

// Checks only what must hold for any bytes. The texts cut out may contain neither ':' nor ']',
// because those end a field. ReadConfirmedChannel has no result to compare here; it is called just
// to run over the input.
void CheckArbitrary(const FixedBuffer& text) {
  const ServerImage image = ReadServerImage(text);
  FUZZ_CHECK(image.isAck == text.View().starts_with("ACK:"));
  FUZZ_CHECK(image.firstText.Length() <= text.Length());
  FUZZ_CHECK(!HasAny(image.firstText.View(), ":]"));

  const ServerTicket ticket = ReadServerTicket(text);
  FUZZ_CHECK(ticket.ticket.Length() <= text.Length());
  FUZZ_CHECK(!HasAny(ticket.ticket.View(), ":]"));
  ReadConfirmedChannel(text);

  FixedBuffer message;
  if (ExtractBracketedMessage(text, message)) {
    const size_t close = text.View().find(']');
    FUZZ_CHECK(text.At(0) == '[' && close != std::string_view::npos);
    // close is the index of the first ']', so the message has close - 1 bytes: "[ab]c" has close 3
    // and gives "ab".
    FUZZ_CHECK(message.View() == text.View().substr(1, close - 1));
  } else {
    // A refusal is right only when the text does not open with '[', is empty, or has no ']' at
    // all.
    FUZZ_CHECK(text.At(0) != '[' || text.Length() == 0 || !HasAny(text.View(), "]"));
  }
}

// Texts as the soft-switch writes them, with values and a party drawn from the input.
void CheckWritten(FuzzInput& in) {
  uint32_t v[8];
  // The values span all 32 bits, so numbers above 2147483647 must also survive the reading
  // unchanged.
  for (auto& value : v) value = in.Uint32();
  // A ':' or ']' inside the party would end its field early and break the comparisons below.
  const std::string party = Without(in.Piece(24), ":]", '5');
  auto n = [](uint32_t value) { return std::to_string(value); };

  // v[6] fills a field that is not compared; finding party right after it shows that the reader
  // counted the fields correctly.
  const std::string image = "IMAGE:" + n(v[0]) + ":" + n(v[1]) + ":" + n(v[2]) + ":" + n(v[3]) +
                            ":" + n(v[4]) + ":" + n(v[5]) + ":" + n(v[6]) + ":" + party + "::";
  const ServerImage read = ReadServerImage(Buffer(image));
  FUZZ_CHECK(!read.isAck && read.time == v[0] && read.sessionId == v[1] && read.userKey == v[2]);
  FUZZ_CHECK(read.sequence == v[3] && static_cast<uint32_t>(read.state) == v[4]);
  FUZZ_CHECK(static_cast<uint32_t>(read.reason) == v[5] && read.firstText.View() == party);

  const std::string ack = "ACK:" + n(v[0]) + ":" + n(v[1]) + ":" + n(v[2]) + ":" + n(v[3]);
  const ServerImage readAck = ReadServerImage(Buffer(ack));
  FUZZ_CHECK(readAck.isAck && readAck.time == v[0] && readAck.sessionId == v[1]);
  FUZZ_CHECK(readAck.userKey == v[2] && readAck.sequence == v[3]);

  const std::string ticket = "TICKET:" + n(v[0]) + ":" + n(v[1]) + ":" + party;
  const ServerTicket readTicket = ReadServerTicket(Buffer(ticket));
  FUZZ_CHECK(readTicket.time == v[0] && readTicket.ticketNumber == v[1]);
  FUZZ_CHECK(readTicket.ticket.View() == party);

  // The mask keeps the channel number within a non-negative int32_t: 0xFFFFFFFF is written as
  // 2147483647. The three numbers before it are only there to be skipped.
  const std::string ok =
      "CHANNELOK:" + n(v[0]) + ":" + n(v[1]) + ":" + n(v[2]) + ":" + n(v[7] & 0x7FFFFFFF);
  FUZZ_CHECK(ReadConfirmedChannel(Buffer(ok)) == static_cast<int32_t>(v[7] & 0x7FFFFFFF));

  FixedBuffer message;
  // The party after the bracket must not leak into the message; image holds no ']' of its own, so
  // the first one closes it.
  FUZZ_CHECK(ExtractBracketedMessage(Buffer("[" + image + "]" + party), message));
  FUZZ_CHECK(message.View() == image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckArbitrary(FixedBuffer(data, static_cast<int>(size)));
  // The same bytes serve twice: raw as a message above, then as the source of the written values.
  FuzzInput in(data, size);
  CheckWritten(in);
  return 0;
}
