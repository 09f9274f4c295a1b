#include "dialogs/dialog_colours.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "store/edition.h"

namespace {

// The colour roles the theme changes; a widget that keeps the usual colours sets each of them
// itself, since a role it leaves unset is taken from its parent.
constexpr QPalette::ColorRole kThemedRoles[] = {QPalette::Window, QPalette::Base,
                                                QPalette::Button, QPalette::WindowText,
                                                QPalette::Text,   QPalette::ButtonText};
constexpr QPalette::ColorGroup kThemedGroups[] = {QPalette::Active, QPalette::Inactive};

}  // namespace

void ApplyThemeColours(QWidget& dialog, std::initializer_list<QWidget*> keepUsual) {
  const QColor theme(ThemeColour.red, ThemeColour.green, ThemeColour.blue);
  QPalette palette = dialog.palette();
  for (const QPalette::ColorGroup group : kThemedGroups) {
    for (const QPalette::ColorRole role : kThemedRoles) {
      const bool text =
          role == QPalette::WindowText || role == QPalette::Text || role == QPalette::ButtonText;
      palette.setColor(group, role, text ? QColor(Qt::white) : theme);
    }
  }
  dialog.setAutoFillBackground(true);
  dialog.setPalette(palette);

  for (QWidget* widget : keepUsual) {
    const QPalette usual = QApplication::palette(widget);
    QPalette own = usual;
    for (const QPalette::ColorGroup group : kThemedGroups) {
      for (const QPalette::ColorRole role : kThemedRoles) {
        own.setColor(group, role,
                     role == QPalette::Text ? QColor(Qt::black) : usual.color(group, role));
      }
    }
    widget->setPalette(own);
  }
}
