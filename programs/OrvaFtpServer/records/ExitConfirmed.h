#pragma once
// The program's exit flag: false at start, set once (never reset) when the
// program is about to end. Long readers (the log-file reader, the log page's
// reader thread) look at it between steps and stop early. Atomic, since it is
// read on other threads without a lock.
#include <atomic>

extern std::atomic<bool> isExitConfirmed;
