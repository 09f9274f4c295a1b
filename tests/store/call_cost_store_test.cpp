// The call-cost file beside the call log.
#include "store/call_cost_store.h"

#include <gtest/gtest.h>

#include "store/call_log_store.h"
#include "tests/store/store_test_support.h"

namespace {

// Size is checked before content: the oversized files begin with a valid line, yet no cost may
// come from them.
TEST(CallCostStore, AFileLargerThanTheBoundGivesNoCostsSaysWhyAndStaysAsItIs) {
  TempFolder folder;
  const auto file = folder.Path() / kCallCostFileName;
  CallLogEntry call;
  call.time = "2024-03-05.17:04:09";
  call.number = "9000";
  for (const uintmax_t size : {uintmax_t{kLongestCallCostFile} + 1, uintmax_t{200} << 20}) {
    WriteRaw(file, "2024-03-05.17:04:09\t9000\t0.10\n");
    // Fills up with zero bytes behind the valid line, once to one byte over the bound and once to
    // 200 MB.
    std::filesystem::resize_file(file, size);
    std::string refusal;
    EXPECT_TRUE(LoadCallCosts(folder.Path(), &refusal).empty()) << size;
    EXPECT_NE(refusal.find(file.string()), std::string::npos) << refusal;
    EXPECT_EQ(std::filesystem::file_size(file), size);
  }
  // The cost line has 30 bytes, so the file ends 10 bytes below the bound. It must be read to its
  // end, with the empty lines skipped.
  WriteRaw(file,
           std::string(kLongestCallCostFile - 40, '\n') + "2024-03-05.17:04:09\t9000\t0.10\n");
  std::string refusal;
  EXPECT_EQ(LoadCallCosts(folder.Path(), &refusal).at(CallCostKey(call)), "0.10");
  EXPECT_EQ(refusal, "");
}

TEST(CallCostStore, CostsReadBackByRecordAndOddLinesAreSkipped) {
  TempFolder folder;
  CallLogEntry plain;
  plain.time = "2024-03-05.17:04:09";
  plain.number = "9000";
  CallLogEntry odd;
  odd.time = "2024-03-05.17:05:00";
  // Tab separates the fields and newline ends a line, so neither may reach the file inside a
  // number. Both are stored as spaces, and the key made from this call must still find its cost.
  odd.number = "90\t01\n";
  EXPECT_TRUE(LoadCallCosts(folder.Path()).empty());
  ASSERT_TRUE(AppendCallCost(folder.Path(), plain, "0.10"));
  ASSERT_TRUE(AppendCallCost(folder.Path(), odd, "0.20"));
  EXPECT_EQ(ReadRaw(folder.Path() / kCallCostFileName),
            "2024-03-05.17:04:09\t9000\t0.10\n2024-03-05.17:05:00\t90 01 \t0.20\n");

  // Lines with one, two or four fields are skipped. The last line counts although no newline ends
  // it, and as the later entry for the same call it replaces 0.10 with 0.15.
  WriteRaw(folder.Path() / kCallCostFileName, ReadRaw(folder.Path() / kCallCostFileName) +
                                                  "junk\nnot\tenough\na\tb\tc\td\n" +
                                                  "2024-03-05.17:04:09\t9000\t0.15");
  const auto costs = LoadCallCosts(folder.Path());
  EXPECT_EQ(costs.size(), 2u);
  EXPECT_EQ(costs.at(CallCostKey(plain)), "0.15");
  EXPECT_EQ(costs.at(CallCostKey(odd)), "0.20");

  ASSERT_TRUE(ClearCallCosts(folder.Path()));
  EXPECT_TRUE(LoadCallCosts(folder.Path()).empty());
  EXPECT_TRUE(ClearCallCosts(folder.Path())) << "no file is no failure";
}

}  // namespace
