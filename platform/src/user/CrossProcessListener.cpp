// The owner's end of the cross-process channel: one thread per process
// accepts a connection at a time from a process of the same user, reads one
// request, answers it and closes. Sends are delivered into the window's own
// thread like a send from another thread, but the listener waits for the
// answer only so long (a hung window cannot hold it, nor the process's exit).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "CrossProcess.h"
#include "WindowManager.h"

namespace win32::user::remote {

namespace {

struct Listener {
    int socket = -1;
    int wake[2] = {-1, -1};
    std::string path;
    pid_t pid = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    // Stands for the listener as the sender of what it delivers.
    std::shared_ptr<ThreadQueue> sender = std::make_shared<ThreadQueue>();
    // Actions whose window thread has not run them yet: kept alive until it has.
    std::vector<std::pair<std::shared_ptr<SentMessage>, std::shared_ptr<std::function<void()>>>> parked;
};

struct ListenerState {
    std::mutex mutex;
    Listener* current = nullptr;
    std::vector<Listener*> retired;
    std::string attempted;  // the desktop last tried, so that a failure is not retried per window
    bool exitHookSet = false;
};

ListenerState& listenerState() {
    static auto* s = new ListenerState;
    return *s;
}

void stopAtExit() {
    auto& s = listenerState();
    Listener* l;
    {
        std::lock_guard lock(s.mutex);
        l = s.current;
        // A child forked without exec has the parent's record but not its thread.
        if (!l || l->pid != ::getpid()) return;
    }
    stopListening();
}

// Delivers a message into the window's thread and waits at most until the
// deadline. False when the window is gone, its thread has ended or the wait
// ran out.
bool deliver(Listener& l, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
             const std::shared_ptr<std::function<void()>>& action) {
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->message = message;
    sm->wParam = wParam;
    sm->lParam = lParam;
    sm->sender = l.sender;
    std::uint64_t deadline = monotonicMs() + ownerDeliveryMs;
    std::unique_lock lock(mutex());
    std::erase_if(l.parked, [](const auto& p) { return p.first->done; });
    auto w = findLocked(hwnd);
    if (!w || w->destroying || !w->queue || !w->queue->alive || w->queue->loopEnded) return false;
    w->queue->incoming.push_back(sm);
    w->queue->cv.notify_all();
    while (!sm->done && !l.stopping) {
        std::uint64_t now = monotonicMs();
        if (now >= deadline) break;
        // Short slices, so that a stop request is seen soon.
        l.sender->cv.wait_for(lock, std::chrono::milliseconds(std::min<std::uint64_t>(deadline - now, 50)));
    }
    if (!sm->done) {
        if (action) l.parked.emplace_back(sm, action);
        return false;
    }
    result = sm->result;
    return true;
}

// Runs a window call on the window's own thread, as the private message of
// the default procedure does for test actions.
bool runOnOwnerThread(Listener& l, HWND hwnd, std::function<LRESULT()> call, LRESULT& result) {
    auto answer = std::make_shared<LRESULT>(0);
    auto action = std::make_shared<std::function<void()>>([answer, call = std::move(call)] { *answer = call(); });
    LRESULT ignored;
    if (!deliver(l, hwnd, runOnWindowThreadMessage, reinterpret_cast<WPARAM>(action.get()), 0, ignored, action))
        return false;
    std::lock_guard lock(mutex());  // the window thread wrote it before completing under this lock
    result = *answer;
    return true;
}

bool isOurWindow(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    return w && !w->destroying && w->queue;
}

Reply handle(Listener& l, const Request& r, const std::string& className, const std::string& caption) {
    Reply reply;
    reply.magic = replyMagic;
    HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(r.hwnd));
    auto status = [&](Status s, std::int64_t value) {
        reply.status = static_cast<std::uint32_t>(s);
        reply.value = value;
        return reply;
    };
    auto op = static_cast<Op>(r.op);
    if (op == Op::Find) {
        HWND found = findTopLevelLocal(r.hasClass ? className.c_str() : nullptr, r.hasCaption ? caption.c_str() : nullptr);
        return status(Status::Done, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(found)));
    }
    // Only handles of this table: a number that is no window here is no window.
    if (isAlias(hwnd) || !isOurWindow(hwnd)) return status(Status::NoWindow, 0);
    LRESULT result = 0;
    auto wParam = static_cast<WPARAM>(r.wParam);
    auto lParam = static_cast<LPARAM>(r.lParam);
    const int* a = r.args;
    switch (op) {
    case Op::IsWindow: return status(Status::Done, TRUE);
    case Op::Send:
        if (!mayCross(r.message)) return status(Status::Refused, 0);
        if (!deliver(l, hwnd, r.message, wParam, lParam, result, nullptr)) return status(Status::TimedOut, 0);
        return status(Status::Done, result);
    case Op::Post:
        if (!mayCross(r.message)) return status(Status::Refused, 0);
        return status(Status::Done, PostMessageA(hwnd, r.message, wParam, lParam));
    case Op::Show:
        if (!runOnOwnerThread(l, hwnd, [hwnd, a0 = a[0]] { return static_cast<LRESULT>(ShowWindow(hwnd, a0)); }, result))
            return status(Status::TimedOut, 0);
        return status(Status::Done, result);
    case Op::SetPosition: {
        HWND after = reinterpret_cast<HWND>(static_cast<std::intptr_t>(r.lParam));
        int x = a[0], y = a[1], cx = a[2], cy = a[3];
        UINT flags = static_cast<UINT>(a[4]);
        auto call = [=] { return static_cast<LRESULT>(SetWindowPos(hwnd, after, x, y, cx, cy, flags)); };
        if (!runOnOwnerThread(l, hwnd, call, result)) return status(Status::TimedOut, 0);
        return status(Status::Done, result);
    }
    case Op::Foreground:
        if (!runOnOwnerThread(l, hwnd, [hwnd] { return static_cast<LRESULT>(SetForegroundWindow(hwnd)); }, result))
            return status(Status::TimedOut, 0);
        return status(Status::Done, result);
    case Op::Flash:
        if (!runOnOwnerThread(l, hwnd, [hwnd, a0 = a[0]] { return static_cast<LRESULT>(FlashWindow(hwnd, a0)); }, result))
            return status(Status::TimedOut, 0);
        return status(Status::Done, result);
    default: return status(Status::Refused, 0);
    }
}

