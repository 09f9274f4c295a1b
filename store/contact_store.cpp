#include "store/contact_store.h"

#include <optional>
#include <system_error>

#include "store/data_folder.h"
#include "store/durable_file.h"
#include "store/record_file.h"
#include "store/windows_text.h"

namespace {

// A slot holds 15 bytes of UTF-8: 15 letters of A–Z or digits, fewer letters that take more
// than a byte each. The message says so in the words a person reads.
std::string SlotProblem(std::string_view name, std::string_view number) {
  static_assert(kStoredTextCapacity == 15, "the messages name the slot's size");
  if (name.size() > kStoredTextCapacity) {
    return "The name is too long: at most 15 letters of A–Z, fewer for other letters";
  }
  if (number.size() > kStoredTextCapacity) {
    return "The number is too long: at most 15 digits or letters of A–Z, fewer for other "
           "characters";
  }
  return {};
}

// The record as stored on disk, or the reason it cannot be stored.
std::optional<std::string> StoredRecord(const contactEntry& entry, std::string& problem) {
  // The lengths must be checked before encoding, since the encoder's optional result is
  // dereferenced without a test.
  problem = SlotProblem(entry.name, entry.number);
  if (!problem.empty()) return std::nullopt;
  std::optional<std::string> stored = ToWindowsText(*EncodeContactRecord(entry));
  if (!stored) problem = "The contact holds the character 0x1A, which cannot be stored";
  return stored;
}

}  // namespace

std::string ContactTextProblem(std::string_view name, std::string_view number) {
  // Empty texts are refused only here; AppendContact and RewriteContacts do not test for them.
  if (name.empty() || number.empty()) return "Please complete all the information";
  return SlotProblem(name, number);
}

std::vector<contactEntry> LoadContacts(const std::filesystem::path& folder, std::string* refusal) {
  const FileContents contents = ReadWholeFile(folder / kContactsFileName, kLongestContactsFile);
  if (refusal != nullptr) *refusal = contents.message;
  if (contents.status != FileContents::Status::kRead) return {};
  return DecodeContactRecords(FromWindowsText(contents.bytes));
}

StoreResult AppendContact(const std::filesystem::path& folder, const contactEntry& entry) {
  std::string problem;
  const std::optional<std::string> stored = StoredRecord(entry, problem);
  if (!stored) return StoreResult::Failure(problem);
  const std::filesystem::path file = folder / kContactsFileName;
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (!error && size > kLongestContactsFile) {
    return StoreResult::Failure(file.string() + " is larger than " +
                                std::to_string(kLongestContactsFile) + " bytes");
  }
  return AppendRecord(file, kContactRecordSize, *stored);
}

StoreResult RewriteContacts(const std::filesystem::path& folder,
                            const std::vector<contactEntry>& entries) {
  std::string file;
  // The new content is completed in memory first, so one refused entry ends the rewrite with the
  // old file untouched. An empty list writes an empty file.
  for (const contactEntry& entry : entries) {
    std::string problem;
    const std::optional<std::string> stored = StoredRecord(entry, problem);
    if (!stored) return StoreResult::Failure(problem);
    file += *stored;
  }
  return ReplaceFile(folder / kContactsFileName, file);
}

StoreResult DeleteContactAt(const std::filesystem::path& folder, size_t index) {
  std::vector<contactEntry> entries = LoadContacts(folder);
  // A missing or unreadable file loads as no entries, so any index fails here and nothing is
  // rewritten.
  if (index >= entries.size()) return StoreResult::Failure("There is no such contact");
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  return RewriteContacts(folder, entries);
}
