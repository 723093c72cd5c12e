// Win32 threads on pthreads.
//
// A thread's state (suspend count, exit code, ended flag) lives in a block
// shared by the handle and the running thread, so either may go first: a
// handle closed while the thread runs detaches it, and the thread frees the
// block when it ends.
#include <win32/thread.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
// <chrono> itself cannot be included under the CP932 execution character
// set; the durations come with <condition_variable>.
#include <condition_variable>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <new>

namespace {

struct ThreadState {
    std::mutex lock;
    std::condition_variable changed;
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
    DWORD threadId = 0;        // known before CreateThread returns
    DWORD suspendCount = 0;    // the start gate opens at 0
    bool finished = false;     // the routine has returned
    bool abandoned = false;    // the handle closed before the gate opened
    DWORD exitCode = STILL_ACTIVE;
};

void* threadEntry(void* argument) {
    std::shared_ptr<ThreadState> state;
    {
        auto* handed = static_cast<std::shared_ptr<ThreadState>*>(argument);
        state = std::move(*handed);
        delete handed;
    }
    {
        std::unique_lock<std::mutex> guard(state->lock);
        state->threadId = GetCurrentThreadId();
        state->changed.notify_all();
        state->changed.wait(guard, [&] { return state->suspendCount == 0 || state->abandoned; });
        if (state->suspendCount != 0) return nullptr;
    }
    DWORD code = state->routine(state->parameter);
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->exitCode = code;
        state->finished = true;
    }
    state->changed.notify_all();
    return nullptr;
}

class ThreadObject : public win32::WaitableObject {
public:
    ThreadObject(std::shared_ptr<ThreadState> state, pthread_t thread)
        : WaitableObject(win32::HandleKind::Thread), state_(std::move(state)), thread_(thread) {}

    ~ThreadObject() override { release(); }

    DWORD wait(DWORD milliseconds) override {
        {
            std::unique_lock<std::mutex> guard(state_->lock);
            auto done = [&] { return state_->finished; };
            if (milliseconds == INFINITE) {
                state_->changed.wait(guard, done);
            } else if (!state_->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), done)) {
                return WAIT_TIMEOUT;
            }
        }
        // The routine has returned; joining lets the thread's own clean-up
        // (thread-local destructors) finish before the wait answers.
        join();
        return WAIT_OBJECT_0;
    }

    BOOL close() override {
        release();
        return TRUE;
    }

    DWORD resume() {
        std::lock_guard<std::mutex> guard(state_->lock);
        DWORD previous = state_->suspendCount;
        if (previous > 0 && --state_->suspendCount == 0) state_->changed.notify_all();
        return previous;
    }

    DWORD exitCode() {
        std::lock_guard<std::mutex> guard(state_->lock);
        return state_->finished ? state_->exitCode : STILL_ACTIVE;
    }

    DWORD threadId() {
        std::lock_guard<std::mutex> guard(state_->lock);
        return state_->threadId;
    }

private:
    void join() {
        std::lock_guard<std::mutex> guard(joinLock_);
        if (settled_) return;
        pthread_join(thread_, nullptr);
        settled_ = true;
    }

    // Joins a thread that has ended, detaches one that still runs: the
    // handle's end never waits and never leaks the thread. A thread still
    // held at the start gate could never be resumed again, so it leaves
    // without running its routine.
    void release() {
        bool finished;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            finished = state_->finished;
            if (state_->suspendCount != 0) {
                state_->abandoned = true;
                state_->changed.notify_all();
            }
        }
        std::lock_guard<std::mutex> guard(joinLock_);
        if (settled_) return;
        if (finished) {
            pthread_join(thread_, nullptr);
        } else {
            pthread_detach(thread_);
        }
        settled_ = true;
    }

    std::shared_ptr<ThreadState> state_;
    pthread_t thread_;
    std::mutex joinLock_;
    bool settled_ = false;  // joined or detached
};

std::shared_ptr<ThreadObject> findThread(HANDLE handle) {
    auto thread = win32::findHandleAs<ThreadObject>(handle, win32::HandleKind::Thread);
    if (!thread) SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (lpStartAddress == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    state->routine = lpStartAddress;
    state->parameter = lpParameter;
    state->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (dwStackSize != 0) {
        SIZE_T size = std::max<SIZE_T>(dwStackSize, static_cast<SIZE_T>(PTHREAD_STACK_MIN));
        pthread_attr_setstacksize(&attributes, size);
    }
    auto* handed = new (std::nothrow) std::shared_ptr<ThreadState>(state);
    pthread_t thread;
    int failed = handed ? pthread_create(&thread, &attributes, threadEntry, handed) : ENOMEM;
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        delete handed;
        SetLastError(failed == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    DWORD id;
    {
        // The identifier is the kernel's, known only once the thread runs;
        // it does so at once and stops at the start gate if suspended.
        std::unique_lock<std::mutex> guard(state->lock);
        state->changed.wait(guard, [&] { return state->threadId != 0; });
        id = state->threadId;
    }
    HANDLE handle = win32::registerHandle(std::make_shared<ThreadObject>(state, thread));
    if (lpThreadId) *lpThreadId = id;
    return handle;
}

DWORD ResumeThread(HANDLE hThread) {
    auto thread = findThread(hThread);
    if (!thread) return 0xFFFFFFFFu;
    return thread->resume();
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = findThread(hThread);
    if (!thread || lpExitCode == nullptr) {
        if (thread) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpExitCode = thread->exitCode();
    return TRUE;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

DWORD GetThreadId(HANDLE hThread) {
    auto thread = findThread(hThread);
    return thread ? thread->threadId() : 0;
}
