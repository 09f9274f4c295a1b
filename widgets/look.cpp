/*
 * One template with numbered places becomes the application's style sheet once the look constants
 * are filled in. UseCorvaneLook builds it on the first call and sets it on qApp; Restyle has a
 * single widget matched against it again.
 */
#include "widgets/look.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include "store/edition.h"
#include "widgets/message_boxes.h"

namespace {

QString Css(QRgb colour) {
  // name() writes the colour as "#rrggbb", so 0x1B3A10 becomes "#1b3a10".
  return QColor(colour).name();
}

// Ties kTheme to the edition's colour: (158 << 16) | (211 << 8) | 121 is 0x9ED379. Changing only
// one of them stops the build.
static_assert(look::kTheme ==
              ((ThemeColour.red << 16) | (ThemeColour.green << 8) | ThemeColour.blue));

}  // namespace

QString CorvaneStyleSheet() {
  // Among rules of equal weight the later one wins, so the pressed rules for call and hangup must
  // follow the general pressed rule. Pressed padding adds up to the same 4 pixels each way as the
  // normal 2 + 2, so the label shifts by one pixel and the button keeps its size.
  const QString sheet = QStringLiteral(R"(
QDialog, QMessageBox { background-color: %1; }
QDialog QLabel, QDialog QCheckBox, QDialog QRadioButton, QDialog QGroupBox { color: %2; }
QMessageBox QLabel#qt_msgbox_label { min-width: 16em; }
QMenuBar { background-color: %1; color: %2; }
QMenuBar::item { background: transparent; padding: 3px 6px; }
QMenuBar::item:selected { background-color: %2; color: %1; }
QToolButton[windowPart="mute"] {
  background: transparent; border: 1px solid transparent; padding: 2px 6px; color: %2;
}
QToolButton[windowPart="mute"]:hover, QToolButton[windowPart="mute"]:focus { border-color: %2; border-radius: 3px; }
QToolButton[windowPart="mute"]:checked { background-color: %5; color: white; border-radius: 3px; }
QToolButton[windowPart="mute"]:disabled { color: #58704c; }
QMenuBar::item:disabled { color: #58704c; }

*[windowPart="user"], *[windowPart="status"], *[windowPart="footer"], *[windowPart="number"],
*[windowPart="contacts"], *[windowPart="link"], QPushButton[look] { font: bold 15pt "Arial"; }
QLabel[windowPart="status"], QLabel[windowPart="footer"] { color: %3; background-color: %4; }
QLabel[windowPart="duration"], QLabel[windowPart="balance"][low="true"] { color: %5; }
QLabel[windowPart="link"] { color: black; }
QAbstractItemView[windowPart="contacts"] { color: %6; background-color: %7; }

QPushButton[look] {
  border: 1px solid #5d7a4f; border-radius: 8px; padding: 2px; color: %2;
  background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7faf5, stop:1 #cfdec5);
}
QPushButton[look="save"] {
  background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff6d8, stop:1 #f0d98a);
}
QPushButton[look="erase"] {
  background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbe3e0, stop:1 #eab3ac);
}
QPushButton[look="call"] { background-color: #2e9b3a; border-color: #1b3a10; }
QPushButton[look="hangup"] { background-color: #c8322a; border-color: #5a120d; }
QPushButton[look]:hover { border-color: %2; }
QPushButton[look]:focus { border: 2px solid %2; }
QPushButton[look]:pressed { padding: 3px 1px 1px 3px; background-color: #b7cbaa; }
QPushButton[look="call"]:pressed { background-color: #237a2d; }
QPushButton[look="hangup"]:pressed { background-color: #9e2620; }
)");
  using namespace look;
  // The order here is the numbering in the sheet, from kTheme as %1 to kListBackground as %7.
  return sheet.arg(Css(kTheme), Css(kInk), Css(kAlert), Css(kLineBackground), Css(kDurationInk),
                   Css(kListText), Css(kListBackground));
}

void UseCorvaneLook() {
  static const QString sheet = CorvaneStyleSheet();
  // Setting an application sheet restyles all its widgets, so an equal one is not set again.
  if (qApp->styleSheet() != sheet) qApp->setStyleSheet(sheet);
  WrapLongWordsInMessageBoxes();
}

void Restyle(QWidget& widget) {
  // Qt matches property selectors when it polishes a widget and does not follow later property
  // changes, so the old styling is taken off and worked out anew.
  widget.style()->unpolish(&widget);
  widget.style()->polish(&widget);
  widget.update();
}
