/*
 * Checks how the account record is saved, loaded and erased, using files in a temporary folder. A
 * save writes one record of fixed size whose password is protected with a key kept in a second
 * file of the same folder, and a load needs both to give the password back. A file of the wrong
 * size yields an empty record and a message, while a password that can't be opened costs only the
 * password. A refused or failed save has to leave the earlier file byte for byte as it was.
 */
#include "store/account_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "store/data_folder.h"
#include "store/password_vault.h"
#include "store/windows_text.h"
#include "tests/store/store_test_support.h"

namespace {

using namespace std::string_literals;

// gtest builds a new fixture object for each test, so no test sees the account or key file of
// another.
class AccountStore : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_ / kAccountFileName; }
  std::filesystem::path KeyFile() const { return folder_ / kPasswordKeyFileName; }
  TempFolder folder_;
};

TEST_F(AccountStore, MissingFileGivesEmptyAccount) {
  const LoadedAccount loaded = LoadAccount(folder_.Path());
  EXPECT_EQ(loaded.record, AccountRecord{});
  EXPECT_FALSE(loaded.passwordUnreadable);
}

TEST_F(AccountStore, RoundTripKeepsPasswordOutOfTheClear) {
  const AccountRecord account{"2010", "ann", "Sw0rdf1sh-Secret", "5550100"};
  ASSERT_TRUE(SaveAccount(folder_.Path(), account));

  const std::string raw = ReadRaw(File());
  EXPECT_EQ(raw.size(), kAccountRecordSize);
  EXPECT_EQ(raw.find("Sw0rdf1sh"), std::string::npos);
  // The user name starts at byte 1000 and the password at byte 2000. The seven-character mark
  // tells a protected password from one in clear text.
  EXPECT_EQ(raw.substr(2000, 7), kProtectedPasswordMark);
  // The s suffix keeps the zero byte in the literal, so the comparison also covers the text's
  // terminator.
  EXPECT_EQ(raw.substr(1000, 4), "ann\0"s);

  struct stat key {};
  ASSERT_EQ(stat(KeyFile().c_str(), &key), 0);
  // The mask removes the file type bits; what remains must let the owner alone read and write the
  // key.
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  EXPECT_EQ(key.st_size, 32);

  const LoadedAccount loaded = LoadAccount(folder_.Path());
  EXPECT_EQ(loaded.record, account);
  EXPECT_FALSE(loaded.passwordUnreadable);

  // The key is made once and then reused: a second save replaces the password but not the key.
  const std::string keyBefore = ReadRaw(KeyFile());
  ASSERT_TRUE(SaveAccount(folder_.Path(), {"2010", "ann", "other", ""}));
  EXPECT_EQ(ReadRaw(KeyFile()), keyBefore);
  EXPECT_EQ(LoadAccount(folder_.Path()).record.password, "other");
}

TEST_F(AccountStore, LongUserNameIsSavedAsItsFirst999Bytes) {
  // The name's slot has 1000 bytes, one of them for the terminator. A longer name is cut and the
  // save still succeeds, unlike a password that is too long, which is refused.
  ASSERT_TRUE(SaveAccount(folder_.Path(), {"", std::string(1200, 'u'), "", ""}));
  EXPECT_EQ(LoadAccount(folder_.Path()).record.userName, std::string(999, 'u'));
}

TEST_F(AccountStore, EarlierFileWithClearPasswordReadsAsThatPassword) {
  // EncodeAccountRecord puts the password in as given, without the mark, and a field without the
  // mark is read as the password itself.
  std::string earlier = EncodeAccountRecord({"1234", "bob", "plain pass", "555"});
  // Bytes after a text's end may hold anything in earlier files; a 0x0A there is stored as two.
  earlier[3500] = '\n';
  WriteRaw(File(), *ToWindowsText(earlier));
  // The newline became 0D 0A on disk, so a correct file can be longer than the record. The size
  // has to be judged after translating back, not from the file's length.
  ASSERT_EQ(std::filesystem::file_size(File()), kAccountRecordSize + 1);
  EXPECT_EQ(LoadAccount(folder_.Path()).record,
            (AccountRecord{"1234", "bob", "plain pass", "555"}));
}

