// WaitForInputIdle: a started program counts as ready for input once it has
// made its first top-level window. A process with a top-level window listens
// for the other processes of its desktop on a socket named after its id
// (CrossProcess.h), so the wait looks for that socket.
#include <sys/stat.h>
#include <unistd.h>

#include <win32/process.h>

#include "CrossProcess.h"

namespace {

constexpr DWORD pollMs = 20;

}  // namespace

DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds) {
    DWORD pid = GetProcessId(hProcess);
    if (pid == 0) return WAIT_FAILED;
    const std::string desktop = win32::user::remote::desktop();
    const std::string folder = win32::user::remote::runtimeDirectory();
    // Alone on its desktop, nobody sees the child's windows: nothing to wait for.
    if (desktop.empty() || folder.empty()) return WAIT_FAILED;
    const std::string socket = folder + "/" + win32::user::remote::socketPrefix(desktop) + std::to_string(pid);
    const std::uint64_t start = win32::user::remote::monotonicMs();
    for (;;) {
        struct stat info;
        if (::lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid()) return 0;
        DWORD waited = static_cast<DWORD>(win32::user::remote::monotonicMs() - start);
        if (dwMilliseconds != INFINITE && waited >= dwMilliseconds) return WAIT_TIMEOUT;
        DWORD slice = dwMilliseconds == INFINITE ? pollMs : std::min(pollMs, dwMilliseconds - waited);
        // The end of the process also ends the wait.
        if (WaitForSingleObject(hProcess, slice) == WAIT_OBJECT_0) return WAIT_FAILED;
    }
}
