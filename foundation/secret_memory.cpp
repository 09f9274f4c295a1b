#include "foundation/secret_memory.h"

#include <sodium.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void EnsureSodium() {
  // Idempotent and thread-safe; sodium_malloc needs it for its canary and page size.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::bad_alloc();
}

}  // namespace

void* SecretAllocate(size_t bytes) {
  EnsureSodium();
  void* memory = sodium_malloc(bytes);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void SecretFree(void* memory) {
  // sodium_free wipes the whole allocation before it unmaps it.
  sodium_free(memory);
}

void WipeBytes(void* memory, size_t bytes) {
  sodium_memzero(memory, bytes);
}

bool KeepOutOfCoreFiles() {
  const char* asked = std::getenv("CORVANE_CORE_DUMPS");
  if (asked != nullptr && std::strcmp(asked, "1") == 0) return false;
  return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}
