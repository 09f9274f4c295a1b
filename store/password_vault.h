// PasswordVault: keeps passwords out of the clear in the dialer's files.
//
// A protected field is the mark "!cvsb1!" followed by the standard base64 (with padding) of a
// 24-byte nonce and a secret box (crypto_secretbox_easy: 16-byte MAC and the ciphertext) made
// under the user's key. The key is 32 random bytes in the file "password.key" of the data
// folder, mode 0600, made on the first Protect and never overwritten. A key file that is not
// a regular file of the user's own, is open to group or others, or is not exactly 32 bytes
// long is refused: Protect fails and Reveal reports the password unreadable, and the file is
// left for the user to mend or remove.
//
// Passwords fit a 999-byte field: the mark and base64 of 40 + n bytes take
// 7 + 4 * ceil((40 + n) / 3) bytes, so the longest password that can be stored is
// kMaxProtectedPasswordLength = 704 bytes; Protect refuses a longer one with the message of
// PasswordLengthProblem. An empty password is stored as an empty field and needs no key.
//
// Reveal reads a field without the mark as a clear-text password, as earlier files hold it.
// A marked field that cannot be opened (key missing or refused, field damaged or made under
// another key) reveals as an empty password with the unreadable flag set.
//
// Threads: any thread. Owns nothing but the folder's path; reads the key file on each call.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/secret_memory.h"
#include "store/sodium_box.h"
#include "store/store_result.h"

inline constexpr char kProtectedPasswordMark[] = "!cvsb1!";
inline constexpr size_t kProtectedFieldCapacity = 999;

constexpr size_t ProtectedFieldLength(size_t passwordLength) {
  return sizeof(kProtectedPasswordMark) - 1 + Base64Length(kSealOverheadBytes + passwordLength);
}

inline constexpr size_t kMaxProtectedPasswordLength = 704;
static_assert(ProtectedFieldLength(kMaxProtectedPasswordLength) <= kProtectedFieldCapacity);
static_assert(ProtectedFieldLength(kMaxProtectedPasswordLength + 1) > kProtectedFieldCapacity);

// "Password is longer than 704 characters" when the password cannot be stored, else "".
std::string PasswordLengthProblem(std::string_view password);

struct ProtectedPassword {
  StoreResult result;
  std::string field;  // the protected form, when result is ok
};

struct RevealedPassword {
  WipedString clear;
  bool unreadable = false;  // the field was protected but could not be opened
  std::string message;      // why, for the front end; empty when readable
};

class PasswordVault {
 public:
  explicit PasswordVault(std::filesystem::path folder);

  ProtectedPassword Protect(std::string_view clear) const;
  RevealedPassword Reveal(std::string_view field) const;

  static bool IsProtected(std::string_view field);

 private:
  std::filesystem::path keyFile_;
};
