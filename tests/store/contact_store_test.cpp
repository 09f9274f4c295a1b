/*
 * Checks the address book, a file of 64-byte records with a name slot and a number slot of 32
 * bytes each. Contacts are appended, rewritten as a list or deleted by row, and the result is
 * checked through LoadContacts and often in the raw bytes as well. Records can take more than 64
 * bytes on disk because newlines are translated, which matters wherever a boundary has to be
 * found. A refused or failed change must leave the earlier contacts intact.
 */
#include "store/contact_store.h"

#include <gtest/gtest.h>

#include <string>

#include "store/data_folder.h"
#include "store/record_formats.h"
#include "tests/store/store_test_support.h"

namespace {

using namespace std::string_literals;
using Entries = std::vector<contactEntry>;

class ContactStore : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_ / kContactsFileName; }
  TempFolder folder_;
};

TEST_F(ContactStore, MissingFileReadsEmptyAndFirstAppendCreatesIt) {
  EXPECT_TRUE(LoadContacts(folder_.Path()).empty());
  ASSERT_TRUE(AppendContact(folder_.Path(), {"Ann", "5551234"}));
  EXPECT_EQ(ReadRaw(File()), *EncodeContactRecord({"Ann", "5551234"}));
  EXPECT_EQ(std::filesystem::file_size(File()), 64u);
  EXPECT_EQ(LoadContacts(folder_.Path()), (Entries{{"Ann", "5551234"}}));
}

TEST_F(ContactStore, TenCharacterTextTakesSixtyFiveBytesOnDisk) {
  ASSERT_TRUE(AppendContact(folder_.Path(), {"Bob", "0123456789"}));
  const std::string raw = ReadRaw(File());
  ASSERT_EQ(raw.size(), 65u);
  // The slot keeps the text's length at offset 24, and length ten is the byte 0A, the same as a
  // newline. It is stored as 0D 0A, which makes the record 65 bytes long.
  EXPECT_EQ(raw.substr(32 + 24, 5), "\r\n\0\0\0"s);
  ASSERT_TRUE(AppendContact(folder_.Path(), {"Tenletters", "1"}));
  // Here the name has ten letters, so the same happens in the other slot: 2 * 65 bytes.
  EXPECT_EQ(std::filesystem::file_size(File()), 130u);
  EXPECT_EQ(LoadContacts(folder_.Path()), (Entries{{"Bob", "0123456789"}, {"Tenletters", "1"}}));
}

TEST_F(ContactStore, ReadsWindowsWrittenFileUpToItsEndOfFileByte) {
  std::string windowsFile;
  for (const contactEntry& entry : Entries{{"Carol", "0123456789"}, {"Dave", "42"}}) {
    std::string record = *EncodeContactRecord(entry);
    record[4] = '\n';  // the unused bytes of a slot may hold anything
    std::string stored;
    // Translates as a text-mode write does. Carol's record holds two 0A bytes, the one set above
    // and the length of her number, and so takes 66 bytes.
    for (const char byte : record) stored += byte == '\n' ? "\r\n"s : std::string(1, byte);
    windowsFile += stored;
  }
  // A whole record behind the 1A must stay unread.
  windowsFile += "\x1A"s + *EncodeContactRecord({"Hidden", "9"});
  WriteRaw(File(), windowsFile);
  EXPECT_EQ(LoadContacts(folder_.Path()), (Entries{{"Carol", "0123456789"}, {"Dave", "42"}}));
}

TEST_F(ContactStore, AFileLargerThanTheBoundIsRefusedUnreadAndUnchanged) {
  for (const uintmax_t size : {uintmax_t{kLongestContactsFile} + 1, uintmax_t{200} << 20}) {
    WriteRaw(File(), *EncodeContactRecord({"Ann", "5551234"}));
    // Keeps the valid first record and fills up with zeros, so that size is the only reason to
    // refuse the file.
    std::filesystem::resize_file(File(), size);
    std::string refusal;
    EXPECT_TRUE(LoadContacts(folder_.Path(), &refusal).empty()) << size;
    EXPECT_NE(refusal.find(File().string()), std::string::npos) << refusal;
    // Append and delete have to refuse too: either would otherwise work on a list that could not
    // be loaded.
    const StoreResult appended = AppendContact(folder_.Path(), {"Bob", "5550100"});
    EXPECT_FALSE(appended) << size;
    EXPECT_NE(appended.message.find(File().string()), std::string::npos) << appended.message;
    EXPECT_EQ(std::filesystem::file_size(File()), size);
    EXPECT_FALSE(DeleteContactAt(folder_.Path(), 0));
    EXPECT_EQ(std::filesystem::file_size(File()), size);
  }
  // At the bound the file is still an address book.
  WriteRaw(File(), std::string(kLongestContactsFile - kContactRecordSize, '\0') +
                       *EncodeContactRecord({"Ann", "5551234"}));
  std::string refusal;
  const Entries read = LoadContacts(folder_.Path(), &refusal);
  EXPECT_EQ(refusal, "");
  // Records of zeros count as contacts with empty texts, so the number of entries is the bound
  // divided by 64. Ann as the last one shows that the file was read to its end.
  ASSERT_EQ(read.size(), kLongestContactsFile / kContactRecordSize);
  EXPECT_EQ(read.back(), (contactEntry{"Ann", "5551234"}));
}

