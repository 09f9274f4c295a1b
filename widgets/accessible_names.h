// Names for screen readers: each control a label leads to (its buddy) is named after that label,
// and a drop-down list so named is read by its name, then its value (Qt's own reading of a
// drop-down names it by the value it shows). A control named already keeps its name.
//
// Threads: the user-interface thread.
#pragma once

#include <QWidget>

// Names the buddies of the window's labels and makes sure their drop-down lists read so.
void NameControlsByTheirLabels(QWidget& window);
