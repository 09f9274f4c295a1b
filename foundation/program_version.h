// The --version option, answered the same way by every program of the product: a first
// argument "--version" prints "PROGRAM VERSION" (kCorvaneVersion) on standard output, and the
// program exits with status 0 before it starts anything else.
//
//   if (VersionRequested(argc, argv)) return PrintVersion("corvane-cli");
//
// Threads: the main thread, before other threads start (PrintVersion writes standard output).
#pragma once

#include "foundation/corvane_version.h"

bool VersionRequested(int argc, char** argv);
// Returns the exit status, 0, or 1 when standard output cannot be written.
int PrintVersion(const char* program);