TEST_F(ContactStore, TrailingPartialRecordIsIgnored) {
  WriteRaw(File(),
           *EncodeContactRecord({"Eve", "7"}) + EncodeContactRecord({"Cut", "8"})->substr(0, 40));
  EXPECT_EQ(LoadContacts(folder_.Path()), (Entries{{"Eve", "7"}}));
}

TEST_F(ContactStore, DeletingTheSecondOfThreeKeepsTheOthersInOrder) {
  // Ann stands in the list twice on purpose: rows are told apart by position, and equal contacts
  // must not be merged.
  Entries entries{{"Ann", "1"}, {"Bob", "2"}, {"Ann", "1"}};
  for (const contactEntry& entry : entries) ASSERT_TRUE(AppendContact(folder_.Path(), entry));
  entries = LoadContacts(folder_.Path());
  ASSERT_EQ(entries.size(), 3u);
  entries.erase(entries.begin() + 1);
  ASSERT_TRUE(RewriteContacts(folder_.Path(), entries));
  EXPECT_EQ(ReadRaw(File()),
            *EncodeContactRecord({"Ann", "1"}) + *EncodeContactRecord({"Ann", "1"}));
  EXPECT_EQ(CountFilesStartingWith(folder_.Path(), "contact.txt.tmp-"), 0);
}

TEST_F(ContactStore, DeleteContactAtRemovesOneRowAndRefusesARowPastTheEnd) {
  ASSERT_TRUE(RewriteContacts(folder_.Path(), {{"Ann", "1"}, {"Bob", "2"}, {"Cid", "3"}}));
  ASSERT_TRUE(DeleteContactAt(folder_.Path(), 1));
  EXPECT_EQ(LoadContacts(folder_.Path()), (Entries{{"Ann", "1"}, {"Cid", "3"}}));
  const std::string before = ReadRaw(File());
  // Rows count from 0 and two are left, so row 2 is the first one past the end.
  EXPECT_FALSE(DeleteContactAt(folder_.Path(), 2));
  EXPECT_EQ(ReadRaw(File()), before);
  ASSERT_TRUE(DeleteContactAt(folder_.Path(), 0));
  ASSERT_TRUE(DeleteContactAt(folder_.Path(), 0));
  EXPECT_EQ(ReadRaw(File()), "");
}

