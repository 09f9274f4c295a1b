/*
 * Stamps lines with the time since construction and writes them under one lock, which also covers
 * the switch to a file, so no line meets a closed stream.
 */
#include "lab/lab_log.h"

LabLog::LabLog(const MonotonicClock& clock)
    : clock_(clock), startMs_(clock.NowMs()), out_(stderr) {}

LabLog::~LabLog() {
  if (ownsFile_) std::fclose(out_);
}

bool LabLog::OpenFile(const std::string& path) {
  // Opened before the old stream is touched, so a failure leaves logging as it was.
  FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return false;
  std::lock_guard guard(lock_);
  if (ownsFile_) std::fclose(out_);
  out_ = file;
  ownsFile_ = true;
  return true;
}

void LabLog::Line(const std::string& text) {
  const int64_t ms = clock_.NowMs() - startMs_;
  std::lock_guard guard(lock_);
  std::fprintf(out_, "%lld.%03lld %s\n", static_cast<long long>(ms / 1000),
               static_cast<long long>(ms % 1000), text.c_str());
  std::fflush(out_);
}
