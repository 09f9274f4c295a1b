// WCAG 2.1 relative luminance and contrast ratio of two colours, for the tests that judge a
// text's contrast from what was painted (on Qt's offscreen platform or a real display).
//
// Threads: any (pure).
#pragma once

#include <QColor>
#include <algorithm>
#include <cmath>

inline double Luminance(const QColor& colour) {
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

inline double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
