// The main of the window's tests: a Qt application around the Google tests. Listing the
// tests (ctest's discovery) needs no display, so no application is made for it.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane"));
  return RUN_ALL_TESTS();
}
