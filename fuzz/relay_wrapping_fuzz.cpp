// The relay wrapping: unwrapping any chunk with any prefix length and key stays inside the
// chunk, scrambling keeps the length and never makes a zero byte, and a message without zero
// bytes comes back from a wrap and an unwrap unchanged, through the pure functions and through
// RelayValues alike.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "provisioning/relay_wrapping.h"

namespace {

bool HasZero(std::string_view bytes) {
  return bytes.find('\0') != std::string_view::npos;
}

void CheckUnwrapAnyChunk(const FixedBuffer& chunk, int prefixLength, const FixedBuffer& key) {
  const FixedBuffer unwrapped = UnwrapRelayMessage(chunk, prefixLength, key);
  const int skip =
      prefixLength < 0 ? 0 : (prefixLength > chunk.Length() ? chunk.Length() : prefixLength);
  FUZZ_CHECK(unwrapped.Length() == chunk.Length() - skip);
  FUZZ_CHECK(unwrapped.Ptr()[unwrapped.Length()] == 0);
}

void CheckScramble(const FixedBuffer& message, const FixedBuffer& key) {
  const FixedBuffer scrambled = XorScramble(message, key);
  FUZZ_CHECK(scrambled.Length() == message.Length());
  for (int i = 0; i < message.Length(); ++i) {
    FUZZ_CHECK(scrambled.At(i) != 0 || message.At(i) == 0);
  }
  if (!HasZero(message.View())) FUZZ_CHECK(XorScramble(scrambled, key).View() == message.View());
}

void CheckRoundTrip(const FixedBuffer& message, const FixedBuffer& prefixSource, int prefixLength,
                    const FixedBuffer& key) {
  const FixedBuffer prefix = RelayPrefixOf(prefixSource, prefixLength);
  FUZZ_CHECK(prefix.Length() <= prefixSource.Length() &&
             prefix.Length() <= (prefixLength > 0 ? prefixLength : 0));
  const FixedBuffer wrapped = WrapRelayMessage(message, prefix, key);
  FUZZ_CHECK(wrapped.View().substr(0, prefix.Length()) == prefix.View());
  if (!HasZero(message.View())) {
    FUZZ_CHECK(UnwrapRelayMessage(wrapped, prefix.Length(), key).View() == message.View());
  }

  RelayValues relay(prefixSource);
  relay.Install(prefixLength, key);
  FUZZ_CHECK(relay.Prefix().View() == prefix.View());
  if (!HasZero(message.View()) && prefix.Length() == prefixLength) {
    FUZZ_CHECK(relay.Unwrap(relay.Wrap(message)).View() == message.View());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int prefixLength = static_cast<int>(in.Byte()) - 16;
  const FixedBuffer key = Buffer(in.Piece(16));
  const FixedBuffer prefixSource = Buffer(in.Piece(48));
  const FixedBuffer message = Buffer(in.Rest());

  CheckUnwrapAnyChunk(message, prefixLength, key);
  CheckScramble(message, key);
  CheckRoundTrip(message, prefixSource, prefixLength, key);
  FUZZ_CHECK(DeriveUserKey(message) < 100000u);
  return 0;
}
