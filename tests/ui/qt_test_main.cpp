// The main of the window's tests: a Qt application around the Google tests, in a world of the
// tests' own (tests/support/test_world.h). Listing the tests (ctest's discovery) needs neither
// a display nor a world, so no application is made for it.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/test_world.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const TestWorld world;
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane"));
  return RUN_ALL_TESTS();
}
