// The dialer's look: the edition's theme colour, the text colours that read on it, and the fonts,
// in one application style sheet that the main window, every dialog and every message box use.
//
// The text colours are chosen for contrast (WCAG 2.1 AA: 4.5:1, 3:1 for the large bold lines)
// against what each text stands on:
//   kInk          dark green, every text on the theme (labels, the user name, the balance,
//                 the error and volume lines, dialog texts, message boxes)
//   kAlert        red on kLineBackground: the status and footer lines (large bold)
//   kDurationInk  dark red on the theme: the duration line, a low balance
//   edit boxes, lists and buttons keep the platform's own colours; the main window's contact
//   list is white on black.
// Fonts: "Arial" bold 15 pt (20 px at 96 DPI) for the main window's lines, number box, contact
// list and keys.
//
// The rules for one window's own controls select them by a dynamic property, kPartProperty
// (the main window's lines, number box, contact list and mute button), never by an object name,
// which a dialog opened over the window may give its own controls too.
// Controls whose look follows their state carry it in a dynamic property the sheet selects on:
// "look" on the pictured buttons (key, tool, call, hangup, save, erase) and "low" on the
// balance line; after changing one, call Restyle.
//
// Threads: the user-interface thread.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace look {

inline constexpr QRgb kTheme = 0x9ED379;  // the edition's ThemeColour, RGB 158, 211, 121
inline constexpr QRgb kInk = 0x1B3A10;
inline constexpr QRgb kAlert = 0xFF0000;
inline constexpr QRgb kLineBackground = 0xF0F0F0;
inline constexpr QRgb kDurationInk = 0x8B0000;
inline constexpr QRgb kListText = 0xFFFFFF;
inline constexpr QRgb kListBackground = 0x000000;

// The property that names a main-window control for the sheet: "user", "balance", "duration",
// "status", "footer", "link", "number", "contacts" or "mute".
inline constexpr char kPartProperty[] = "windowPart";

}  // namespace look

// The style sheet, made from the colours above.
QString CorvaneStyleSheet();
// Gives the application the dialer's style sheet, and message boxes that wrap long words
// (widgets/message_boxes.h), once; later calls change nothing.
void UseCorvaneLook();
// Applies the sheet again to a widget whose dynamic look property changed.
void Restyle(QWidget& widget);
