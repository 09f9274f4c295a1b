// The record readers of the dialer's files over arbitrary bytes, as read from disk (through
// the Windows text-mode translation) and as they stand: every record reads, each text fits its
// field, whole records are counted exactly, and writing the texts read gives records that read
// back the same.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "store/record_formats.h"
#include "store/windows_text.h"

namespace {

// Any bytes must decode to an account, however short or damaged. The decoded record is then the
// reference: encoding it must give exactly one full-size record, and decoding that must give an
// equal one.
void CheckAccount(std::string_view bytes) {
  const AccountRecord record = DecodeAccountRecord(bytes);
  // A braced list needs one element type, so the password's address is cast to the plain string
  // pointer the others have.
  for (const std::string* field :
       {&record.operatorCode, &record.userName, static_cast<const std::string*>(&record.password),
        &record.callerId}) {
    // Strictly less, since one byte of the field is left for the ending zero.
    FUZZ_CHECK(field->size() < kAccountFieldSize);
    FUZZ_CHECK(field->find('\0') == std::string::npos);
  }
  const std::string encoded = EncodeAccountRecord(record);
  FUZZ_CHECK(encoded.size() == kAccountRecordSize);
  FUZZ_CHECK(DecodeAccountRecord(encoded) == record);
}

void CheckContacts(std::string_view bytes) {
  const std::vector<contactEntry> entries = DecodeContactRecords(bytes);
  // The division rounds down, so an incomplete record at the end yields no entry: two and a half
  // records count as two.
  FUZZ_CHECK(entries.size() == bytes.size() / kContactRecordSize);
  for (const contactEntry& entry : entries) {
    FUZZ_CHECK(entry.name.size() <= kStoredTextCapacity);
    FUZZ_CHECK(entry.number.size() <= kStoredTextCapacity);
    const std::optional<std::string> encoded = EncodeContactRecord(entry);
    // Encoding may refuse an entry, but never one that came out of a decode.
    FUZZ_CHECK(encoded.has_value() && encoded->size() == kContactRecordSize);
    const std::vector<contactEntry> again = DecodeContactRecords(*encoded);
    FUZZ_CHECK(again.size() == 1 && again[0] == entry);
  }
}

void CheckCallLog(std::string_view bytes) {
  const std::vector<CallLogEntry> entries = DecodeCallLogRecords(bytes);
  FUZZ_CHECK(entries.size() == bytes.size() / kCallLogRecordSize);
  for (const CallLogEntry& entry : entries) {
    for (const std::string* field :
         {&entry.reserved, &entry.number, &entry.time, &entry.duration}) {
      FUZZ_CHECK(field->size() < kCallLogFieldSize);
    }
    const std::string encoded = EncodeCallLogRecord(entry);
    FUZZ_CHECK(encoded.size() == kCallLogRecordSize);
    const std::vector<CallLogEntry> again = DecodeCallLogRecords(encoded);
    CallLogEntry expected = entry;
    // The reserved text is not carried through an encode, so the entry read back is expected to
    // have it empty.
    expected.reserved.clear();
    FUZZ_CHECK(again.size() == 1 && again[0] == expected);
  }
}

void CheckAll(std::string_view bytes) {
  CheckAccount(bytes);
  CheckContacts(bytes);
  CheckCallLog(bytes);
  if (bytes.size() >= kStoredTextSize) {
    FUZZ_CHECK(DecodeStoredText(bytes.substr(0, kStoredTextSize)).size() <= kStoredTextCapacity);
  }
  // The empty case is handled apart because size() - 1 is unsigned and would wrap to a huge bound
  // that checks nothing.
  FUZZ_CHECK(FieldText(bytes).size() <= (bytes.empty() ? 0 : bytes.size() - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckAll(bytes);
  // Translation can shorten the bytes and so shift every record boundary, which gives the decoders
  // a second, different input.
  CheckAll(FromWindowsText(bytes));
  return 0;
}
