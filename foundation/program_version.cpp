/*
 * Matches the first argument exactly, and flushes after printing so that a failed buffered write
 * yields status 1.
 */
#include "foundation/program_version.h"

#include <cstdio>
#include <cstring>

bool VersionRequested(int argc, char** argv) {
  return argc >= 2 && std::strcmp(argv[1], "--version") == 0;
}

int PrintVersion(const char* program) {
  const bool written = std::printf("%s %s\n", program, kCorvaneVersion) > 0;
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}
