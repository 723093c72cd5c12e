// The asking end of the cross-process channel: finding a top-level window in
// the other processes of this desktop, and the calls that take such a window.
// Each call is one connection: a request, one answer, closed. While a call
// waits for its answer the calling thread keeps running the messages other
// threads send to it, as a cross-thread send does.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "CrossProcess.h"
#include "WindowManager.h"

namespace win32::user::remote {

namespace {

// Alias handles: far above any handle of the local table.
constexpr std::uintptr_t aliasBase = std::uintptr_t(1) << 52;
constexpr std::uintptr_t aliasEnd = aliasBase << 1;

struct Remote {
    pid_t pid = 0;
    std::uint64_t handle = 0;  // in the owner's table
    std::string path;          // the owner's socket
};

struct Aliases {
    std::mutex mutex;
    std::map<HWND, Remote> byAlias;
    std::map<std::pair<pid_t, std::uint64_t>, HWND> byRemote;
    std::uintptr_t next = aliasBase;
};

Aliases& aliases() {
    static auto* a = new Aliases;
    return *a;
}

HWND aliasFor(const Remote& r) {
    auto& a = aliases();
    std::lock_guard lock(a.mutex);
    auto key = std::make_pair(r.pid, r.handle);
    auto it = a.byRemote.find(key);
    if (it != a.byRemote.end()) return it->second;
    a.next += 4;
    HWND alias = reinterpret_cast<HWND>(a.next);
    a.byAlias[alias] = r;
    a.byRemote[key] = alias;
    return alias;
}

bool remoteOf(HWND alias, Remote& out) {
    auto& a = aliases();
    std::lock_guard lock(a.mutex);
    auto it = a.byAlias.find(alias);
    if (it == a.byAlias.end()) return false;
    out = it->second;
    return true;
}

enum class Connect { Connected, Dead, Failed };

// A socket that refuses connections is left by a process that is gone:
// removed, unless it was replaced meanwhile.
void removeIfStill(const std::string& path, ino_t inode) {
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && info.st_ino == inode) ::unlink(path.c_str());
}

Connect connectTo(const std::string& path, pid_t expectedPid, std::uint64_t deadline, int& fd) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return Connect::Dead;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return Connect::Failed;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return Connect::Failed;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Connect::Failed;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        int error = errno;
        ::close(fd);
        fd = -1;
        if (error == ECONNREFUSED || error == ENOENT) {
            if (error == ECONNREFUSED) removeIfStill(path, info.st_ino);
            return Connect::Dead;
        }
        // A full backlog: the owner is busy; try again until the deadline.
        if (error != EAGAIN || monotonicMs() >= deadline) return Connect::Failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_t pid = 0;
    if (!peerIsSameUser(fd, &pid) || (expectedPid && pid != expectedPid)) {
        ::close(fd);
        fd = -1;
        return Connect::Failed;
    }
    return Connect::Connected;
}

