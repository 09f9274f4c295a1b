// The dialogs' logging category, "corvane.dialogs": the text of every message box they show.
// Any thread.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(dialogLog)
