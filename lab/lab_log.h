// LabLog: the lab's readable log, one timestamped line per event or message.
//
// Writes to standard error or to a file it opens and owns. Callers mask secrets before they
// hand text in (LoggableMessageText, MaskQueryValue); the log writes what it is given.
//
// Threads: Line may be called from any thread; lines never interleave.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/clock.h"

class LabLog {
 public:
  // Logs to standard error.
  explicit LabLog(const MonotonicClock& clock);
  ~LabLog();
  LabLog(const LabLog&) = delete;
  LabLog& operator=(const LabLog&) = delete;

  // Switches to the file at path (appending); false when it cannot be opened.
  bool OpenFile(const std::string& path);
  void Line(const std::string& text);

 private:
  const MonotonicClock& clock_;
  const int64_t startMs_;
  std::mutex lock_;
  FILE* out_;
  bool ownsFile_ = false;
};