// Waits for the answer in short slices, running what is sent to this thread
// in between (PeekMessage with a range no message has runs only that).
bool awaitReply(int fd, std::uint64_t deadline, bool pumpSends, Reply& reply) {
    size_t got = 0;
    auto* p = reinterpret_cast<char*>(&reply);
    while (got < sizeof reply) {
        std::uint64_t now = monotonicMs();
        if (now >= deadline) return false;
        if (pumpSends) {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, PM_NOREMOVE);
        }
        pollfd pf{fd, POLLIN, 0};
        int slice = pumpSends ? 10 : static_cast<int>(deadline - now);
        int n = ::poll(&pf, 1, std::min(slice, static_cast<int>(deadline - now)));
        if (n < 0 && errno != EINTR) return false;
        if (n <= 0) continue;
        ssize_t r = ::recv(fd, p + got, sizeof reply - got, MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return reply.magic == replyMagic;
}

// One request to one process. False when no answer came (dead, busy past
// the deadline, another user, a broken answer).
bool ask(const std::string& path, pid_t pid, Request request, const std::string& className,
         const std::string& caption, int waitMs, bool pumpSends, Reply& reply) {
    std::uint64_t deadline = monotonicMs() + static_cast<std::uint64_t>(waitMs);
    int fd = -1;
    if (connectTo(path, pid, deadline, fd) != Connect::Connected) return false;
    request.magic = requestMagic;
    request.classLength = static_cast<std::uint32_t>(className.size());
    request.captionLength = static_cast<std::uint32_t>(caption.size());
    std::string message(reinterpret_cast<const char*>(&request), sizeof request);
    message += className;
    message += caption;
    bool ok = writeAll(fd, message.data(), message.size(), deadline) && awaitReply(fd, deadline, pumpSends, reply);
    ::close(fd);
    return ok;
}

// A call on an alias: the owner's answer, or 0 with the last error set.
bool call(HWND alias, Request request, Reply& reply) {
    Remote r;
    if (!remoteOf(alias, r)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    request.hwnd = r.handle;
    if (!ask(r.path, r.pid, request, std::string(), std::string(), ORVA_REMOTE_SEND_TIMEOUT, true, reply)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    switch (static_cast<Status>(reply.status)) {
    case Status::Done: return true;
    case Status::NoWindow: SetLastError(ERROR_INVALID_WINDOW_HANDLE); return false;
    case Status::Refused: SetLastError(ERROR_ACCESS_DENIED); return false;
    default: SetLastError(WAIT_TIMEOUT); return false;
    }
}

Request requestOf(Op op) {
    Request r;
    r.op = static_cast<std::uint32_t>(op);
    return r;
}

bool isDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool isAlias(HWND hwnd) {
    auto value = reinterpret_cast<std::uintptr_t>(hwnd);
    return value > aliasBase && value < aliasEnd;
}

HWND find(LPCSTR className, LPCSTR windowName) {
    std::string name = desktop();
    if (name.empty()) return nullptr;
    std::string dir = runtimeDirectory();
    if (dir.empty()) return nullptr;
    std::string prefix = socketPrefix(name);
    std::vector<std::pair<pid_t, std::string>> peers;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string entry = e->d_name;
            if (entry.compare(0, prefix.size(), prefix) != 0) continue;
            std::string number = entry.substr(prefix.size());
            if (!isDigits(number) || number.size() > 9) continue;
            pid_t pid = static_cast<pid_t>(std::stol(number));
            if (pid == ::getpid()) continue;
            peers.emplace_back(pid, dir + "/" + entry);
        }
        ::closedir(d);
    }
    std::sort(peers.begin(), peers.end());
    Request request = requestOf(Op::Find);
    // An atom can mean nothing to another process; the local search ignores it too.
    bool hasClass = className && !IS_INTRESOURCE(className);
    request.hasClass = hasClass;
    request.hasCaption = windowName != nullptr;
    std::string cls = hasClass ? className : "";
    std::string caption = windowName ? windowName : "";
    if (cls.size() > maxTextLength || caption.size() > maxTextLength) return nullptr;
    for (auto& [pid, path] : peers) {
        Reply reply;
        if (!ask(path, pid, request, cls, caption, findWaitMs, false, reply)) continue;
        if (reply.status != static_cast<std::uint32_t>(Status::Done) || reply.value == 0) continue;
        return aliasFor(Remote{pid, static_cast<std::uint64_t>(reply.value), path});
    }
    return nullptr;
}

LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Request r = requestOf(Op::Send);
    r.message = message;
    r.wParam = wParam;
    r.lParam = lParam;
    Reply reply;
    return call(hwnd, r, reply) ? static_cast<LRESULT>(reply.value) : 0;
}

BOOL post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Request r = requestOf(Op::Post);
    r.message = message;
    r.wParam = wParam;
    r.lParam = lParam;
    Reply reply;
    return (call(hwnd, r, reply) && reply.value) ? TRUE : FALSE;
}

BOOL isWindow(HWND hwnd) {
    Reply reply;
    return call(hwnd, requestOf(Op::IsWindow), reply) ? TRUE : FALSE;
}

BOOL show(HWND hwnd, int command) {
    Request r = requestOf(Op::Show);
    r.args[0] = command;
    Reply reply;
    return call(hwnd, r, reply) ? static_cast<BOOL>(reply.value) : FALSE;
}

BOOL setPosition(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (flags & SWP_NOZORDER) {
        insertAfter = nullptr;
    } else if (insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM && insertAfter != HWND_TOPMOST &&
               insertAfter != HWND_NOTOPMOST) {
        // A window of this process means nothing in the other one.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Request r = requestOf(Op::SetPosition);
    r.lParam = reinterpret_cast<std::intptr_t>(insertAfter);
    r.args[0] = x;
    r.args[1] = y;
    r.args[2] = cx;
    r.args[3] = cy;
    r.args[4] = static_cast<std::int32_t>(flags);
    Reply reply;
    return call(hwnd, r, reply) ? static_cast<BOOL>(reply.value) : FALSE;
}

BOOL setForeground(HWND hwnd) {
    Reply reply;
    return call(hwnd, requestOf(Op::Foreground), reply) ? static_cast<BOOL>(reply.value) : FALSE;
}

BOOL flash(HWND hwnd, BOOL invert) {
    Request r = requestOf(Op::Flash);
    r.args[0] = invert;
    Reply reply;
    return call(hwnd, r, reply) ? static_cast<BOOL>(reply.value) : FALSE;
}

}  // namespace win32::user::remote