TEST_F(AccountStore, AFileOfAnyOtherSizeThanTheRecordIsRefusedByNameAndLeftAsItIs) {
  const std::string record = EncodeAccountRecord({"1234", "bob", "plain pass", "555"});
  struct Case {
    const char* what;
    std::string bytes;
    uintmax_t sparseSize;  // made with truncate when not 0
  };
  // The size that counts is that of the translated text. In the case with 1A the file is longer
  // than a record, but reading ends at that byte and leaves 3000 bytes, which is too few.
  const Case cases[] = {
      {"empty", "", 0},
      {"one byte short", record.substr(0, kAccountRecordSize - 1), 0},
      {"one byte more", record + "x", 0},
      {"two records", record + record, 0},
      {"an end-of-file byte inside the record", record.substr(0, 3000) + "\x1A" + record, 0},
      {"200 MB", "", uintmax_t{200} << 20},
  };
  for (const Case& c : cases) {
    WriteRaw(File(), c.bytes);
    // Extends the empty file to 200 * 1048576 bytes without writing them, so the case stays quick.
    if (c.sparseSize != 0) std::filesystem::resize_file(File(), c.sparseSize);
    const uintmax_t size = std::filesystem::file_size(File());
    const LoadedAccount loaded = LoadAccount(folder_.Path());
    EXPECT_EQ(loaded.record, AccountRecord{}) << c.what;
    EXPECT_NE(loaded.message.find(File().string()), std::string::npos)
        << c.what << ": " << loaded.message;
    EXPECT_NE(loaded.message.find("4000"), std::string::npos) << c.what << ": " << loaded.message;
    EXPECT_EQ(std::filesystem::file_size(File()), size) << c.what;
    // The large file is compared by size only, to avoid reading 200 MB into memory.
    if (c.sparseSize == 0) {
      EXPECT_EQ(ReadRaw(File()), c.bytes) << c.what;
    }
  }
}

TEST_F(AccountStore, EraseLeavesFourEmptyFields) {
  ASSERT_TRUE(SaveAccount(folder_.Path(), {"2010", "ann", "pw", "1"}));
  ASSERT_TRUE(EraseAccount(folder_.Path()));
  // Erasing overwrites the record with zeros and keeps the file; it does not delete it.
  EXPECT_EQ(ReadRaw(File()), std::string(kAccountRecordSize, '\0'));
  EXPECT_EQ(LoadAccount(folder_.Path()).record, AccountRecord{});
}

