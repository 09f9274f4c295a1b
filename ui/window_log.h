// The desktop window's logging category, "corvane.window": what the window did and every
// message box's text, for QT_LOGGING_RULES and the journal. Any thread.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(windowLog)
