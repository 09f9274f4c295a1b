#include "audio/wake_signal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace {

uint32_t* Word(std::atomic<uint32_t>& counter) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return reinterpret_cast<uint32_t*>(&counter);
}

}  // namespace

void WakeSignal::Notify() {
  count_.fetch_add(1, std::memory_order_acq_rel);
  if (sleeping_.load(std::memory_order_seq_cst)) {
    syscall(SYS_futex, Word(count_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
}

void WakeSignal::WaitChanged(uint32_t seen, int timeoutMs) {
  sleeping_.store(true, std::memory_order_seq_cst);
  if (count_.load(std::memory_order_seq_cst) == seen) {
    timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
    // The kernel sleeps only while the word still holds seen, so a Notify after the look
    // above either changed it first or wakes the sleep.
    syscall(SYS_futex, Word(count_), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
  }
  sleeping_.store(false, std::memory_order_seq_cst);
}