void serveConnection(Listener& l, int fd) {
    if (!peerIsSameUser(fd, nullptr)) return;
    std::uint64_t deadline = monotonicMs() + requestReadMs;
    Request r;
    if (!readAll(fd, &r, sizeof r, deadline) || r.magic != requestMagic) return;
    if (r.classLength > maxTextLength || r.captionLength > maxTextLength) return;
    std::string className(r.classLength, '\0'), caption(r.captionLength, '\0');
    if (r.classLength && !readAll(fd, className.data(), className.size(), deadline)) return;
    if (r.captionLength && !readAll(fd, caption.data(), caption.size(), deadline)) return;
    Reply reply = handle(l, r, className, caption);
    writeAll(fd, &reply, sizeof reply, monotonicMs() + requestReadMs);
}

void run(Listener* l) {
    for (;;) {
        pollfd p[2] = {{l->socket, POLLIN, 0}, {l->wake[0], POLLIN, 0}};
        int n = ::poll(p, 2, -1);
        if (l->stopping) return;
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (!(p[0].revents & POLLIN)) continue;
        int fd = ::accept4(l->socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serveConnection(*l, fd);
        ::close(fd);
    }
}

Listener* openListener(const std::string& desktopName) {
    std::string dir = runtimeDirectory();
    if (dir.empty() || desktopName.empty()) return nullptr;
    std::string path = dir + "/" + socketPrefix(desktopName) + std::to_string(::getpid());
    // Bound under a temporary name and renamed once listening, so that a
    // socket under the final name that refuses a connection is a dead one.
    std::string temporary = path + ".new";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (temporary.size() >= sizeof address.sun_path) return nullptr;
    std::memcpy(address.sun_path, temporary.c_str(), temporary.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    ::unlink(temporary.c_str());  // left by an earlier process with our id
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(temporary.c_str(), 0600) != 0 || ::listen(fd, 16) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        ::close(fd);
        return nullptr;
    }
    auto* l = new Listener;
    l->socket = fd;
    l->path = path;
    l->pid = ::getpid();
    if (::pipe2(l->wake, O_CLOEXEC) != 0) {
        ::unlink(path.c_str());
        ::close(fd);
        delete l;
        return nullptr;
    }
    l->thread = std::thread(run, l);
    return l;
}

}  // namespace

void startListening(const std::string& desktopName) {
    auto& s = listenerState();
    std::lock_guard lock(s.mutex);
    if (s.current) return;
    s.attempted = desktopName;
    s.current = openListener(desktopName);
    if (s.current && !s.exitHookSet) {
        s.exitHookSet = true;
        std::atexit(stopAtExit);
    }
}

void stopListening() {
    Listener* l;
    {
        auto& s = listenerState();
        std::lock_guard lock(s.mutex);
        l = s.current;
        s.current = nullptr;
        s.attempted.clear();
    }
    if (!l) return;
    l->stopping = true;
    char byte = 1;
    (void)!::write(l->wake[1], &byte, 1);
    l->thread.join();
    ::unlink(l->path.c_str());
    ::close(l->socket);
    ::close(l->wake[0]);
    ::close(l->wake[1]);
    bool parked;
    {
        std::lock_guard lock(mutex());
        std::erase_if(l->parked, [](const auto& p) { return p.first->done; });
        parked = !l->parked.empty();
    }
    if (!parked) {
        delete l;
        return;
    }
    // A window thread may still run a parked action: the record stays.
    auto& s = listenerState();
    std::lock_guard lock(s.mutex);
    s.retired.push_back(l);
}

void topLevelWindowAdded() {
    auto& s = listenerState();
    {
        std::lock_guard lock(s.mutex);
        if (s.current) return;
    }
    std::string name = desktop();
    {
        std::lock_guard lock(s.mutex);
        if (name.empty() || s.attempted == name) return;
    }
    startListening(name);
}

}  // namespace win32::user::remote
