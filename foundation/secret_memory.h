// Memory for secrets (the passwords): kept out of core files and wiped when freed.
//
// SecretAllocate hands out libsodium's guarded allocations (sodium_malloc): pages marked
// MADV_DONTDUMP and locked in memory where the limit allows, between guard pages; SecretFree
// wipes them before it gives them back. WipeBytes clears memory that held a secret, in a way
// the compiler keeps. FixedBuffer::Secret buffers live here (fixed_buffer.h).
//
// KeepOutOfCoreFiles makes the process not dumpable (prctl PR_SET_DUMPABLE 0): no core file is
// written when it crashes and no other process of the user may attach to it. A developer who
// needs core files sets CORVANE_CORE_DUMPS=1; the secrets stay out of them all the same.
//
// Threads: any thread. The allocation calls a system call or three each time: for the few
// buffers that hold a secret, never for the voice.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/fixed_buffer.h"

// Never nullptr: throws std::bad_alloc when no memory is left, as new does.
void* SecretAllocate(size_t bytes);
void SecretFree(void* memory);
void WipeBytes(void* memory, size_t bytes);

// A password held for a moment as a std::string (read from a file, on its way to the agent):
// its bytes are wiped where they lay when it goes, is moved from or is assigned anew, on the
// heap or inside the string itself. What keeps a password for long holds it in a secret
// FixedBuffer instead.
class WipedString : public std::string {
 public:
  WipedString() = default;
  WipedString(const char* text) : std::string(text) {}
  WipedString(std::string_view text) : std::string(text) {}
  WipedString(const std::string& text) : std::string(text) {}
  WipedString(std::string&& text) noexcept : std::string(std::move(text)) { Wipe(text); }
  WipedString(const WipedString& other) : std::string(other) {}
  WipedString(WipedString&& other) noexcept : std::string(std::move(other)) { Wipe(other); }
  WipedString& operator=(const WipedString& other) { return Take(other); }
  WipedString& operator=(WipedString&& other) noexcept {
    Take(other);
    Wipe(other);
    return *this;
  }
  WipedString& operator=(const std::string& text) { return Take(text); }
  WipedString& operator=(std::string&& text) noexcept {
    Take(text);
    Wipe(text);
    return *this;
  }
  WipedString& operator=(std::string_view text) { return Take(text); }
  WipedString& operator=(const char* text) { return Take(text); }
  ~WipedString() { Wipe(*this); }

  // Wipes every byte text's storage holds and empties it.
  static void Wipe(std::string& text) {
    WipeBytes(text.data(), text.capacity());
    text.clear();
  }

 private:
  WipedString& Take(std::string_view text) {
    if (text.data() == data()) return *this;
    Wipe(*this);
    std::string copy(text);
    swap(copy);
    Wipe(copy);
    return *this;
  }
};

// A secret kept as long as the program runs (the SMS service's password): its bytes live in a
// secret FixedBuffer. Handing it on as a WipedString keeps the copy from lingering.
class SecretText {
 public:
  SecretText() : bytes_(FixedBuffer::Secret()) {}
  SecretText(std::string_view text) : bytes_(FixedBuffer::Secret(text)) {}
  SecretText(const char* text) : SecretText(std::string_view(text)) {}
  SecretText(const std::string& text) : SecretText(std::string_view(text)) {}

  std::string_view View() const { return bytes_.View(); }
  WipedString Text() const { return WipedString(View()); }
  bool empty() const { return bytes_.IsEmpty(); }
  bool operator==(std::string_view other) const { return View() == other; }
  bool operator==(const SecretText& other) const { return View() == other.View(); }
  bool operator==(const char* other) const { return View() == other; }
  friend std::ostream& operator<<(std::ostream& out, const SecretText& text) {
    return out << text.View();
  }

 private:
  FixedBuffer bytes_;
};

// Called first thing in main by both front ends; false when the process stays dumpable (asked
// for, or the call failed).
bool KeepOutOfCoreFiles();
