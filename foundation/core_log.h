// The core's log: a category per subsystem, four levels, off by default but for warnings and
// errors, chosen by CORVANE_LOG ("agent=debug,net=info"; a bare level sets every category;
// "all=LEVEL" too; "off" silences a category).
//
//   CORVANE_LOG(kAgent, kInfo, "relay race: relay %d won on %s after %lld ms", ...)
//        ─▶ nothing when the category's level is above kInfo (one atomic load, no formatting)
//        ─▶ else one line "PROGRAM: agent [info] relay race: ..." to the sink: standard
//           error, or the one a front end sets (the window's bridge into Qt's categories)
//
// Nothing logged here may carry a secret: no password, no SMS password, no key of the portal
// or of the relays. A line is cut at 1000 bytes.
//
// Threads: any, but not a real-time audio callback (formatting and the sink's write may
// wait). Configure, SetLogSink and SetLogProgram at start, before other threads log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class LogCategory : uint8_t { kAgent, kNet, kAudio, kSession, kStore };
inline constexpr int kLogCategories = 5;

enum class LogLevel : uint8_t { kDebug, kInfo, kWarning, kError, kOff };

const char* LogCategoryName(LogCategory category);
const char* LogLevelName(LogLevel level);

bool LogEnabled(LogCategory category, LogLevel level);
void LogWrite(LogCategory category, LogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Sets the levels from a CORVANE_LOG text ("agent=debug,net=info"); returns what was not
// understood, as the user reads it, else empty. Categories it does not name keep kWarning.
std::string ConfigureLog(std::string_view text);
// ConfigureLog with CORVANE_LOG, when it is set.
std::string ConfigureLogFromEnvironment();

// Where lines go: text is the message without program, category or level. Null: standard error.
using LogSink = void (*)(LogCategory category, LogLevel level, std::string_view text);
void SetLogSink(LogSink sink);
// The name standard error's lines start with.
void SetLogProgram(const char* name);

#define CORVANE_LOG(category, level, ...)                            \
  do {                                                               \
    if (LogEnabled(LogCategory::category, LogLevel::level)) {        \
      LogWrite(LogCategory::category, LogLevel::level, __VA_ARGS__); \
    }                                                                \
  } while (false)
