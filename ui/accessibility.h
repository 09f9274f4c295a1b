// What the window adds for screen readers: the main window reads as a window (a QDialog would
// read as a dialog), and a line whose text changes tells the reader so.
//
// Threads: the user-interface thread.
#pragma once

#include <QLabel>
#include <QString>

// Installs, once, the accessibility factory that gives the main window its window role.
void UseWindowAccessibility();

// Shows text on the line; when it changed, the accessibility tree hears a name and a value
// change of the line, so a screen reader announces the new status, error or balance.
void ShowAnnounced(QLabel& line, const QString& text);
