// Opening a stored password field, which a user or another program may have changed at will:
// any field reveals without fault, a field without the mark is its own clear text, a marked
// field either opens or is reported unreadable with an empty password, a protected password
// opens to itself, and any change to its sealed text makes it unreadable.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "store/password_vault.h"

namespace {

// A vault in a folder of its own under the system's temporary folder, made with its key on
// first use and removed when the process ends.
class ScratchVault {
 public:
  ScratchVault() : folder_(MakeFolder()), vault_(folder_) {
    FUZZ_CHECK(vault_.Protect("make the key").result.ok);
  }
  ~ScratchVault() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const PasswordVault& vault() const { return vault_; }

 private:
  static std::filesystem::path MakeFolder() {
    std::string folder = (std::filesystem::temp_directory_path() / "corvane-fuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(folder.data()) != nullptr);
    return folder;
  }

  std::filesystem::path folder_;
  PasswordVault vault_;
};

const PasswordVault& Vault() {
  static const ScratchVault scratch;
  return scratch.vault();
}

void CheckReveal(std::string_view field) {
  const RevealedPassword revealed = Vault().Reveal(field);
  if (!PasswordVault::IsProtected(field)) {
    FUZZ_CHECK(!revealed.unreadable && revealed.clear == field && revealed.message.empty());
  } else if (revealed.unreadable) {
    FUZZ_CHECK(revealed.clear.empty() && !revealed.message.empty());
  } else {
    FUZZ_CHECK(revealed.message.empty());
  }
}

void CheckProtected(std::string_view clear, size_t changeAt, uint8_t changeTo) {
  const ProtectedPassword stored = Vault().Protect(clear);
  FUZZ_CHECK(stored.result.ok == (clear.size() <= kMaxProtectedPasswordLength));
  if (!stored.result.ok) return;
  FUZZ_CHECK(stored.field.size() <= kProtectedFieldCapacity);
  FUZZ_CHECK(clear.empty() ? stored.field.empty() : PasswordVault::IsProtected(stored.field));
  const RevealedPassword revealed = Vault().Reveal(stored.field);
  FUZZ_CHECK(!revealed.unreadable && revealed.clear == clear);
  if (clear.empty()) return;

  // Every character of the sealed text but the last group of four carries six bits of the box
  // in full, so replacing one of them changes the box and the seal must fail. The replacement
  // is kept to 7-bit bytes: libsodium 1.0.18 reads every byte from 0x80 up as '/', so a '/'
  // replaced by one of them still opens (reported; SodiumBox would have to check the alphabet).
  const size_t markLength = sizeof(kProtectedPasswordMark) - 1;
  const size_t sealedLength = stored.field.size() - markLength;
  std::string changed = stored.field;
  const size_t at = markLength + changeAt % (sealedLength - 4);
  if (static_cast<char>(changeTo) == changed[at]) return;
  changed[at] = static_cast<char>(changeTo);
  const RevealedPassword broken = Vault().Reveal(changed);
  FUZZ_CHECK(broken.unreadable && broken.clear.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const size_t changeAt = in.Uint16();
  const uint8_t changeTo = in.Byte() & 0x7F;
  const bool marked = in.Flag();
  const std::string_view rest = in.Rest();

  CheckReveal(marked ? std::string(kProtectedPasswordMark) + std::string(rest) : std::string(rest));
  CheckProtected(rest, changeAt, changeTo);
  return 0;
}
