// Dialog units: sizes of a layout given in units of its font, a quarter of the average
// character width across and an eighth of the character height down, so a layout keeps its
// proportions and grows with the screen's font and DPI.
//
// Threads: any (pure).
#pragma once

#include <QFontMetrics>
#include <QSize>

inline QSize DialogUnitsToPixels(const QFontMetrics& metrics, int across, int down) {
  return {across * metrics.averageCharWidth() / 4, down * metrics.height() / 8};
}
