// The stored account: the one AccountRecord in "Sample.txt" of the data folder.
//
// The file is the 4000-byte record written and read in Windows text mode, as the Windows
// build of the dialer keeps it. The record handed in and out holds the clear-text password;
// on disk the password field holds its protected form (password_vault.h). SaveAccount
// replaces the file through a temporary file, so a crash or a full disk keeps the old record.
//
// Threads: any thread, one at a time per folder (the account dialog and the main window both
// run on the user-interface thread).
#pragma once

#include <filesystem>
#include <string>

#include "store/record_formats.h"
#include "store/store_result.h"

struct LoadedAccount {
  AccountRecord record;             // password in clear; all fields empty when there is no file
  bool passwordUnreadable = false;  // a protected password could not be opened; it reads as ""
  // why the password or the file could not be read, for the front end to show; else empty
  std::string message;
};

// A missing or unreadable file gives four empty fields (an unreadable one with its message), and
// so does a file that is not one record of 4000 bytes once read: it is refused by name and left
// as it is, whatever its size (nothing larger than the record is read).
LoadedAccount LoadAccount(const std::filesystem::path& folder);
// Texts are cut to 999 bytes; a password longer than kMaxProtectedPasswordLength, a text
// holding the byte 0x1A or a refused key file fails the save and keeps the old file.
StoreResult SaveAccount(const std::filesystem::path& folder, const AccountRecord& record);
// Saves four empty fields (the file stays, holding an empty account).
StoreResult EraseAccount(const std::filesystem::path& folder);
