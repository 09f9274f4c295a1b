// The coloured controls of the desktop window.
//
// CColorListBox is a list view whose every item carries its own text colour, kept as the item's
// data (kColourRole) in the packed 0x00BBGGRR form; 0 (or none) means the item has no colour of
// its own and the list's palette is used. A selected item is filled with its colour and written
// in the inverse colour; a disabled one is written in the palette's grey text. Its delegate,
// ColourListDelegate, draws the items of any model it is given; until it is given one, the
// list shows items of its own, added with AddItem and InsertItem. CColorStatic is a text line
// with its own background and text colours (the palette's button face and black until set).
//
// Threads: the user-interface thread. Ownership: Qt's parent-child rule.
#pragma once

#include <QColor>
#include <QLabel>
#include <QListView>
#include <QPalette>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <cstdint>
#include <optional>

// Red, green and blue of a packed 0x00BBGGRR colour; and each part subtracted from 255.
QColor FromPacked(uint32_t packed);
uint32_t InversePacked(uint32_t packed);

// How one item is drawn: the fill of its rectangle (none: the list's background shows) and
// the colour of its text.
struct ItemLook {
  std::optional<QColor> fill;
  QColor text;
};
ItemLook LookOfItem(uint32_t colour, bool selected, bool disabled, const QPalette& palette);

class CColorListBox : public QListView {
  Q_OBJECT

 public:
  static constexpr int kError = -1;
  static constexpr int kColourRole = Qt::UserRole;

  explicit CColorListBox(QWidget* parent = nullptr);

  // The index of the new item, or kError (also while the list shows another model).
  int AddItem(const QString& text, uint32_t colour);
  // Inserts before index (-1 appends); kError, storing nothing, for an index past the end.
  int InsertItem(int index, const QString& text, uint32_t colour);
  void SetItemColour(int index, uint32_t colour);
  uint32_t ItemColour(int index) const;

  // The rows shown, and the current one (-1 for none).
  int count() const;
  int currentRow() const;
  void setCurrentRow(int row);
  // The row of the current item while it is selected, else -1.
  int SelectedRow() const;

 private:
  QStandardItemModel* ownItems;
};

class ColourListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CColorStatic : public QLabel {
  Q_OBJECT

 public:
  explicit CColorStatic(QWidget* parent = nullptr);

  void SetBackgroundColour(const QColor& colour);
  void SetTextColour(const QColor& colour);
  QColor BackgroundColour() const { return backgroundColour; }
  QColor TextColour() const { return textColour; }

 private:
  void ApplyColours();

  QColor backgroundColour;
  QColor textColour;
};
