// Every file of the data folder met as something other than a regular file of the user's: each
// operation on it is refused with a message naming it, nothing waits on it, and neither the
// name nor a link's target is changed.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/account_store.h"
#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "store/call_log_table.h"
#include "store/contact_store.h"
#include "store/data_folder.h"
#include "store/dialer_settings.h"
#include "store/password_vault.h"
#include "tests/store/store_test_support.h"

namespace {

// Each value picks a branch in KindName, Make and ParamName, and the two link kinds also have one
// in Target. A new value needs those branches and an entry at INSTANTIATE_TEST_SUITE_P; without
// the entry no test runs with it.
enum class Kind { kPipe, kLinkInside, kLinkOutside, kFolder, kDevice };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kPipe:
      return "named pipe";
    case Kind::kLinkInside:
      return "link to a file in the folder";
    case Kind::kLinkOutside:
      return "link to a file outside the folder";
    case Kind::kFolder:
      return "folder";
    case Kind::kDevice:
      return "device";
  }
  return "";
}

// One operation on the folder; its refusal message, empty when it was not refused.
using Operation = std::function<std::string(const std::filesystem::path&)>;

// Gives a save's result the same form as a load's message, with empty text for success. The test
// looks for the file's path in that text, so an operation that goes through fails there as well.
std::string Refusal(const StoreResult& result) {
  return result ? std::string() : result.message;
}

struct DataFile {
  const char* name;
  std::vector<std::pair<const char*, Operation>> operations;
};

const CallLogEntry kCall{"", "5550100", "2024-03-05.17:04:09", "01:15"};

// Builds the table that the parameterized test walks through. The operations of one file run in
// the listed order on the same folder, so each must leave the file as it was for the next. Loads
// that report through an out-parameter have their value dropped, as the message alone is judged.
std::vector<DataFile> DataFiles() {
  return {
      {kAccountFileName,
       {{"load", [](const auto& folder) { return LoadAccount(folder).message; }},
        {"save",
         [](const auto& folder) {
           return Refusal(SaveAccount(folder, {"", "ann", "pw", "5551001"}));
         }}}},
      {kContactsFileName,
       {{"load",
         [](const auto& folder) {
           std::string refusal;
           LoadContacts(folder, &refusal);
           return refusal;
         }},
        {"append",
         [](const auto& folder) {
           return Refusal(AppendContact(folder, {"Ann", "1"}));
         }},
        {"rewrite",
         [](const auto& folder) {
           return Refusal(RewriteContacts(folder, {{"Ann", "1"}}));
         }}}},
      {kCallLogFileName,
       {{"load",
         [](const auto& folder) {
           std::string refusal;
           LoadCallLog(folder, &refusal);
           return refusal;
         }},
        {"append", [](const auto& folder) { return Refusal(AppendCallLog(folder, kCall)); }},
        {"clear", [](const auto& folder) { return Refusal(ClearCallLog(folder)); }},
        {"read as a table",
         [](const auto& folder) {
           std::string refusal;
           CallLogTable::Read(folder, &refusal);
           return refusal;
         }}}},
      {kCallCostFileName,
       {{"load",
         [](const auto& folder) {
           std::string refusal;
           LoadCallCosts(folder, &refusal);
           return refusal;
         }},
        {"append",
         [](const auto& folder) { return Refusal(AppendCallCost(folder, kCall, "0.10")); }},
        {"clear", [](const auto& folder) { return Refusal(ClearCallCosts(folder)); }}}},
      {kSettingsFileName,
       {{"load",
         [](const auto& folder) {
           // Load reports trouble as a list of warnings, so the first one stands for the refusal
           // and must carry the path.
           DialerSettings settings;
           const SettingsLoad load = settings.Load(folder);
           return load.warnings.empty() ? std::string() : load.warnings.front();
         }},
        {"save", [](const auto& folder) { return Refusal(DialerSettings().Save(folder)); }},
        {"save volume",
         [](const auto& folder) { return Refusal(DialerSettings::SaveSpeakerVolume(folder, 40)); }},
        {"save devices",
         [](const auto& folder) { return Refusal(SaveAudioDevices(folder, DialerSettings())); }}}},
      {kPasswordKeyFileName,
       {{"protect",
         [](const auto& folder) { return Refusal(PasswordVault(folder).Protect("pw").result); }},
        {"reveal",
         [](const auto& folder) {
           // The mark presents the text as a protected password, so that revealing it calls for
           // the key. The message must name the key file; a complaint about the payload alone
           // would fail the test.
           return PasswordVault(folder)
               .Reveal(std::string(kProtectedPasswordMark) + "AAAA")
               .message;
         }}}},
  };
}

