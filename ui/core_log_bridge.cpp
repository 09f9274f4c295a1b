/*
 * Routes the core's log lines into Qt logging through one sink function. ToQt picks the Qt
 * category and severity for each line; it takes effect once InstallCoreLogBridge has registered
 * it.
 */
#include "ui/core_log_bridge.h"

#include <QLoggingCategory>
#include <QString>

#include "foundation/core_log.h"

Q_LOGGING_CATEGORY(coreAgentLog, "corvane.agent")
Q_LOGGING_CATEGORY(coreNetLog, "corvane.net")
Q_LOGGING_CATEGORY(coreAudioLog, "corvane.audio")
Q_LOGGING_CATEGORY(coreSessionLog, "corvane.session")
Q_LOGGING_CATEGORY(coreStoreLog, "corvane.store")

namespace {

const QLoggingCategory& QtCategory(LogCategory category) {
  switch (category) {
    case LogCategory::kAgent:
      return coreAgentLog();
    case LogCategory::kNet:
      return coreNetLog();
    case LogCategory::kAudio:
      return coreAudioLog();
    case LogCategory::kSession:
      return coreSessionLog();
    // Leaves the switch for the final return, which also serves a value outside the enum.
    case LogCategory::kStore:
      break;
  }
  return coreStoreLog();
}

void ToQt(LogCategory category, LogLevel level, std::string_view text) {
  const QLoggingCategory& to = QtCategory(category);
  // A string_view need not end in a null character, so the length is passed along.
  const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  switch (level) {
    case LogLevel::kDebug:
      qCDebug(to).noquote() << line;
      break;
    case LogLevel::kInfo:
      qCInfo(to).noquote() << line;
      break;
    case LogLevel::kWarning:
      qCWarning(to).noquote() << line;
      break;
    case LogLevel::kError:
    // A line that arrives marked kOff is written as critical, not dropped.
    case LogLevel::kOff:
      qCCritical(to).noquote() << line;
      break;
  }
}

}  // namespace

void InstallCoreLogBridge() {
  SetLogSink(&ToQt);
}
