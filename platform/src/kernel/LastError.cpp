/*
 * Keeps one last-error code for each thread, starting at ERROR_SUCCESS.
 */
#include <win32/types.h>

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }
