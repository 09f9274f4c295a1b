/*
 * Loads and saves the one account record, with PasswordVault between the clear password and the
 * stored one. A save protects the password, encodes the record, translates it to Windows text and
 * then replaces the file; a load undoes these steps in reverse. A failure in protecting or
 * translating returns before the file is touched.
 */
#include "store/account_store.h"

#include <optional>

#include "store/data_folder.h"
#include "store/durable_file.h"
#include "store/password_vault.h"
#include "store/windows_text.h"

namespace {

// In Windows text mode each byte of the record may take two on disk.
constexpr size_t kLongestStoredAccount = 2 * kAccountRecordSize;

std::string NotARecord(const std::filesystem::path& file) {
  return file.string() + " does not hold one account record of " +
         std::to_string(kAccountRecordSize) + " bytes; it is left as it is";
}

}  // namespace

LoadedAccount LoadAccount(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kAccountFileName;
  const FileContents contents = ReadWholeFile(file, kLongestStoredAccount);
  if (contents.status == FileContents::Status::kMissing) return {};
  if (contents.status == FileContents::Status::kFailed) {
    // Even a record whose every byte doubled would fit the read limit, so a larger file cannot be
    // one record and gets the same text as a wrong length.
    return {{}, false, contents.tooLarge ? NotARecord(file) : contents.message};
  }
  const std::string record = FromWindowsText(contents.bytes);
  // Checked after the translation, because the size on disk varies: a 4000-byte record with three
  // line feeds takes 4003 bytes there.
  if (record.size() != kAccountRecordSize) return {{}, false, NotARecord(file)};
  LoadedAccount loaded{DecodeAccountRecord(record), false, {}};
  RevealedPassword password = PasswordVault(folder).Reveal(loaded.record.password);
  loaded.record.password = std::move(password.clear);
  loaded.passwordUnreadable = password.unreadable;
  loaded.message = std::move(password.message);
  return loaded;
}

StoreResult SaveAccount(const std::filesystem::path& folder, const AccountRecord& record) {
  // The protected password goes into a copy, so the caller's record keeps its clear one.
  AccountRecord stored = record;
  ProtectedPassword password = PasswordVault(folder).Protect(record.password);
  if (!password.result) return password.result;
  stored.password = std::move(password.field);
  const std::optional<std::string> bytes = ToWindowsText(EncodeAccountRecord(stored));
  if (!bytes)
    return StoreResult::Failure("The account holds the character 0x1A, which cannot be stored");
  return ReplaceFile(folder / kAccountFileName, *bytes);
}

StoreResult EraseAccount(const std::filesystem::path& folder) {
  return SaveAccount(folder, AccountRecord{});
}
