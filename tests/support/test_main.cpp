// The main of the Google tests: the tests run in a world of their own (tests/support/
// test_world.h). Listing the tests (ctest's discovery) needs no world, so none is made for it.
#include <gtest/gtest.h>

#include "tests/support/test_world.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const TestWorld world;
  return RUN_ALL_TESTS();
}
