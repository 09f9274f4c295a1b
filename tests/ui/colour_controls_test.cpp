// The coloured list and text line: how items are coloured, and what is painted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "widgets/colour_controls.h"

namespace {

// Tests the coloured list and text line at two levels: the colours they choose and the pixels they
// paint. Colours for list items travel as one integer with red in the lowest byte, then green,
// then blue, so Packed(10, 20, 30) is 10 + 20 * 256 + 30 * 65536 = 1971210. Each part must lie in
// 0 to 255 or it would spill into its neighbour. The painting tests grab a widget into an image
// and compare exact colours.
constexpr uint32_t Packed(int red, int green, int blue) {
  return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue) << 16;
}

TEST(ColourListBox, ItemLooksFollowTheItemsColourAndState) {
  QPalette palette;
  palette.setColor(QPalette::Text, Qt::darkBlue);
  palette.setColor(QPalette::HighlightedText, Qt::yellow);
  palette.setColor(QPalette::Disabled, QPalette::Text, Qt::gray);
  // Colour 0 means the palette's text colour, though a selected item is still filled black. Other
  // colours fill the row when selected, with the text inverted: 10, 20, 30 gives 245, 235, 225.
  // Disabled greys the text of an unselected item, but a selected one keeps its fill and inverted
  // text.
  const struct {
    uint32_t colour;
    bool selected;
    bool disabled;
    std::optional<QColor> fill;
    QColor text;
  } cases[] = {
      {0, false, false, std::nullopt, Qt::darkBlue},
      {0, true, false, QColor(Qt::black), Qt::yellow},
      {0, false, true, std::nullopt, Qt::gray},
      {Packed(0, 255, 0), true, false, QColor(0, 255, 0), QColor(255, 0, 255)},
      {Packed(0, 255, 0), false, false, std::nullopt, QColor(0, 255, 0)},
      {Packed(10, 20, 30), false, true, std::nullopt, Qt::gray},
      {Packed(10, 20, 30), true, true, QColor(10, 20, 30), QColor(245, 235, 225)},
  };
  for (const auto& c : cases) {
    const ItemLook look = LookOfItem(c.colour, c.selected, c.disabled, palette);
    EXPECT_EQ(look.fill, c.fill) << c.colour << " selected " << c.selected;
    EXPECT_EQ(look.text, c.text) << c.colour << " selected " << c.selected;
  }
}

TEST(ColourListBox, ItemsKeepTheirColourAndARefusedInsertStoresNothing) {
  CColorListBox list;
  EXPECT_EQ(list.AddItem("a", Packed(1, 2, 3)), 0);
  // Inserting at row 0 pushes "a" down to row 1, and its colour must move with it, as the checks
  // after the refused inserts show.
  EXPECT_EQ(list.InsertItem(0, "b", Packed(4, 5, 6)), 0);
  EXPECT_EQ(list.InsertItem(5, "c", Packed(7, 8, 9)), CColorListBox::kError);
  EXPECT_EQ(list.InsertItem(-2, "c", Packed(7, 8, 9)), CColorListBox::kError);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.ItemColour(0), Packed(4, 5, 6));
  EXPECT_EQ(list.ItemColour(1), Packed(1, 2, 3));
  list.SetItemColour(1, Packed(0, 255, 0));
  EXPECT_EQ(list.ItemColour(1), Packed(0, 255, 0));
}

TEST(ColourListBox, ASelectedGreenItemIsPaintedGreenWithMagentaText) {
  CColorListBox list;
  list.resize(200, 120);
  list.AddItem("WWWWWWWW", Packed(0, 255, 0));
  list.setCurrentRow(0);
  list.show();
  QApplication::processEvents();
  const QRect item = list.visualRect(list.model()->index(0, 0));
  const QImage image = list.viewport()->grab(item).toImage();
  int green = 0;
  int magenta = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      green += pixel == QColor(0, 255, 0);
      magenta += pixel == QColor(255, 0, 255);
    }
  }
  // The fill must cover over half the row, but one magenta pixel is enough for the text, because
  // smoothed glyph edges blend into other shades.
  EXPECT_GT(green, image.width() * image.height() / 2);
  EXPECT_GT(magenta, 0);
}

TEST(ColourStatic, StartsInButtonFaceAndBlackAndTakesItsOwnColours) {
  CColorStatic line;
  EXPECT_EQ(line.BackgroundColour(), line.palette().color(QPalette::Button));
  EXPECT_EQ(line.TextColour(), QColor(Qt::black));
  line.SetBackgroundColour(QColor(158, 211, 121));
  line.SetTextColour(Qt::white);
  EXPECT_EQ(line.palette().color(QPalette::Window), QColor(158, 211, 121));
  EXPECT_EQ(line.palette().color(QPalette::WindowText), QColor(Qt::white));
  line.resize(40, 20);
  const QImage image = line.grab().toImage();
  // A point near the corner of a line without text, so the pixel shows the background alone.
  EXPECT_EQ(image.pixelColor(2, 2), QColor(158, 211, 121));
}

}  // namespace
