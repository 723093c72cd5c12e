#pragma once
// Threads of our Win32 stand-in: pthreads behind thread handles, kept
// between runs (a thread handle stands for one run of an operating-system
// thread, which serves a later CreateThread once the handle is closed).
//
// - CreateThread with CREATE_SUSPENDED holds the run at a start gate until
//   ResumeThread brings the suspend count to 0. Only a thread's creation can
//   suspend it (there is no SuspendThread).
// - A thread handle is signalled when the start routine has returned;
//   GetExitCodeThread answers STILL_ACTIVE (259) until then, the routine's
//   result afterwards. A routine that itself returns 259 cannot be told from
//   a running thread through the exit code: wait on the handle
//   (WaitForSingleObject with time-out 0) to know.
// - Every run starts as a new thread: last error and errno 0, the name
//   encoding of the thread that called CreateThread. No two open
//   thread handles share an identifier; an identifier comes back only after
//   the handle of its last run has been closed.
// - Threads are never killed (no TerminateThread). CloseHandle on a thread
//   that still runs detaches it: the thread runs on to its end and frees its
//   own resources; nothing leaks and nothing waits. A thread closed before it
//   was ever resumed could never run again: it ends without running its
//   routine.
#include <cstddef>
#include <win32/handle.h>
#include <win32/sync.h>
#include <win32/types.h>

typedef std::size_t SIZE_T;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

// Starts a thread running lpStartAddress(lpParameter). dwStackSize 0 is the
// program's default, win32::kDefaultThreadStack (a smaller non-zero size is
// raised to the system minimum).
// dwCreationFlags: 0 or CREATE_SUSPENDED; the security attributes are
// ignored. Answers the handle and stores the thread's identifier; NULL on
// failure (ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);

// Decrements the suspend count and lets the thread run when it reaches 0.
// Answers the previous count (0 for a thread that already runs), or
// 0xFFFFFFFF with ERROR_INVALID_HANDLE.
DWORD ResumeThread(HANDLE hThread);

// STILL_ACTIVE while the thread runs (suspended included), then its exit code.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);

// The calling thread's identifier: the kernel's thread id, never 0, unique
// among running threads.
DWORD GetCurrentThreadId();

// The identifier of the thread behind a handle; 0 with ERROR_INVALID_HANDLE.
DWORD GetThreadId(HANDLE hThread);

namespace win32 {

// The stack a thread created with dwStackSize 0 reserves, as an executable's
// default reserve: 1 MiB, not the 8 MiB that pthreads would take from the
// stack limit. A server holds a thread per session, ten thousand of them on
// one node: 10 GiB of address space reserved rather than 80, which a host
// that commits memory strictly can grant. Only the pages a thread touches
// cost memory. The deepest session path measured (a TLS handshake, SSH's key
// exchange, a WebDAV body through Xerces) touches under 32 KiB, so the
// reserve leaves a margin of thirty times, and room for the sanitizers'
// larger frames.
constexpr SIZE_T kDefaultThreadStack = 1024 * 1024;

// For the layer's own areas: the calling thread now holds state that must
// end with the thread (a message queue, a mouse capture), so the
// operating-system thread ends with this run and serves no other; its
// thread-local objects are destroyed before its handle is signalled.
void keepThreadToItself();

}  // namespace win32
