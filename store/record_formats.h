// The fixed-size records of the dialer's files, as bytes: the account record of
// "Sample.txt", the contact records of "contact.txt" and the call-log records of
// "callLog.txt". These are the bytes before the Windows text-mode translation (windows_text.h)
// on writing and after it on reading.
//
// Text fields are zero-terminated and cut to the field size less one; the bytes after the
// terminator carry no meaning and are written as 0. A contact slot (StoredText) is the
// 32-byte image of a short string: 4 bytes 0, 4 bytes unused, 16 bytes of text and its zero,
// the text's length and the value 15, both 32-bit little-endian. A slot whose last value is
// 16 or more once held a longer text elsewhere and carries no characters; it reads as "".
//
// Threads: pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/secret_memory.h"

inline constexpr size_t kAccountFieldSize = 1000;
inline constexpr size_t kAccountRecordSize = 4 * kAccountFieldSize;
inline constexpr size_t kStoredTextSize = 32;
inline constexpr size_t kStoredTextCapacity = 15;
inline constexpr size_t kContactRecordSize = 2 * kStoredTextSize;
inline constexpr size_t kCallLogFieldSize = 50;
inline constexpr size_t kCallLogRecordSize = 4 * kCallLogFieldSize;

// The stored account. The password here is the field as it stands in the file, which may be
// its protected form; account_store.h turns it into the clear text and back.
struct AccountRecord {
  std::string operatorCode;
  std::string userName;
  WipedString password;
  std::string callerId;

  bool operator==(const AccountRecord&) const = default;
};

struct contactEntry {
  std::string name;
  std::string number;

  bool operator==(const contactEntry&) const = default;
};

struct CallLogEntry {
  std::string reserved;  // never shown, and always written empty
  std::string number;
  std::string time;
  std::string duration;

  bool operator==(const CallLogEntry&) const = default;
};

// The text of a zero-terminated field: up to its first 0 byte, at most field.size() - 1 bytes.
std::string FieldText(std::string_view field);

// 4000 bytes; each text cut to 999 bytes.
std::string EncodeAccountRecord(const AccountRecord& record);
// Reads a 4000-byte record; data shorter than that reads as if padded with zero bytes, and
// bytes past 4000 are ignored.
AccountRecord DecodeAccountRecord(std::string_view data);

// The 32-byte slot for a text of at most 15 bytes; nullopt for a longer one.
std::optional<std::string> EncodeStoredText(std::string_view text);
// The text of one 32-byte slot.
std::string DecodeStoredText(std::string_view slot);

// 64 bytes; nullopt when the name or the number does not fit its slot.
std::optional<std::string> EncodeContactRecord(const contactEntry& entry);
// Every whole 64-byte record in data, in order; a trailing partial record is ignored.
std::vector<contactEntry> DecodeContactRecords(std::string_view data);

// 200 bytes; reserved written empty, the other texts cut to 49 bytes.
std::string EncodeCallLogRecord(const CallLogEntry& entry);
// Every whole 200-byte record in data, in order; a trailing partial record is ignored.
std::vector<CallLogEntry> DecodeCallLogRecords(std::string_view data);
