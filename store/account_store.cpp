#include "store/account_store.h"

#include <optional>

#include "store/data_folder.h"
#include "store/durable_file.h"
#include "store/password_vault.h"
#include "store/windows_text.h"

LoadedAccount LoadAccount(const std::filesystem::path& folder) {
  const FileContents contents = ReadWholeFile(folder / kAccountFileName);
  if (contents.status == FileContents::Status::kFailed) return {{}, false, contents.message};
  if (contents.status != FileContents::Status::kRead) return {};
  LoadedAccount loaded{DecodeAccountRecord(FromWindowsText(contents.bytes)), false, {}};
  RevealedPassword password = PasswordVault(folder).Reveal(loaded.record.password);
  loaded.record.password = std::move(password.clear);
  loaded.passwordUnreadable = password.unreadable;
  loaded.message = std::move(password.message);
  return loaded;
}

StoreResult SaveAccount(const std::filesystem::path& folder, const AccountRecord& record) {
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
