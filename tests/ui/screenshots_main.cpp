// The main of the README's pictures: the tests' own world (tests/support/test_world.h), then the
// fonts of tests/ui/screenshot-fonts.conf alone at 96 DPI on Qt's offscreen platform at scale 1,
// set before the application reads them, so the pictures do not depend on the machine's fonts.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/test_world.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const TestWorld world;
  qputenv("FONTCONFIG_FILE", CORVANE_SOURCE_DIR "/tests/ui/screenshot-fonts.conf");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_FONT_DPI", "96");
  qputenv("QT_SCALE_FACTOR", "1");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane"));
  return RUN_ALL_TESTS();
}
