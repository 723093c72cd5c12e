#pragma once
// One operating-system thread whose body is a derived class's run().
//
// Every owner follows one pattern: start(CREATE_SUSPENDED, 0, nullptr), hand
// the object what it needs, resume(), then wait() with a time-out or poll
// getExitCode(), and finally close() or destroy it.
//
// Threads are never killed. close(), terminate() and the destructor wait
// without limit for a thread that still runs: before calling them the owner
// makes run() return (shuts down the socket run() is blocked on, sets the
// flag it polls). A derived class does this, and waits, in its own
// destructor: by the time ~Thread runs the derived part is already gone, and
// a run() still executing would use it.
//
// run() and the owner share no field of this class except the ended flag,
// which is atomic. What they do share (stop flags, counters) the derived
// class guards itself.
#include <atomic>
#include <win32/thread.h>
#include "orva3/Object.h"

namespace orva3::windows {

class Thread : public orva3::Object {
public:
    Thread();
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The thread's body; its result becomes the exit code.
    virtual int run() = 0;

    // Closes a thread still held (waiting for its end), then creates a new
    // one running threadRoutine(this). Answers the new thread's identifier;
    // on failure no thread is held and the identifier stays as it was.
    DWORD start(DWORD creationFlags, DWORD stackSize, LPSECURITY_ATTRIBUTES attributes);

    // The previous suspend count (1 for a thread started suspended); 0 when
    // no thread is held.
    DWORD resume();

    // WAIT_OBJECT_0 (0) once the thread has ended, WAIT_TIMEOUT (258) when
    // the time-out passed first; INFINITE (or -1) waits without limit. 0 at
    // once when no thread is held.
    DWORD wait(DWORD timeout);

    // STILL_ACTIVE (259) while the thread runs, run()'s result once it has
    // ended, 0 when no thread is held. A run() that answers 259 itself looks
    // like a running thread here: ask isEnded().
    DWORD getExitCode();

    // True once the held thread's run() has returned; false while it runs,
    // before resume(), and when no thread is held.
    bool isEnded() const;

    // Ends the owner's use of a thread whose run() it has already unblocked:
    // waits for its end (it never kills it). 1 when a thread is held, 0 when
    // none. The handle stays held until close().
    int terminate(DWORD exitCode);

    // Waits for a held thread to end, then releases its handle. Always 1.
    int close();

    DWORD getThreadId() const;

    // Start routine of every thread: runs the object's run() and ends the
    // thread with its result.
    static DWORD WINAPI threadRoutine(LPVOID object);

private:
    HANDLE handle;
    DWORD threadId;
    std::atomic<bool> ended;
    // Started suspended and not yet resumed: such a thread will never end by
    // itself, so close() releases it without waiting.
    bool resumePending;
};

}  // namespace orva3::windows
