// The address book: contactEntry records in "contact.txt" of the data folder.
//
// The file is a sequence of 64-byte records (record_formats.h) in Windows text mode, so a
// record holding the byte 0x0A takes 65 bytes or more on disk. A name or number longer than
// the 15 bytes of its slot is refused, never cut: ContactTextProblem gives the message the
// caller shows, and AppendContact and RewriteContacts refuse such an entry with the same one.
// AppendContact either adds the whole record or leaves the file as it was (a partial record at
// the file's end is first cut off into "contact.txt.damaged", record_file.h); RewriteContacts
// replaces the file through a temporary file.
//
// Threads: any thread, one at a time per folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_formats.h"
#include "store/store_result.h"

// An address book larger than this (131072 records) is refused, unread and unchanged, with a
// message saying so: no one keeps that many contacts, and a file that large is not one.
inline constexpr size_t kLongestContactsFile = size_t{8} << 20;

// The message for a name or number that cannot be saved, or "" when both can:
// "Please complete all the information" when either is empty, "The name is too long: at most 15
// letters of A–Z, fewer for other letters" or "The number is too long: at most 15 digits or
// letters of A–Z, fewer for other characters" when one does not fit its 15 bytes of UTF-8.
std::string ContactTextProblem(std::string_view name, std::string_view number);

// The entries in file order; a missing, unreadable or too large file gives none (the reason
// goes to refusal when given), and a trailing partial record is ignored.
std::vector<contactEntry> LoadContacts(const std::filesystem::path& folder,
                                       std::string* refusal = nullptr);
// Refuses a file larger than kLongestContactsFile, which it leaves as it is.
StoreResult AppendContact(const std::filesystem::path& folder, const contactEntry& entry);
StoreResult RewriteContacts(const std::filesystem::path& folder,
                            const std::vector<contactEntry>& entries);
// Removes the entry at index (counted in file order) and rewrites the file with the others in
// their order; an index past the last entry changes nothing and fails.
StoreResult DeleteContactAt(const std::filesystem::path& folder, size_t index);
