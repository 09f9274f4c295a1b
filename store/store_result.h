// StoreResult: how a write to one of the dialer's stored files ended.
//
// Every operation that changes a file returns one, so the caller always knows whether the
// data reached the disk; the message is a sentence a front end may show as it stands.
//
// Threads: a plain value.
#pragma once

#include <string>
#include <utility>

#include "foundation/core_log.h"

struct StoreResult {
  bool ok = true;
  std::string message;  // why the write did not happen; empty on success

  static StoreResult Success() { return {}; }
  // Every failure is also a warning of the store's log.
  static StoreResult Failure(std::string why) {
    CORVANE_LOG(kStore, kWarning, "%s", why.c_str());
    return {false, std::move(why)};
  }
  explicit operator bool() const { return ok; }
};