class DataFileKinds : public ::testing::TestWithParam<Kind> {
 protected:
  // Puts the kind of thing under test at file; false when this machine cannot make it.
  bool Make(const std::filesystem::path& file) const {
    switch (GetParam()) {
      case Kind::kPipe:
        // Opening a pipe for reading normally waits until a writer comes. An operation that opened
        // it that way would hang the test rather than fail an expectation.
        return mkfifo(file.c_str(), 0600) == 0;
      case Kind::kLinkInside:
        WriteRaw(file.parent_path() / "target.txt", kTargetBytes);
        // The link text is relative and is resolved from the link's own folder, which leads to the
        // target written beside it.
        std::filesystem::create_symlink("target.txt", file);
        return true;
      case Kind::kLinkOutside:
        // outside_ serves all the data files of one test, so its target is written again for each
        // and starts from the same bytes.
        WriteRaw(outside_ / "target.txt", kTargetBytes);
        std::filesystem::create_symlink(outside_ / "target.txt", file);
        return true;
      case Kind::kFolder:
        return std::filesystem::create_directory(file);
      case Kind::kDevice:
        // Making a character device takes privilege, so an ordinary user's run gets false here and
        // the test is skipped. /dev/null accepts writes and reads as empty, so a store that used
        // it would seem to succeed while the data was lost.
        return mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;  // /dev/null's numbers
    }
    return false;
  }
  // The link's target, for the link kinds; empty otherwise.
  std::filesystem::path Target(const std::filesystem::path& file) const {
    if (GetParam() == Kind::kLinkInside) return file.parent_path() / "target.txt";
    if (GetParam() == Kind::kLinkOutside) return outside_ / "target.txt";
    return {};
  }
  static std::filesystem::file_type TypeOf(const std::filesystem::path& file) {
    // symlink_status looks at the name itself. With status a link would show its target's type,
    // and a link replaced by a regular file would pass as unchanged.
    return std::filesystem::symlink_status(file).type();
  }

  // A whole number of call-log records, so that an append through a link would fit in.
  const std::string kTargetBytes = std::string(400, 'x');
  TempFolder outside_;
};

TEST_P(DataFileKinds, EveryOperationIsRefusedNamingTheFileAndChangesNothing) {
  for (const DataFile& dataFile : DataFiles()) {
    // A folder of its own, as an operation may make other files (the key for a password).
    const TempFolder folder;
    const std::filesystem::path file = folder / dataFile.name;
    // The skip leaves the whole test, not just this round of the loop.
    if (!Make(file)) GTEST_SKIP() << "cannot make a " << KindName(GetParam()) << " here";
    const std::filesystem::file_type type = TypeOf(file);
    for (const auto& [what, operation] : dataFile.operations) {
      const std::string refusal = operation(folder.Path());
      EXPECT_NE(refusal.find(file.string()), std::string::npos)
          << dataFile.name << " as a " << KindName(GetParam()) << ", " << what << ": \"" << refusal
          << "\"";
      EXPECT_EQ(TypeOf(file), type) << dataFile.name << ", " << what;
      if (!Target(file).empty()) {
        EXPECT_EQ(ReadRaw(Target(file)), kTargetBytes) << dataFile.name;
      }
    }
    // Looks once after all operations on the file, since a refused save could have left its
    // half-made copy behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
          << "a temporary file is left: " << entry.path();
    }
  }
}

// GoogleTest accepts letters, digits and underscores in these names, so KindName's phrases with
// spaces cannot serve.
std::string ParamName(const ::testing::TestParamInfo<Kind>& info) {
  switch (info.param) {
    case Kind::kPipe:
      return "NamedPipe";
    case Kind::kLinkInside:
      return "LinkInside";
    case Kind::kLinkOutside:
      return "LinkOutside";
    case Kind::kFolder:
      return "Folder";
    case Kind::kDevice:
      return "Device";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataFileKinds,
                         ::testing::Values(Kind::kPipe, Kind::kLinkInside, Kind::kLinkOutside,
                                           Kind::kFolder, Kind::kDevice),
                         ParamName);

TEST(DataFileKinds, AFileOfAnotherUserIsRefused) {
  TempFolder folder;
  const std::filesystem::path file = folder / kCallLogFileName;
  WriteRaw(file, "");
  // Changing a file's owner normally takes root, so other runs skip. Root is not held back by file
  // modes, so the refusal has to come from looking at the owner.
  if (chown(file.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs the right to give files away";
  const StoreResult appended = AppendCallLog(folder.Path(), kCall);
  EXPECT_FALSE(appended);
  EXPECT_NE(appended.message.find("belongs to another user"), std::string::npos)
      << appended.message;
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

}  // namespace
