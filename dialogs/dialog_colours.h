// The colours of the contacts dialog: white text over the edition's theme colour, with the
// edit boxes left in their usual black on white.
//
// Applied through palettes, so every child control inherits the dialog's colours unless it is
// one of the boxes that keep their own.
//
// Threads: the user-interface thread.
#pragma once

#include <initializer_list>

class QWidget;

// Paints dialog's background in the edition's ThemeColour and draws the text of every control
// white on that colour, except the widgets in keepUsual, which keep the application's colours
// with black text.
void ApplyThemeColours(QWidget& dialog, std::initializer_list<QWidget*> keepUsual);
