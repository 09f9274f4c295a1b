// Message boxes that wrap a long word (a path, a long number) instead of cutting it.
//
// A message box wraps its text at spaces only: a word wider than the box runs past its edge and
// is cut. BreakableText marks where such a word may break, with a zero-width space after each '/'
// of a long run and every kLongRun characters of a run with none; the text reads the same.
// WrapLongWordsInMessageBoxes makes every message box of the application show its text so, from
// the moment it is shown (the boxes of Qt's static functions too): a label of ours
// ("breakableText") shows the marked text, wrapped, in the place of the box's own, which keeps
// the text as it was given (the box's text() is unchanged), and the box takes the wrapped text's
// height. After changing the text of a box that is shown, call ShowTextChange.
//
// Threads: the user-interface thread.
#pragma once

#include <QString>

class QMessageBox;

// The longest run of characters without a break that a box shows as it is.
inline constexpr int kLongRun = 24;
inline constexpr QChar kBreakMark{0x200B};

QString BreakableText(const QString& text);
// Installs the application's filter once; later calls change nothing.
void WrapLongWordsInMessageBoxes();
void ShowTextChange(QMessageBox& box);
