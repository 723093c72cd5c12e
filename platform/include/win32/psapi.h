#pragma once
// The process-status calls of our Win32 stand-in, on /proc.
//
// A process's modules are its program file and the shared objects mapped
// into it. A module handle is the address at which the module is mapped, as
// on Win32; the program file always comes first. Reading another process's
// modules needs the rights /proc asks for (the same user, or root).
#include <win32/process.h>

// The same type win32/user.h gives it.
typedef HANDLE HMODULE;

// The ids of the running processes, as many as fit into cb bytes, in
// ascending order; *lpcbNeeded the bytes written. FALSE when /proc cannot be
// read.
BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded);

// The process's module handles, as many as fit into cb bytes;
// *lpcbNeeded the bytes that all of them need (more than cb when they did not
// fit). FALSE with ERROR_ACCESS_DENIED when the modules cannot be read, or
// ERROR_INVALID_HANDLE when the process has ended or the handle is none.
BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded);

// The Win32 form ("C:\...", Shift_JIS) of a module's file; hModule null is
// the program file. A deleted file keeps its last name. The text is cut to
// the buffer when it does not fit (always terminated); answers the length
// copied, 0 on failure (a module that is gone, a name without a Shift_JIS
// form).
DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, LPSTR lpFilename, DWORD nSize);