TEST_F(AccountStore, UnopenableProtectedPasswordReadsEmptyAndSaysSo) {
  const AccountRecord account{"2010", "ann", "secret", "1"};
  struct Case {
    const char* what;
    void (*damage)(const std::filesystem::path& folder);
  };
  const Case cases[] = {
      {"field changed",
       [](const std::filesystem::path& folder) {
         std::string raw = ReadRaw(folder / kAccountFileName);
         // Byte 2010 lies behind the mark, which fills 2000 to 2006. Swapping to A or B always
         // changes it yet stays within base64, so the field still decodes and it is the opening
         // that must fail.
         raw[2010] = raw[2010] == 'A' ? 'B' : 'A';
         WriteRaw(folder / kAccountFileName, raw);
       }},
      {"key lost",
       [](const std::filesystem::path& folder) {
         std::filesystem::remove(folder / kPasswordKeyFileName);
       }},
      {"field saved under another key",
       [](const std::filesystem::path& folder) {
         const TempFolder other;
         // The same account saved in another folder gets that folder's own key. ASSERT_TRUE is
         // allowed here because the lambda returns void; on failure it leaves only the lambda.
         ASSERT_TRUE(SaveAccount(other.Path(), {"2010", "ann", "secret", "1"}));
         WriteRaw(folder / kAccountFileName, ReadRaw(other / kAccountFileName));
       }},
      {"key readable by others",
       [](const std::filesystem::path& folder) {
         // The key's bytes are still right; its permissions alone make the load refuse it.
         chmod((folder / kPasswordKeyFileName).c_str(), 0644);
       }},
      {"key of wrong size",
       [](const std::filesystem::path& folder) {
         WriteRaw(folder / kPasswordKeyFileName, std::string(31, 'k'));
       }},
      {"mark without a box",
       [](const std::filesystem::path& folder) {
         WriteRaw(folder / kAccountFileName,
                  EncodeAccountRecord({"2010", "ann", "!cvsb1!bm90IGEgYm94", "1"}));
       }},
      {"byte outside the base64 alphabet",
       [](const std::filesystem::path& folder) {
         std::string raw = ReadRaw(folder / kAccountFileName);
         raw[2010] = static_cast<char>(0xAF);
         WriteRaw(folder / kAccountFileName, raw);
       }},
      {"mark alone",
       [](const std::filesystem::path& folder) {
         WriteRaw(folder / kAccountFileName, EncodeAccountRecord({"2010", "ann", "!cvsb1!", "1"}));
       }},
  };
  for (const Case& c : cases) {
    // Each case damages a folder of its own, so a changed key or record doesn't reach the next
    // case.
    const TempFolder folder;
    ASSERT_TRUE(SaveAccount(folder.Path(), account)) << c.what;
    c.damage(folder.Path());
    const LoadedAccount loaded = LoadAccount(folder.Path());
    // Number, user name and the fourth field survive, so only the password has to be typed again.
    EXPECT_EQ(loaded.record, (AccountRecord{"2010", "ann", "", "1"})) << c.what;
    EXPECT_TRUE(loaded.passwordUnreadable) << c.what;
    EXPECT_FALSE(loaded.message.empty()) << c.what;
  }
}

TEST_F(AccountStore, RefusedSavesKeepTheOldFile) {
  ASSERT_TRUE(SaveAccount(folder_.Path(), {"2010", "ann", "pw", "1"}));
  const std::string before = ReadRaw(File());

  const StoreResult tooLong = SaveAccount(
      folder_.Path(), {"2010", "ann", std::string(kMaxProtectedPasswordLength + 1, 'p'), "1"});
  EXPECT_FALSE(tooLong);
  EXPECT_EQ(tooLong.message, "Password is longer than 704 characters");
  EXPECT_EQ(PasswordLengthProblem(std::string(704, 'p')), "");

  // A key that the group may read stops a save as well as a load. The mode is put back afterwards
  // so that the next refusal comes from the size limit alone.
  chmod(KeyFile().c_str(), 0640);
  EXPECT_FALSE(SaveAccount(folder_.Path(), {"2010", "ann", "new", "1"}));
  chmod(KeyFile().c_str(), 0600);

  {
    // 1000 bytes are less than one record, so the write breaks off part of the way. The limit ends
    // with the block, since the last save below needs the full size.
    const FileSizeLimit fullDisk(1000);
    EXPECT_FALSE(SaveAccount(folder_.Path(), {"2010", "bob", "new", "2"}));
  }
  EXPECT_EQ(ReadRaw(File()), before);
  EXPECT_EQ(CountFilesStartingWith(folder_.Path(), "Sample.txt.tmp-"), 0);

  // The longest password must survive the round trip. 704 bytes alone become 940 base64
  // characters, 947 with the mark, and a slot holds 999 before its terminator.
  ASSERT_TRUE(
      SaveAccount(folder_.Path(), {"", "", std::string(kMaxProtectedPasswordLength, 'p'), ""}));
  EXPECT_EQ(LoadAccount(folder_.Path()).record.password,
            std::string(kMaxProtectedPasswordLength, 'p'));
}

}  // namespace
