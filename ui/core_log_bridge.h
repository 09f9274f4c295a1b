// The core's log (foundation/core_log.h) in the window's Qt logging: each category of the core
// becomes the Qt category corvane.agent, corvane.net, corvane.audio, corvane.session or
// corvane.store, at the same level, so the window's log holds the core's lines beside its own
// and QT_LOGGING_RULES can hide them. CORVANE_LOG still chooses what the core writes.
//
// Threads: any; InstallCoreLogBridge at start, before the core's threads run.
#pragma once

void InstallCoreLogBridge();
