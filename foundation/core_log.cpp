/*
 * Filters and writes log lines. Each category has an atomic least level, which LogEnabled compares
 * before anything is formatted; LogWrite itself checks no level. The finished message goes to the
 * sink if one is set, otherwise to standard error as a line with a prefix. ConfigureLog changes
 * the levels from a text, part by part.
 */
#include "foundation/core_log.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Indexed by the value of LogCategory, so the order must follow the enum; ConfigureLog matches the
// same names.
constexpr const char* kCategoryNames[kLogCategories] = {"agent", "net", "audio", "session",
                                                        "store"};
// Indexed by LogLevel in the same way, with "off" last.
constexpr const char* kLevelNames[] = {"debug", "info", "warning", "error", "off"};

// Each category's least level that is written; warnings and errors by default.
std::array<std::atomic<uint8_t>, kLogCategories> levels = {
    static_cast<uint8_t>(LogLevel::kWarning), static_cast<uint8_t>(LogLevel::kWarning),
    static_cast<uint8_t>(LogLevel::kWarning), static_cast<uint8_t>(LogLevel::kWarning),
    static_cast<uint8_t>(LogLevel::kWarning)};

std::atomic<LogSink> sink{nullptr};
std::atomic<const char*> program{"corvane"};

bool LevelNamed(std::string_view name, LogLevel& level) {
  for (int i = 0; i <= static_cast<int>(LogLevel::kOff); ++i) {
    if (name == kLevelNames[i]) {
      level = static_cast<LogLevel>(i);
      return true;
    }
  }
  return false;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

const char* LogCategoryName(LogCategory category) {
  return kCategoryNames[static_cast<int>(category)];
}

const char* LogLevelName(LogLevel level) {
  return kLevelNames[static_cast<int>(level)];
}

// kOff is the highest value, so a category set to it rejects even kError: 3 >= 4 is false. Relaxed
// order is enough because the level guards no other data.
bool LogEnabled(LogCategory category, LogLevel level) {
  return static_cast<uint8_t>(level) >=
         levels[static_cast<int>(category)].load(std::memory_order_relaxed);
}

void LogWrite(LogCategory category, LogLevel level, const char* format, ...) {
  char text[1000];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  // vsnprintf returns the full length even when it cut the text: of 1500 bytes it stores 999 and a
  // zero, so the view is held to 999.
  const std::string_view message(text,
                                 std::min<size_t>(static_cast<size_t>(length), sizeof text - 1));
  // Loaded once, so the pointer tested is the pointer called. The view points into this stack
  // frame; a sink that keeps the text must copy it.
  if (const LogSink to = sink.load(); to != nullptr) {
    to(category, level, message);
    return;
  }
  // One write per line, so that lines of several threads do not mix.
  char line[1100];
  const int whole = std::snprintf(line, sizeof line, "%s: %s [%s] %.*s\n", program.load(),
                                  LogCategoryName(category), LogLevelName(level),
                                  static_cast<int>(message.size()), message.data());
  if (whole > 0) {
    const ssize_t written = write(STDERR_FILENO, line, std::min<size_t>(whole, sizeof line - 1));
    (void)written;
  }
}

std::string ConfigureLog(std::string_view text) {
  std::string problems;
  const auto problem = [&problems](std::string_view part) {
    problems += problems.empty() ? "CORVANE_LOG: not understood: " : ", ";
    problems += part;
  };
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view part = Trimmed(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (part.empty()) continue;
    const size_t equals = part.find('=');
    // A bare level such as "info" counts as "all=info". Parts apply in order, so "debug,net=off"
    // sets every category to debug and then silences net.
    const std::string_view name = equals == std::string_view::npos
                                      ? std::string_view("all")
                                      : Trimmed(part.substr(0, equals));
    LogLevel level;
    // The level is checked before the name, so a part with both wrong is reported once and changes
    // nothing.
    if (!LevelNamed(equals == std::string_view::npos ? part : Trimmed(part.substr(equals + 1)),
                    level)) {
      problem(part);
      continue;
    }
    bool known = false;
    // There is no early exit, since "all" must reach each category.
    for (int i = 0; i < kLogCategories; ++i) {
      if (name == "all" || name == "*" || name == kCategoryNames[i]) {
        levels[i].store(static_cast<uint8_t>(level));
        known = true;
      }
    }
    if (!known) problem(part);
  }
  return problems;
}

std::string ConfigureLogFromEnvironment() {
  const char* text = std::getenv("CORVANE_LOG");
  return text != nullptr ? ConfigureLog(text) : std::string();
}

void SetLogSink(LogSink newSink) {
  sink.store(newSink);
}

void SetLogProgram(const char* name) {
  // Only the pointer is kept, so the name must stay valid as long as anything logs.
  program.store(name);
}
