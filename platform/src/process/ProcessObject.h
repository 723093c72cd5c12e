#pragma once
// The objects behind process handles. Each holds a pidfd of its process, so
// a reused process id never makes it name another process. A child started
// here is reaped by whoever first sees it end: a wait or an exit-code query
// on its handle, or, once its last handle is closed, the reaper thread.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <win32/process.h>

namespace win32::process {

class ProcessState {
public:
    ProcessState(pid_t pid, int pidfd, bool child);
    // The last handle is gone: a child still running is left to the reaper.
    ~ProcessState();
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    pid_t pid() const { return pid_; }
    // WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT before.
    DWORD wait(DWORD milliseconds);
    bool hasEnded() { return wait(0) == WAIT_OBJECT_0; }
    // STILL_ACTIVE while it runs; false when it has ended and its code is not
    // known (not our child).
    bool exitCode(DWORD& code);
private:
    // Collects a child's status once it has ended (lock held).
    void reapLocked();

    pid_t pid_;
    int pidfd_;
    bool child_;
    std::mutex lock_;
    bool reaped_ = false;
    DWORD code_ = STILL_ACTIVE;
};

class ProcessObject : public WaitableObject {
public:
    explicit ProcessObject(std::shared_ptr<ProcessState> state)
        : WaitableObject(HandleKind::Process), state_(std::move(state)) {}
    DWORD wait(DWORD milliseconds) override { return state_->wait(milliseconds); }
    const std::shared_ptr<ProcessState>& state() const { return state_; }

private:
    std::shared_ptr<ProcessState> state_;
};

// The main thread of a started process: it ends with the process.
class MainThreadObject : public WaitableObject {
public:
    explicit MainThreadObject(std::shared_ptr<ProcessState> state)
        : WaitableObject(HandleKind::ProcessThread), state_(std::move(state)) {}
    DWORD wait(DWORD milliseconds) override { return state_->wait(milliseconds); }

private:
    std::shared_ptr<ProcessState> state_;
};

// A pidfd of the process (close-on-exec), -1 with errno set.
int openPidfd(pid_t pid);

// The process state behind a process handle; null when it is none.
std::shared_ptr<ProcessState> stateOf(HANDLE process);

}  // namespace win32::process
