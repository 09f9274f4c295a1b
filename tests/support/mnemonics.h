// A control's text as the user reads it: without the '&' that marks its mnemonic ("&&" is one
// '&'), so a test compares what the window shows, underline aside.
#pragma once

#include <QString>

inline QString WithoutMnemonic(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}
