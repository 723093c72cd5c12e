// Opening a running process, its exit code and its id.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ProcessObject.h"

// Access rights and inheritance are not looked at: a caller may open its own user's processes, and
// root may open any. The state is marked as not a child, so its exit code cannot be collected
// here.
HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
    pid_t pid = static_cast<pid_t>(dwProcessId);
    // Ids above 0x7FFFFFFF turn negative as a pid_t: 0xFFFFFFFF becomes -1.
    if (dwProcessId == 0 || pid <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int pidfd = win32::process::openPidfd(pid);
    if (pidfd < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Whose process it is, asked after the pidfd pins it down.
    struct stat info;
    std::string entry = "/proc/" + std::to_string(pid);
    if (::stat(entry.c_str(), &info) != 0) {
        ::close(pidfd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (::geteuid() != 0 && info.st_uid != ::geteuid()) {
        ::close(pidfd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto state = std::make_shared<win32::process::ProcessState>(pid, pidfd, false);
    return win32::registerHandle(std::make_shared<win32::process::ProcessObject>(state));
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto state = win32::process::stateOf(hProcess);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD code = 0;
    // Fails for an ended process that was opened rather than started here; one still running
    // answers STILL_ACTIVE.
    if (!state->exitCode(code)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (lpExitCode) *lpExitCode = code;
    return TRUE;
}

// 0 can serve as the failure answer because OpenProcess never opens id 0.
DWORD GetProcessId(HANDLE hProcess) {
    auto state = win32::process::stateOf(hProcess);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(state->pid());
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
