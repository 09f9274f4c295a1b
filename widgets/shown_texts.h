// The texts the agent and the stores report (status, error and duration lines, message boxes),
// as the window and the dialogs show them: in the user's language where a translation is
// loaded, else exactly as they were given. The agent and the stores stay in English; the front
// end looks each text up by what it is. A text not drawn from their fixed texts (an operator's
// message, a file's name) is shown as it came.
//
// Threads: the user-interface thread (it reads the application's translators).
#pragma once

#include <QString>
#include <string>

// One line or message, with the status line's '#' markers already removed.
QString ShownText(const std::string& text);
