// Windows text mode: the byte translation the Windows C runtime applies to files opened in
// text mode, done by hand so that files move between the Windows and Linux builds unchanged.
//
// Writing stores each 0x0A as the pair 0x0D 0x0A. Reading turns each pair 0x0D 0x0A back
// into 0x0A and stops at the first 0x1A, which marks the end of the file. A 0x1A written
// into a file would therefore hide everything after it, so the writer refuses data that
// holds one.
//
// Threads: pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr char kWindowsEndOfFile = '\x1A';

// The bytes as a Windows text-mode write stores them; nullopt when they hold a 0x1A.
std::optional<std::string> ToWindowsText(std::string_view data);

// The bytes a Windows text-mode read delivers from the file's raw contents.
std::string FromWindowsText(std::string_view stored);
