#pragma once
// Waiting, critical sections, named mutexes and Sleep of our Win32 stand-in.
//
// WaitForSingleObject works on any handle whose object derives from
// win32::WaitableObject (threads; other kinds may join). Critical sections are
// recursive pthread mutexes, as Win32's are re-entrant for their owner.
//
// Named mutexes serve one purpose in this system: telling a second instance
// of a program that the first one runs. A name is a file in the user's
// runtime directory ($XDG_RUNTIME_DIR, else a private /tmp/orva-<uid>), and
// the mutex exists while any process holds a handle to it (a shared flock on
// that file); the kernel drops the lock when a process dies, so a crash never
// leaves a stale mutex behind. Waiting on a mutex handle to take ownership is
// not provided: nothing in the system does it.
#include <pthread.h>
#include <memory>
#include <win32/handle.h>
#include <win32/types.h>

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_ABANDONED 0x80u
#define WAIT_FAILED 0xFFFFFFFFu
#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288
#endif

namespace win32 {

// A kernel object that WaitForSingleObject can wait on.
class WaitableObject : public HandleObject {
public:
    using HandleObject::HandleObject;
    // WAIT_OBJECT_0 once signalled, WAIT_TIMEOUT when the time-out passed
    // first; INFINITE waits without limit. Time-outs run on a monotonic clock.
    virtual DWORD wait(DWORD milliseconds) = 0;
};

}  // namespace win32

// Waits for a thread (or other waitable handle) to become signalled.
// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE for a
// handle that is not open or cannot be waited on.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// Suspends the calling thread; Sleep(0) only yields. A pause ends as close
// to its time as the system allows (no timer slack added to it).
void Sleep(DWORD dwMilliseconds);

// A re-entrant lock kept by value inside its owner, as on Win32.
typedef struct _CRITICAL_SECTION {
    pthread_mutex_t mutex;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Creates or opens the named mutex. A new mutex created with bInitialOwner
// TRUE is owned by the calling thread; when the name already exists the handle
// opens the existing one, ownership is not granted, and GetLastError answers
// ERROR_ALREADY_EXISTS (else ERROR_SUCCESS). A null or empty name makes a
// private mutex. NULL on failure (ERROR_INVALID_NAME, ERROR_ACCESS_DENIED...).
// The security attributes are ignored. CloseHandle closes it.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);

// Opens a named mutex that exists (some handle to it is open, in any
// process) and never creates one: NULL with ERROR_FILE_NOT_FOUND when none
// exists. The access mask is ignored; ownership is never granted.
HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);

// Gives up ownership. FALSE with ERROR_NOT_OWNER when the calling thread does
// not own it (the second instance's release), ERROR_INVALID_HANDLE for a
// handle that is not an open mutex.
BOOL ReleaseMutex(HANDLE hMutex);
