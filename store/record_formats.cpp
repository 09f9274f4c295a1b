/*
 * Converts between the dialer's record structs and the fixed-size byte strings that its files
 * hold. Encoders start from a buffer of zero bytes and copy the texts into place, so padding and
 * terminators come from the buffer; decoders slice the data at the same offsets and end each text
 * at its first zero byte. Account and call-log records go through PutField and FieldText, contacts
 * through the 32-byte slot functions.
 */
#include "store/record_formats.h"

#include <cstdint>

namespace {

constexpr size_t kTextOffset = 8;
constexpr size_t kLengthOffset = 24;
constexpr size_t kCapacityOffset = 28;

// The record must already be zero-filled: at most fieldSize - 1 bytes are written, and the
// untouched last byte ends the text. Equal lengths are replaced, so the record keeps its size.
void PutField(std::string& record, size_t offset, size_t fieldSize, std::string_view text) {
  const std::string_view cut = text.substr(0, fieldSize - 1);
  record.replace(offset, cut.size(), cut);
}

void PutLittleEndian32(std::string& bytes, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t LittleEndian32(std::string_view bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    // The step through unsigned char matters where char is signed: a byte 0xFF would otherwise
    // widen to 0xFFFFFFFF and set the higher bytes too.
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  }
  return value;
}

}  // namespace

std::string FieldText(std::string_view field) {
  if (field.empty()) return {};
  // Without the last byte, a field that holds no zero byte still yields size - 1 characters.
  const std::string_view usable = field.substr(0, field.size() - 1);
  return std::string(usable.substr(0, usable.find('\0')));
}

std::string EncodeAccountRecord(const AccountRecord& record) {
  std::string bytes(kAccountRecordSize, '\0');
  PutField(bytes, 0 * kAccountFieldSize, kAccountFieldSize, record.operatorCode);
  PutField(bytes, 1 * kAccountFieldSize, kAccountFieldSize, record.userName);
  PutField(bytes, 2 * kAccountFieldSize, kAccountFieldSize, record.password);
  PutField(bytes, 3 * kAccountFieldSize, kAccountFieldSize, record.callerId);
  return bytes;
}

AccountRecord DecodeAccountRecord(std::string_view data) {
  std::string bytes(data.substr(0, kAccountRecordSize));
  // Pads a short record so that each substr below starts inside the data; one starting past the
  // end would throw.
  bytes.resize(kAccountRecordSize, '\0');
  const std::string_view view(bytes);
  auto field = [&](size_t index) {
    return FieldText(view.substr(index * kAccountFieldSize, kAccountFieldSize));
  };
  return {field(0), field(1), field(2), field(3)};
}

std::optional<std::string> EncodeStoredText(std::string_view text) {
  // A text of 15 bytes just fits: it fills offsets 8 to 22 and leaves the zero at 23, ahead of the
  // length at 24.
  if (text.size() > kStoredTextCapacity) return std::nullopt;
  std::string slot(kStoredTextSize, '\0');
  slot.replace(kTextOffset, text.size(), text);
  PutLittleEndian32(slot, kLengthOffset, static_cast<uint32_t>(text.size()));
  PutLittleEndian32(slot, kCapacityOffset, kStoredTextCapacity);
  return slot;
}

std::string DecodeStoredText(std::string_view slot) {
  if (LittleEndian32(slot, kCapacityOffset) > kStoredTextCapacity) return {};
  const uint32_t length = LittleEndian32(slot, kLengthOffset);
  // The length comes from the file, so it is capped: a stored 20 would otherwise take in the
  // length bytes at 24 as text.
  const std::string_view text =
      slot.substr(kTextOffset, length < kStoredTextCapacity ? length : kStoredTextCapacity);
  return std::string(text.substr(0, text.find('\0')));
}

std::optional<std::string> EncodeContactRecord(const contactEntry& entry) {
  const std::optional<std::string> name = EncodeStoredText(entry.name);
  const std::optional<std::string> number = EncodeStoredText(entry.number);
  if (!name || !number) return std::nullopt;
  return *name + *number;
}

std::vector<contactEntry> DecodeContactRecords(std::string_view data) {
  std::vector<contactEntry> entries;
  // The bound drops a partial tail: 150 bytes give the records at 0 and 64 and leave 22 bytes
  // unread.
  for (size_t at = 0; at + kContactRecordSize <= data.size(); at += kContactRecordSize) {
    entries.push_back({DecodeStoredText(data.substr(at, kStoredTextSize)),
                       DecodeStoredText(data.substr(at + kStoredTextSize, kStoredTextSize))});
  }
  return entries;
}

std::string EncodeCallLogRecord(const CallLogEntry& entry) {
  std::string bytes(kCallLogRecordSize, '\0');
  // Field 0 stays zero, so whatever entry.reserved holds is dropped.
  PutField(bytes, 1 * kCallLogFieldSize, kCallLogFieldSize, entry.number);
  PutField(bytes, 2 * kCallLogFieldSize, kCallLogFieldSize, entry.time);
  PutField(bytes, 3 * kCallLogFieldSize, kCallLogFieldSize, entry.duration);
  return bytes;
}

std::vector<CallLogEntry> DecodeCallLogRecords(std::string_view data) {
  std::vector<CallLogEntry> entries;
  for (size_t at = 0; at + kCallLogRecordSize <= data.size(); at += kCallLogRecordSize) {
    auto field = [&](size_t index) {
      return FieldText(data.substr(at + index * kCallLogFieldSize, kCallLogFieldSize));
    };
    entries.push_back({field(0), field(1), field(2), field(3)});
  }
  return entries;
}
