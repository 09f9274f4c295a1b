// SodiumBox: our one window onto libsodium, for the authenticated secret-key box that
// protects stored passwords.
//
// Seal encrypts a text under a 32-byte key with a fresh random nonce and returns the nonce
// followed by the box (MAC and ciphertext), in standard base64 with padding. Open undoes
// that and fails on any change to the text, a wrong key or bad base64.
//
// Threads: any thread; libsodium is initialised on first use.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr size_t kSecretKeyBytes = 32;
// The nonce and the MAC that each sealed text carries besides its ciphertext.
inline constexpr size_t kSealOverheadBytes = 24 + 16;

using SecretKey = std::array<unsigned char, kSecretKeyBytes>;

constexpr size_t Base64Length(size_t binaryLength) {
  return 4 * ((binaryLength + 2) / 3);
}

// A new random key; nullopt when libsodium cannot start.
std::optional<SecretKey> GenerateSecretKey();
// The base64 of nonce + box; nullopt when libsodium cannot start.
std::optional<std::string> SealToBase64(const SecretKey& key, std::string_view clear);
// The clear text, or nullopt when sealed is not a box made under key.
std::optional<std::string> OpenFromBase64(const SecretKey& key, std::string_view sealed);
