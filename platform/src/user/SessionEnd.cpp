// SIGINT, SIGTERM and SIGHUP as the end of the session (win32/session.h).
//
// The handler writes the signal's number to a pipe, which is all a handler
// may safely do; the watcher thread reads the pipe and posts WM_ENDSESSION
// to the watched thread's top-level windows under the window manager's
// lock. The watcher blocks in read() for the rest of the process's life: it
// owns nothing that needs an orderly end.
#include <win32/session.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "WindowManager.h"

namespace win32::user {

namespace {

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

int pipeRead = -1;
// Written before any handler is installed, read only by the handler.
volatile sig_atomic_t pipeWrite = -1;
std::atomic<DWORD> watchedThread{0};

void onStopSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // The write end does not block: with the pipe full, an end is on its way.
    [[maybe_unused]] const ssize_t written = ::write(pipeWrite, &byte, 1);
    errno = saved;
}

void postEndSessionLocked(const Window& w) {
    postLocked(*w.queue, w.handle, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
}

void watch() {
    for (;;) {
        unsigned char number = 0;
        const ssize_t got = ::read(pipeRead, &number, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        const auto queue = queueOfThread(watchedThread.load());
        std::lock_guard lock(mutex());
        if (!queue || !queue->alive) continue;
        queue->sessionEnded = true;
        // Also when it has no window: a loop that waits for a view's
        // question (a message box) looks at the session again.
        postLocked(*queue, nullptr, WM_NULL, 0, 0);
        for (HWND handle : topLevelLocked()) {
            const auto w = findLocked(handle);
            if (w && w->queue == queue) postEndSessionLocked(*w);
        }
    }
}

bool startWatcher() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    if (::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    pipeRead = ends[0];
    pipeWrite = ends[1];
    try {
        std::thread(watch).detach();
    } catch (...) {
        return false;
    }
    return true;
}

bool isIgnored(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

}  // namespace

void sessionEndForNewWindowLocked(const Window& w) {
    if (!w.parent && w.queue && w.queue->sessionEnded) postEndSessionLocked(w);
}

bool sessionEndedHere() {
    const auto queue = currentQueue();
    std::lock_guard lock(mutex());
    return queue->sessionEnded;
}

}  // namespace win32::user

bool win32::endSessionOnSignals() {
    using namespace win32::user;
    static const bool watching = startWatcher();
    if (!watching) return false;
    watchedThread = currentQueue()->threadId;
    for (int number : stopSignals) {
        struct sigaction now {};
        if (::sigaction(number, nullptr, &now) != 0) return false;
        if (isIgnored(now)) continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, nullptr) != 0) return false;
    }
    return true;
}
