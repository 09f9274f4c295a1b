#include "dialogs/dialog_log.h"

Q_LOGGING_CATEGORY(dialogLog, "corvane.dialogs")
