// Helpers for the audio tests that run threads: waiting for a condition with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace audio_test {

// Polls condition until it holds or ten seconds have passed; returns its last value.
inline bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace audio_test
