/*
 * Pins down byte for byte how texts and records are stored, using literal expected bytes and fixed
 * offsets instead of relying only on round trips. Line-feed translation comes first, then three
 * fixed-size record kinds: contacts, accounts and call log entries. The kinds treat an overlong
 * text differently: a contact is refused, while account and call log fields are cut to leave room
 * for a closing zero. Decoding is also tried on data the encoders here would not produce, such as
 * short input or fields without a zero.
 */
#include "store/record_formats.h"

#include <gtest/gtest.h>

#include <string>

#include "store/windows_text.h"

namespace {

using namespace std::string_literals;

TEST(WindowsText, TranslatesLineFeedsBothWays) {
  struct Case {
    std::string data;
    std::string stored;
  };
  const Case cases[] = {
      {"a\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"a\r\nb", "a\r\r\nb"},  // a CR of the data's own survives the round trip
      {"a\rb", "a\rb"},
      {"x\r", "x\r"},
      {""s, ""s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToWindowsText(c.data), c.stored) << c.stored;
    EXPECT_EQ(FromWindowsText(c.stored), c.data) << c.stored;
  }
}

TEST(WindowsText, EndOfFileByteEndsReadingAndIsRefusedOnWriting) {
  // The literal is split after \x1A because a hex escape takes in each hex digit that follows, and
  // "cd" would become part of it.
  EXPECT_EQ(FromWindowsText("ab\r\n\x1A"
                            "cd\r\n"),
            "ab\n");
  EXPECT_EQ(FromWindowsText("\x1A"
                            "abc"),
            "");
  // The carriage return is kept because the byte after it is 0x1A, not a line feed, and reading
  // stops there.
  EXPECT_EQ(FromWindowsText("ab\r\x1A\n"), "ab\r");
  EXPECT_EQ(ToWindowsText("ab\x1A"
                          "c"),
            std::nullopt);
}

TEST(ContactRecord, AnnIsTheExpectedSixtyFourBytes) {
  // Two 32-byte slots, name then number: 8 bytes without text, 16 of text, then length and
  // capacity as 4-byte little-endian numbers. "Ann" gives length 3 and capacity 15. The s suffix
  // keeps the embedded zeros in the string.
  const std::string expected =
      "\0\0\0\0"
      "\0\0\0\0"
      "Ann\0\0\0\0\0\0\0\0\0\0\0\0\0"
      "\x03\0\0\0"
      "\x0F\0\0\0"
      "\0\0\0\0"
      "\0\0\0\0"
      "5551234\0\0\0\0\0\0\0\0\0"
      "\x07\0\0\0"
      "\x0F\0\0\0"s;
  ASSERT_EQ(expected.size(), kContactRecordSize);
  EXPECT_EQ(EncodeContactRecord({"Ann", "5551234"}), expected);
  EXPECT_EQ(DecodeContactRecords(expected), (std::vector<contactEntry>{{"Ann", "5551234"}}));
}

TEST(ContactRecord, TextsThatDoNotFitAreRefusedNotCut) {
  // Fifteen characters plus the closing zero fill the 16 text bytes, so a sixteenth makes the
  // encoder refuse the whole record.
  EXPECT_TRUE(EncodeContactRecord({std::string(15, 'n'), std::string(15, '9')}).has_value());
  EXPECT_EQ(EncodeContactRecord({std::string(16, 'n'), "1"}), std::nullopt);
  EXPECT_EQ(EncodeContactRecord({"n", std::string(16, '9')}), std::nullopt);
}

TEST(StoredText, ReadsSlotsAsWrittenByOthers) {
  auto slot = [](std::string text, uint8_t length, uint8_t capacity) {
    std::string bytes =
        "\xAA\xBB\xCC\xDD"
        "\x11\x22\x33\x44"s;  // offsets 0-7 carry no text
    text.resize(16, '\0');
    bytes += text;
    bytes += std::string(1, static_cast<char>(length)) + "\0\0\0"s;
    bytes += std::string(1, static_cast<char>(capacity)) + "\0\0\0"s;
    return bytes;
  };
  struct Case {
    std::string slot;
    std::string text;
  };
  // A capacity above 15 yields an empty text, and a length of 16 is held to the 15 characters a
  // slot can carry.
  const Case cases[] = {
      {slot("Bob\0garbage"s, 3, 15), "Bob"},           // bytes after the zero ignored
      {slot("Bobby"s, 3, 15), "Bob"},                  // the length decides
      {slot("\x10\x20\x30\x40pointer"s, 20, 31), ""},  // a long text kept elsewhere
      {slot("abcdefghijklmnop"s, 16, 15), "abcdefghijklmno"},
      {slot(""s, 0, 15), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeStoredText(c.slot), c.text) << c.text;
}

TEST(AccountRecord, FieldsSitAtTheirOffsetsAndAreCut) {
  const AccountRecord record{"2010", std::string(1200, 'u'), "secret", "5550100"};
  const std::string bytes = EncodeAccountRecord(record);
  ASSERT_EQ(bytes.size(), kAccountRecordSize);
  EXPECT_EQ(bytes.substr(0, 5), "2010\0"s);
  // The 1200 characters are cut to 999, so the field's last byte, 1999, stays zero and the next
  // field starts untouched at 2000.
  EXPECT_EQ(bytes.substr(1000, 999), std::string(999, 'u'));
  EXPECT_EQ(bytes[1999], '\0');
  EXPECT_EQ(bytes.substr(2000, 7), "secret\0"s);
  EXPECT_EQ(bytes.substr(3000, 8), "5550100\0"s);
  // The seven digits and their zero end at 3007; the rest of the record must be zero padding.
  EXPECT_EQ(bytes.find_first_not_of('\0', 3008), std::string::npos);

  const AccountRecord read = DecodeAccountRecord(bytes);
  EXPECT_EQ(read.userName, std::string(999, 'u'));
  EXPECT_EQ(read.callerId, "5550100");
}

TEST(AccountRecord, ReadsShortAndUnterminatedData) {
  std::string full(kAccountRecordSize, 'x');
  const AccountRecord unterminated = DecodeAccountRecord(full);
  EXPECT_EQ(unterminated.operatorCode, std::string(999, 'x'));
  EXPECT_EQ(unterminated.callerId, std::string(999, 'x'));

  // "77", its zero and 997 dots make exactly 1000 bytes, so "ann" starts the second field and the
  // data ends inside it.
  const std::string shortData = "77\0"s + std::string(997, '.') + "ann";
  const AccountRecord partial = DecodeAccountRecord(shortData);
  EXPECT_EQ(partial, (AccountRecord{"77", "ann", "", ""}));
  EXPECT_EQ(DecodeAccountRecord(""), AccountRecord{});
}

TEST(CallLogRecord, FourFiftyByteFieldsWithReservedEmpty) {
  const CallLogEntry entry{"ignored", "5551234", "2024-03-05.17:04:09", "01:15"};
  const std::string bytes = EncodeCallLogRecord(entry);
  ASSERT_EQ(bytes.size(), kCallLogRecordSize);
  // The entry's first field is not written: "ignored" leaves 50 zero bytes.
  EXPECT_EQ(bytes.substr(0, 50), std::string(50, '\0'));
  EXPECT_EQ(bytes.substr(50, 8), "5551234\0"s);
  EXPECT_EQ(bytes.substr(100, 20), "2024-03-05.17:04:09\0"s);
  EXPECT_EQ(bytes.substr(150, 6), "01:15\0"s);

  const CallLogEntry tooLong{"", std::string(60, '1'), "", ""};
  EXPECT_EQ(DecodeCallLogRecords(EncodeCallLogRecord(tooLong))[0].number, std::string(49, '1'));
  EXPECT_EQ(DecodeCallLogRecords(std::string(kCallLogRecordSize, 'z'))[0].reserved,
            std::string(49, 'z'));
}

}  // namespace
