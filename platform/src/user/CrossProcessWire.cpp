// What both ends of the cross-process channel share: the runtime directory,
// the desktop, socket names, whole reads and writes with a deadline, the
// peer check and the list of messages that may cross.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <win32/testing.h>

#include "CrossProcess.h"
#include "WindowManager.h"

namespace win32::user::remote {

namespace {

// The desktop name is worked out once from the environment, cached under a mutex, and replaced
// only by setDesktop, which restarts the listener around the change. Socket paths come from that
// name and the runtime directory, and an empty result for either one leaves a process with no
// channel. The transfer helpers let only poll wait and measure against one absolute deadline, so
// many partial transfers cannot stretch the time allowed.
struct DesktopState {
    std::mutex mutex;
    bool resolved = false;
    std::string name;
};

DesktopState& desktopState() {
    static auto* d = new DesktopState;  // lives to the end: the listener may ask at exit
    return *d;
}

// Desktop names become part of a file name: letters, digits, '-' and '_'
// stay, anything else becomes '_'; at most 40 bytes.
std::string sanitized(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (out.size() >= 40) break;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        // Different names can meet here: "a b" and "a.b" both become "a_b". Replacing dots keeps
        // them as separators in the socket name.
        out += keep ? c : '_';
    }
    return out;
}

std::string resolveFromEnvironment() {
    const char* named = std::getenv("ORVA_DESKTOP");
    if (named && *named) return sanitized(named);
    const char* headless = std::getenv("ORVA_HEADLESS");
    // A test process keeps its windows to itself unless it names a desktop.
    if (headless && std::string(headless) == "1") return std::string();
    return "default";
}

bool isPrivateDirectory(const std::string& path) {
    struct stat info;
    // lstat does not follow a symbolic link, so a link is refused. Any group or other permission
    // bit fails the test: mode 0750 leaves 050, 0700 leaves 0.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

// Gives 0 once the deadline has passed, a negative number on error, and otherwise a positive one,
// also for a hang-up. The remaining time is computed afresh after an interrupted poll.
int waitFor(int fd, short events, std::uint64_t deadline) {
    for (;;) {
        std::uint64_t now = monotonicMs();
        if (now >= deadline) return 0;
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(deadline - now));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

}  // namespace

std::uint64_t monotonicMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string runtimeDirectory() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && isPrivateDirectory(xdg)) return xdg;
    std::string fallback = "/tmp/orva-" + std::to_string(getuid());
    // An existing directory is accepted only through the check below, since /tmp is shared and
    // another user could own that name.
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return isPrivateDirectory(fallback) ? fallback : std::string();
}

std::string desktop() {
    auto& d = desktopState();
    std::lock_guard lock(d.mutex);
    if (!d.resolved) {
        d.name = resolveFromEnvironment();
        d.resolved = true;
    }
    return d.name;
}

void setDesktop(const std::string& name) {
    // Must come before the rename: the running listener's socket carries the old desktop's name.
    stopListening();
    bool hasWindows;
    {
        std::lock_guard lock(mutex());
        hasWindows = !topLevelLocked().empty();
    }
    {
        auto& d = desktopState();
        std::lock_guard lock(d.mutex);
        d.name = sanitized(name);
        d.resolved = true;
    }
    // Without windows nothing starts here; topLevelWindowAdded does it when the first one appears.
    if (hasWindows) startListening(desktop());
}

// Desktop "default" and process 1234 give "orva-window.default.1234". The search accepts only
// digits after the prefix, which also skips the ".new" names.
std::string socketPrefix(const std::string& desktopName) { return "orva-window." + desktopName + "."; }

bool readAll(int fd, void* data, size_t size, std::uint64_t deadline) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        if (waitFor(fd, POLLIN, deadline) <= 0) return false;
        ssize_t n = ::recv(fd, p, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the peer closed before all the bytes came, which is a failure here.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size, std::uint64_t deadline) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        if (waitFor(fd, POLLOUT, deadline) <= 0) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // could end the process.
        ssize_t n = ::send(fd, p, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The kernel supplies these credentials, not the peer. The process id is stored even when the user
// differs, so callers must look at the result first.
bool peerIsSameUser(int fd, pid_t* pid) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
    if (pid) *pid = cred.pid;
    return cred.uid == ::getuid();
}

bool mayCross(UINT message) {
    if (message >= WM_USER && message < 0xC000) return true;  // private ranges; 0xC000 up are per process
    switch (message) {
    case WM_NULL:
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_ENABLE:
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_SHOWWINDOW:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_POWERBROADCAST:
        return true;
    default:
        // The mouse range ends before the wheel message. What is not listed is refused, such as
        // WM_SETTEXT, whose lParam is a pointer with meaning only in the sender.
        return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
    }
}

}  // namespace win32::user::remote

void win32::testing::setDesktop(const std::string& name) { win32::user::remote::setDesktop(name); }
