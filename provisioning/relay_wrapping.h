// Relay wrapping: the keyed scrambling of relay text messages and the values that key it.
//
// Every text message to the soft-switch travels as relayPrefix followed by the message
// scrambled with relayKey; replies come back the same way. The prefix is taken from the
// dialer's RelayPrefixSource setting, its length and the key from the operator's settings
// (VPN_PRE, VPN_SEC). The pure functions take prefix and key as arguments, so the operator's
// side (the lab) shares them; the dialer's process-wide values sit behind RelayValues.
//
// Threads: the pure functions from any thread. RelayValues is guarded by its own lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/fixed_buffer.h"

// The keyed transform: byte i is XORed with key byte i mod k unless it equals it. Applying
// it twice gives back any input without zero bytes, and it never makes a zero byte.
FixedBuffer XorScramble(const FixedBuffer& input, const FixedBuffer& key);

// XorScramble of the bytes from `from` on, in the buffer's own storage.
void XorScrambleFrom(FixedBuffer& buffer, int from, const FixedBuffer& key);

// prefix + XorScramble(message, key).
FixedBuffer WrapRelayMessage(const FixedBuffer& message, const FixedBuffer& prefix,
                             const FixedBuffer& key);
// The same, made of the message in its own storage: a secret buffer keeps the wrapped message
// secret, and no copy of it is made elsewhere.
void WrapRelayMessageInPlace(FixedBuffer& message, const FixedBuffer& prefix,
                             const FixedBuffer& key);
// Drops prefixLength bytes and descrambles the rest (the receiving side of WrapRelayMessage).
FixedBuffer UnwrapRelayMessage(const FixedBuffer& chunk, int prefixLength, const FixedBuffer& key);

// The first `length` characters of source (all when longer, none when 0 or less).
FixedBuffer RelayPrefixOf(const FixedBuffer& source, int length);

// The number both ends derive from the ticket text: the sum over its first 16 bytes
// (0 past its end) of byte i × (2i + 1)², modulo 100000.
uint32_t DeriveUserKey(const FixedBuffer& ticket);

// The default of the RelayPrefixSource setting: 37 printable characters, no spaces.
inline constexpr char kDefaultRelayPrefixSource[] = "cV7#Rq2!Lm9@Xw4$Tz8%Hn3&Bk6*Pd1+Fj5=G";

// The dialer's process-wide relay values: written by the settings parse, read by every
// message that is wrapped or unwrapped.
class RelayValues {
 public:
  explicit RelayValues(FixedBuffer prefixSource = FixedBuffer(kDefaultRelayPrefixSource));

  // Installs VPN_PRE and VPN_SEC: prefix = the first prefixLength characters of the source.
  void Install(int prefixLength, const FixedBuffer& key);
  void SetPrefixSource(const FixedBuffer& prefixSource);

  FixedBuffer Wrap(const FixedBuffer& message) const;
  void WrapInPlace(FixedBuffer& message) const;
  FixedBuffer Unwrap(const FixedBuffer& chunk) const;

  int PrefixLength() const;
  FixedBuffer Prefix() const;
  FixedBuffer Key() const;

 private:
  mutable std::mutex lock_;
  FixedBuffer relayPrefixSource_;
  FixedBuffer relayPrefix_;
  int relayPrefixLength_ = 0;
  FixedBuffer relayKey_;
};
