#include "store/record_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(WholeRecordsLength, CountsRecordsAsATextModeReadDeliversThem) {
  struct Case {
    std::string stored;
    size_t recordSize;
    size_t whole;
  };
  const Case cases[] = {
      {"", 4, 0},
      {"abcd", 4, 4},
      {"abcdef", 4, 4},
      {"abc", 4, 0},
      {"a\r\nbcdef\r\n", 4, 10},  // each pair is one byte: two whole records
      {"abc\r", 4, 4},            // a lone carriage return is a byte of its own
      {"abc\r\n", 4, 5},
      {"abcd\r", 4, 4},  // the tail is a record's first byte
      {"abcd\x1A"s + "efgh", 4, 4},
      {"ab\x1A"s + "cdefgh", 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WholeRecordsLength(c.stored, c.recordSize), c.whole) << c.stored;
  }
}

}  // namespace