TEST_F(ContactStore, ValidationMessages) {
  struct Case {
    std::string name;
    std::string number;
    std::string message;
  };
  // The limit is in bytes, not letters. The long Cyrillic name has only 11 characters but takes 21
  // bytes in UTF-8 and is refused, while the short one takes 8. A name of spaces counts as filled
  // in.
  const Case cases[] = {
      {"Ann", "5551234", ""},
      {"   ", "1", ""},
      {std::string(15, 'n'), std::string(15, '9'), ""},
      {"иван", "1", ""},
      {"иван петров", "1",
       "The name is too long: at most 15 letters of A–Z, fewer for other letters"},
      {"", "1", "Please complete all the information"},
      {"Ann", "", "Please complete all the information"},
      {std::string(16, 'n'), "1",
       "The name is too long: at most 15 letters of A–Z, fewer for other letters"},
      {"Ann", std::string(16, '9'),
       "The number is too long: at most 15 digits or letters of A–Z, fewer for other characters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContactTextProblem(c.name, c.number), c.message) << c.name << "/" << c.number;
  }
}

TEST_F(ContactStore, EntriesThatCannotBeStoredAreRefusedAndChangeNothing) {
  ASSERT_TRUE(AppendContact(folder_.Path(), {"Ann", "1"}));
  const std::string before = ReadRaw(File());
  const StoreResult longName = AppendContact(folder_.Path(), {std::string(20, 'n'), "1"});
  EXPECT_FALSE(longName);
  EXPECT_EQ(longName.message,
            "The name is too long: at most 15 letters of A–Z, fewer for other letters");
  // One bad entry refuses the whole list, the good one before it included, so nothing is half
  // written.
  EXPECT_FALSE(RewriteContacts(folder_.Path(), {{"Ok", "1"}, {"Bad", std::string(16, '9')}}));
  // Reading stops at 1A, so storing it would hide this contact's remainder and all contacts after
  // it.
  EXPECT_FALSE(AppendContact(folder_.Path(), {"Ctrl\x1AZ", "1"}));
  EXPECT_EQ(ReadRaw(File()), before);
}

TEST_F(ContactStore, LeftoverTemporaryFileDoesNotDisturbLoadOrRewrite) {
  ASSERT_TRUE(RewriteContacts(folder_.Path(), {{"Ann", "1"}, {"Bob", "2"}}));
  // Imitates a rewrite that was interrupted before its temporary file took the place of the
  // address book.
  WriteRaw(folder_ / "contact.txt.tmp-AbC123", *EncodeContactRecord({"Half", "0"}));
  EXPECT_EQ(LoadContacts(folder_.Path()), (Entries{{"Ann", "1"}, {"Bob", "2"}}));
  ASSERT_TRUE(RewriteContacts(folder_.Path(), {{"Bob", "2"}}));
  EXPECT_EQ(LoadContacts(folder_.Path()), (Entries{{"Bob", "2"}}));
}

TEST_F(ContactStore, FailedWritesKeepEveryEarlierRecord) {
  const Entries three{{"Ann", "1"}, {"Bob", "2"}, {"Cid", "3"}};
  ASSERT_TRUE(RewriteContacts(folder_.Path(), three));
  const std::string before = ReadRaw(File());
  {
    // The three records take 192 bytes, so the limit of 212 lets in 20 bytes of the fourth. They
    // have to be taken off again.
    const FileSizeLimit fullDisk(before.size() + 20);
    const StoreResult appended = AppendContact(folder_.Path(), {"Dan", "4"});
    EXPECT_FALSE(appended);
    EXPECT_FALSE(appended.message.empty());
  }
  EXPECT_EQ(ReadRaw(File()), before);
  {
    // Two records need 128 bytes, so the new list can't be completed. The old file must still be
    // in place at that point.
    const FileSizeLimit fullDisk(100);
    EXPECT_FALSE(RewriteContacts(folder_.Path(), {{"Ann", "1"}, {"Cid", "3"}}));
  }
  EXPECT_EQ(LoadContacts(folder_.Path()), three);
  EXPECT_EQ(CountFilesStartingWith(folder_.Path(), "contact.txt.tmp-"), 0);
}

TEST_F(ContactStore, AppendAfterAPartialTailKeepsLaterRecordsAligned) {
  // A file of three stray bytes, then one record that takes 65 bytes on disk and 40 bytes of
  // another after it.
  const std::string partial = EncodeContactRecord({"Cut", "8"})->substr(0, 40);
  // Less than one record, so the first append moves the entire content aside and starts at byte 0.
  WriteRaw(File(), "Ann");
  ASSERT_TRUE(AppendContact(folder_.Path(), {"Bob", "0123456789"}));
  // Leaves 65 + 40 = 105 bytes. Counting 64 bytes per record on disk would cut off Bob's last
  // byte, so the boundary must be found in the translated text.
  WriteRaw(File(), ReadRaw(File()) + partial);
  ASSERT_TRUE(AppendContact(folder_.Path(), {"Eve", "7"}));
  ASSERT_TRUE(AppendContact(folder_.Path(), {"Fay", "9"}));
  EXPECT_EQ(LoadContacts(folder_.Path()),
            (Entries{{"Bob", "0123456789"}, {"Eve", "7"}, {"Fay", "9"}}));
  EXPECT_EQ(std::filesystem::file_size(File()), 65u + 64u + 64u);
  std::filesystem::path damaged = File();
  damaged += ".damaged";
  // Both tails are kept, in the order in which they were cut off.
  EXPECT_EQ(ReadRaw(damaged), "Ann"s + partial);
}

}  // namespace
