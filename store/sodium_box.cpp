/*
 * Seals texts with libsodium's secret-key box and opens them again. Each entry point first makes
 * sure that libsodium has started and returns nullopt if it has not. Sealing builds nonce, MAC and
 * ciphertext in one buffer and encodes it; opening checks the alphabet, decodes, and splits the
 * same layout before it decrypts.
 */
#include "store/sodium_box.h"

#include <algorithm>

#include <sodium.h>

#include <vector>

// The header gives both sizes as plain numbers; a libsodium with other sizes stops the build here.
static_assert(kSecretKeyBytes == crypto_secretbox_KEYBYTES);
static_assert(kSealOverheadBytes == crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);

namespace {

bool SodiumReady() {
  // sodium_init returns 1 when it has already run, so repeated calls pass as well.
  return sodium_init() >= 0;
}

}  // namespace

std::optional<SecretKey> GenerateSecretKey() {
  if (!SodiumReady()) return std::nullopt;
  SecretKey key{};
  crypto_secretbox_keygen(key.data());
  return key;
}

std::optional<std::string> SealToBase64(const SecretKey& key, std::string_view clear) {
  if (!SodiumReady()) return std::nullopt;
  std::vector<unsigned char> sealed(kSealOverheadBytes + clear.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce,
                        key.data());
  std::string text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a final zero, which is cut here: an empty text seals to 40 bytes, so
  // 57 becomes 56.
  text.resize(Base64Length(sealed.size()));
  return text;
}

std::optional<std::string> OpenFromBase64(const SecretKey& key, std::string_view sealed) {
  if (!SodiumReady() || sealed.empty()) return std::nullopt;
  // libsodium's decoder reads some bytes outside the alphabet as others; refuse them first.
  const bool base64 = std::all_of(sealed.begin(), sealed.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  });
  if (!base64) return std::nullopt;
  std::vector<unsigned char> bytes(sealed.size());
  size_t length = 0;
  const char* end = nullptr;
  // The decoder may stop early and still return 0, hence the check of end. The length check keeps
  // the subtractions below from wrapping around.
  if (sodium_base642bin(bytes.data(), bytes.size(), sealed.data(), sealed.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != sealed.data() + sealed.size() || length < kSealOverheadBytes) {
    return std::nullopt;
  }
  const unsigned char* nonce = bytes.data();
  std::string clear(length - kSealOverheadBytes, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 length - crypto_secretbox_NONCEBYTES, nonce, key.data()) != 0) {
    return std::nullopt;
  }
  return clear;
}
