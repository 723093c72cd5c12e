#pragma once
// Processes of our Win32 stand-in: starting a program, opening a running
// process by its id, its exit code, and waiting until a started program is
// ready for input.
//
// - A process handle holds a pidfd, so it keeps naming the same process even
//   when the system hands its id to another one; WaitForSingleObject on it
//   waits for the process's end.
// - CreateProcessA starts the program with posix_spawn. The program path and
//   the working directory are made absolute against the caller's working
//   directory before the child changes folder, so a relative program path
//   names the caller's file, not one below the new folder. Executables carry
//   no ".exe" here: the caller names the file as it is.
// - A child that ends after its handles were closed is reaped by the layer;
//   no zombie is left behind.
// - Processes of other users can be opened only by root (PROCESS_ALL_ACCESS
//   is what the callers ask for; Win32 refuses it to non-administrators).
#include <string>
#include <string_view>
#include <vector>
#include <win32/file.h>
#include <win32/handle.h>
#include <win32/sync.h>
#include <win32/thread.h>

typedef struct _STARTUPINFOA {
    DWORD cb;  // callers pass the 32-bit size (68); not checked
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

#define STARTF_USESHOWWINDOW 0x00000001

// Creation flags: the priority classes are taken (idle runs the child at the
// lowest priority), a child never has a console window to hide; others
// (CREATE_SUSPENDED among them) fail with ERROR_NOT_SUPPORTED.
#define CREATE_NO_WINDOW 0x08000000
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040

// Access rights, in their classic values.
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define PROCESS_TERMINATE 0x0001
#define PROCESS_VM_READ 0x0010
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFF)

// Starts lpApplicationName (or, when it is null, the first token of the
// command line). The child's arguments are the tokens of lpCommandLine split
// by the Win32 rules (blanks, double quotes, backslashes before quotes); an
// empty command line gives it its program path as its only argument.
// lpEnvironment null: the caller's environment; otherwise an ANSI block of
// "NAME=value" texts, each ended by a zero, the block by a second zero.
// lpCurrentDirectory null: the caller's working directory. With
// bInheritHandles FALSE the child gets only the standard streams. The show
// command of the start-up record is not used (the child shows its windows
// itself); the security attributes are ignored.
// FALSE with ERROR_FILE_NOT_FOUND (no program file), ERROR_ACCESS_DENIED (not
// executable), ERROR_DIRECTORY (no such working directory),
// ERROR_PATH_NOT_FOUND (a path without a Linux form), ERROR_NOT_SUPPORTED.
// On success both handles are filled: hThread names the child's main thread,
// which ends with the process; dwThreadId equals dwProcessId.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);

// A handle to a running process. NULL with ERROR_INVALID_PARAMETER when no
// process has the id (0 included), ERROR_ACCESS_DENIED for another user's
// process when the caller is not root. The handle is not inheritable
// whatever bInheritHandle says (handles are not passed to children).
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);

// STILL_ACTIVE while the process runs; the exit code of a child started by
// CreateProcessA once it has ended (128 + the signal's number when a signal
// ended it). The exit code of another program's process is not known here:
// once such a process has ended the call fails (ERROR_NOT_SUPPORTED).
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);

// The id of the process behind a handle; 0 with ERROR_INVALID_HANDLE.
DWORD GetProcessId(HANDLE hProcess);
DWORD GetCurrentProcessId();

// Waits until the started program is ready for input: here, until it has
// made its first top-level window. 0 then; WAIT_TIMEOUT when the time-out
// passed first; WAIT_FAILED when the process ended first, for a handle that
// is no process, and at once when the caller is on no desktop that other
// processes share (ORVA_DESKTOP, see win32/user.h): then nothing can see the
// child's windows. The window manager implements it.
DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds);

namespace win32 {

// The tokens of a Win32 command line: blanks separate; a double quote
// starts and ends a quoted part; 2n backslashes before a quote give n
// backslashes, 2n + 1 give n and a literal quote; other backslashes stay.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

}  // namespace win32
