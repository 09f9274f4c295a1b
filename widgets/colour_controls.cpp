/*
 * An item's colour lives in the model under kColourRole. At paint time the delegate reads it back,
 * LookOfItem combines it with the item's state, and paint draws the result. The list's methods go
 * through model(), so they work on its own items or on another model's, except insertion, which is
 * confined to ownItems. CColorStatic keeps its two colours as fields and copies them into its
 * palette after each change.
 */
#include "widgets/colour_controls.h"

#include <QPainter>
#include <QStyle>

QColor FromPacked(uint32_t packed) {
  // Red is the lowest byte, so 0xFF8000 gives red 0, green 128, blue 255. The top byte is ignored.
  return QColor(static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
                static_cast<int>((packed >> 16) & 0xFF));
}

uint32_t InversePacked(uint32_t packed) {
  // The mask keeps the unused top byte 0: 0x0000FF becomes 0xFFFF00, where ~ alone would give
  // 0xFFFFFF00.
  return ~packed & 0x00FFFFFF;
}

ItemLook LookOfItem(uint32_t colour, bool selected, bool disabled, const QPalette& palette) {
  ItemLook look;
  if (selected) look.fill = FromPacked(colour);
  if (colour != 0) {
    // Selection is tested before the disabled state, so a selected item gets the inverse colour
    // even when disabled. With 0x0000FF the fill is red and the text cyan.
    look.text = selected   ? FromPacked(InversePacked(colour))
                : disabled ? palette.color(QPalette::Disabled, QPalette::Text)
                           : FromPacked(colour);
  } else {
    look.text = selected   ? palette.color(QPalette::HighlightedText)
                : disabled ? palette.color(QPalette::Disabled, QPalette::Text)
                           : palette.color(QPalette::Text);
  }
  return look;
}

CColorListBox::CColorListBox(QWidget* parent)
    : QListView(parent), ownItems(new QStandardItemModel(this)) {
  setItemDelegate(new ColourListDelegate(this));
  // The view takes one item's size for all of them, which keeps long lists quick.
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setModel(ownItems);
}

int CColorListBox::AddItem(const QString& text, uint32_t colour) {
  return InsertItem(-1, text, colour);
}

int CColorListBox::InsertItem(int index, const QString& text, uint32_t colour) {
  // Both -1 and count() append: with 3 items, either returns 3, while 4 gives kError.
  if (model() != ownItems || index < -1 || index > count()) return kError;
  const int at = index == -1 ? count() : index;
  auto* item = new QStandardItem(text);
  // The colour is set before the item enters the model, so the first paint already finds it.
  item->setData(colour, kColourRole);
  ownItems->insertRow(at, item);
  return at;
}

void CColorListBox::SetItemColour(int index, uint32_t colour) {
  const QModelIndex target = model()->index(index, modelColumn());
  if (!target.isValid()) return;
  model()->setData(target, colour, kColourRole);
  viewport()->repaint();
}

uint32_t CColorListBox::ItemColour(int index) const {
  const QModelIndex target = model()->index(index, modelColumn());
  // 0 stands both for a row that does not exist and for an item without a colour.
  return target.isValid() ? target.data(kColourRole).toUInt() : 0;
}

int CColorListBox::count() const {
  return model()->rowCount(rootIndex());
}

int CColorListBox::currentRow() const {
  return currentIndex().isValid() ? currentIndex().row() : -1;
}

void CColorListBox::setCurrentRow(int row) {
  // A row outside the model gives an invalid index, which leaves the list with no current item.
  setCurrentIndex(model()->index(row, modelColumn()));
}

int CColorListBox::SelectedRow() const {
  const QModelIndex current = currentIndex();
  // An item can stay current after its selection is cleared, so both are checked.
  if (!current.isValid() || !selectionModel()->isSelected(current)) return -1;
  return current.row();
}

void ColourListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  if (!index.isValid()) return;
  const bool selected = option.state & QStyle::State_Selected;
  const bool disabled = !(option.state & QStyle::State_Enabled);
  const ItemLook look = LookOfItem(index.data(CColorListBox::kColourRole).toUInt(), selected,
                                   disabled, option.palette);
  painter->save();
  if (look.fill) painter->fillRect(option.rect, *look.fill);
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    // Only the part common to all style options is copied, such as the rectangle, state and
    // palette; the background colour belongs to the focus option and is set separately.
    focus.QStyleOption::operator=(option);
    focus.backgroundColor = look.fill.value_or(option.palette.color(QPalette::Base));
    option.widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter,
                                          option.widget);
  }
  painter->setPen(look.text);
  painter->setFont(option.font);
  painter->drawText(option.rect,
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

QSize ColourListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  // A check mark's height, and never less than one line of text.
  const QStyle* style = option.widget != nullptr ? option.widget->style() : nullptr;
  const int checkMark =
      style != nullptr ? style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget) : 0;
  const int width = option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
  return {width, std::max(checkMark, option.fontMetrics.height())};
}

CColorStatic::CColorStatic(QWidget* parent)
    : QLabel(parent), backgroundColour(palette().color(QPalette::Button)), textColour(Qt::black) {
  // Has Qt fill the label with its palette's Window colour, the role ApplyColours sets.
  setAutoFillBackground(true);
  ApplyColours();
}

void CColorStatic::SetBackgroundColour(const QColor& colour) {
  backgroundColour = colour;
  ApplyColours();
}

void CColorStatic::SetTextColour(const QColor& colour) {
  textColour = colour;
  ApplyColours();
}

void CColorStatic::ApplyColours() {
  // Starting from the current palette leaves its other roles as they are.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, backgroundColour);
  colours.setColor(QPalette::WindowText, textColour);
  setPalette(colours);
  repaint();
}
