// Process handles on pidfds, and the reaper of children whose handles are
// gone before they end.
#include "ProcessObject.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

namespace win32::process {

namespace {

// The monotonic clock keeps deadlines right when the system time is changed.
std::uint64_t nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// One service thread for the whole process: it waits for every child handed
// to it and collects its status, so that an ended child never stays a
// zombie. It lives as long as the process.
class Reaper {
public:
    static Reaper& instance() {
        // Never deleted, because the detached thread goes on using it until the process ends.
        static auto* reaper = new Reaper;
        return *reaper;
    }

    // Takes over the pidfd and closes it once the child is collected. The first call creates the
    // wake-up and the thread, under the lock, so that there is just one of each.
    void adopt(int pidfd) {
        std::lock_guard guard(lock_);
        if (wake_ < 0) {
            wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wake_ < 0) {
                // Without a wake-up the child is waited for on the spot.
                reapNow(pidfd);
                return;
            }
            std::thread([this] { run(); }).detach();
        }
        pidfds_.push_back(pidfd);
        std::uint64_t one = 1;
        // The running poll watches a list made before this child was added; the write ends it, so
        // that the next round includes the new pidfd.
        [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
    }

private:
    static void reapNow(int pidfd) {
        siginfo_t info{};
        while (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
    }

    void run() {
        for (;;) {
            std::vector<pollfd> watched;
            {
                // The list is copied so that poll runs without the lock and adopt never waits for
                // a child to end.
                std::lock_guard guard(lock_);
                watched.push_back({wake_, POLLIN, 0});
                for (int fd : pidfds_) watched.push_back({fd, POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), -1) < 0) continue;
            if (watched[0].revents & POLLIN) {
                std::uint64_t count;
                // Reading sets the counter back to zero; otherwise every later poll would return
                // at once.
                [[maybe_unused]] ssize_t got = ::read(wake_, &count, sizeof count);
            }
            std::lock_guard guard(lock_);
            // Starts at 1, as entry 0 is the wake-up. Closing and erasing happen under one lock: a
            // closed number may come back as a new child's pidfd, which must not be erased in its
            // place.
            for (size_t i = 1; i < watched.size(); ++i) {
                if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                siginfo_t info{};
                ::waitid(P_PIDFD, static_cast<id_t>(watched[i].fd), &info, WEXITED | WNOHANG);
                ::close(watched[i].fd);
                std::erase(pidfds_, watched[i].fd);
            }
        }
    }

    std::mutex lock_;
    int wake_ = -1;
    std::vector<int> pidfds_;
};

}  // namespace

ProcessState::ProcessState(pid_t pid, int pidfd, bool child) : pid_(pid), pidfd_(pidfd), child_(child) {}

ProcessState::~ProcessState() {
    std::lock_guard guard(lock_);
    // Three cases: a running child goes to the reaper, an ended one is collected here, and a
    // process that is no child or is already collected needs just the close.
    if (child_ && !reaped_) {
        if (wait(0) != WAIT_OBJECT_0) {
            Reaper::instance().adopt(pidfd_);
            // The reaper now owns the pidfd, so it must not be closed below.
            return;
        }
        reapLocked();
    }
    ::close(pidfd_);
}

// A pidfd turns readable when its process ends and stays so; waiting therefore does not use up the
// status, and several waiters can see the end. No lock is taken, so exitCode can call this under
// the lock and is not held up by a long wait.
DWORD ProcessState::wait(DWORD milliseconds) {
    pollfd watched{pidfd_, POLLIN, 0};
    const bool forever = milliseconds == INFINITE;
    // Fixed once, so that a signal interrupting poll does not start the whole time again.
    const std::uint64_t deadline = nowMs() + milliseconds;
    for (;;) {
        int timeout = -1;
        if (!forever) {
            std::uint64_t now = nowMs();
            timeout = now >= deadline ? 0 : static_cast<int>(std::min<std::uint64_t>(deadline - now, INT_MAX));
        }
        int n = ::poll(&watched, 1, timeout);
        if (n > 0) return WAIT_OBJECT_0;
        if (n == 0) return WAIT_TIMEOUT;
        if (errno != EINTR) return WAIT_FAILED;
    }
}

void ProcessState::reapLocked() {
    if (reaped_) return;
    siginfo_t info{};
    // With WNOHANG, waitid also succeeds when nothing has ended; the zeroed si_pid tells that case
    // apart.
    if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0) return;
    reaped_ = true;
    // A normal end gives the child's own exit status. An end by signal gives 128 plus its number,
    // so SIGKILL, 9, reads as 137.
    if (info.si_code == CLD_EXITED)
        code_ = static_cast<DWORD>(info.si_status);
    else
        code_ = 128u + static_cast<DWORD>(info.si_status);
}

bool ProcessState::exitCode(DWORD& code) {
    std::lock_guard guard(lock_);
    // The system gives a child's status out once, so later queries answer from the kept code.
    if (reaped_) {
        code = code_;
        return true;
    }
    if (wait(0) != WAIT_OBJECT_0) {
        code = STILL_ACTIVE;
        return true;
    }
    if (!child_) return false;
    reapLocked();
    if (!reaped_) return false;
    code = code_;
    return true;
}

// glibc's own wrapper is declared without C linkage in this version.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Returns a shared pointer, so the state outlives the closing of the handle for as long as the
// caller holds it.
std::shared_ptr<ProcessState> stateOf(HANDLE process) {
    auto object = findHandleAs<ProcessObject>(process, HandleKind::Process);
    return object ? object->state() : nullptr;
}

}  // namespace win32::process
