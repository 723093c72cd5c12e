// Win32 threads on pthreads, the operating-system threads kept between runs.
//
// A server starts short runs by the thousand (a helper thread per command,
// per reply, per transfer): creating and joining a pthread for each costs
// more than the run itself. So a thread handle stands for one run of a
// worker, an operating-system thread that, once its run has ended and its
// handle has been closed, waits in the pool for the next CreateThread.
// Everything a caller can see stays as it is for a thread of its own:
//
// - CREATE_SUSPENDED holds the run at a start gate until ResumeThread.
// - The handle is signalled when the routine has returned;
//   GetExitCodeThread answers STILL_ACTIVE until then.
// - GetThreadId and GetCurrentThreadId answer the worker's kernel id. A
//   worker serves a new run only once the last run's handle is closed, so no
//   two open thread handles share an id (Win32 reuses an id only after its
//   thread object is gone, too).
// - Each run starts as a new thread does: last error 0, errno 0. A run that
//   left state bound to its thread (keepThreadToItself: a message queue, a
//   capture) ends its worker with it: its thread-local objects are destroyed
//   before the handle is signalled, as at a real thread's end.
// - A handle closed while the run goes on detaches it: the run goes on to
//   its end. A handle closed before the run was resumed ends it without
//   running the routine.
//
// Locks: each worker's lock guards its job and every field of the runs it
// serves; the pool's lock guards the idle list. A worker lock is never held
// while the pool lock is taken.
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
#include <vector>

namespace {

// Idle workers kept at most, and how long one waits for a run before it ends.
constexpr std::size_t kMaxIdleWorkers = 256;
constexpr auto kIdleLife = std::chrono::seconds(10);
// One run: what one CreateThread asked for, seen through one handle.
struct Run {
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
    DWORD threadId = 0;
    DWORD suspendCount = 0;  // the start gate opens at 0
    bool finished = false;   // the routine returned, or never will
    bool handleClosed = false;
    bool retiring = false;   // the worker ends with this run
    bool detached = false;   // ...and nobody is to join it
    DWORD exitCode = STILL_ACTIVE;
};

struct Worker {
    std::mutex lock;
    std::condition_variable work;  // the worker waits here for its next run
    std::condition_variable done;  // waiters on the handle wait here
    pthread_t thread{};
    DWORD threadId = 0;
    bool pooled = true;         // default stack: may serve further runs
    bool quit = false;          // leave without another run
    std::shared_ptr<Run> job;   // the run served now; null while idle
};

// Wake-ups are given once the worker's lock is let go, so that the woken
// thread does not at once block on it; what they announce was changed under
// the lock, and every waiter checks it there, so none is lost. A worker is
// woken only for what it waits for (a run to start, or the end), never for
// a handle's close: a context switch per run is the cost a pool saves.

class Pool {
public:
    std::shared_ptr<Worker> take() {
        std::lock_guard<std::mutex> guard(lock_);
        if (idle_.empty()) return nullptr;
        std::shared_ptr<Worker> worker = std::move(idle_.back());
        idle_.pop_back();
        return worker;
    }
    bool park(const std::shared_ptr<Worker>& worker) {
        std::lock_guard<std::mutex> guard(lock_);
        if (idle_.size() >= kMaxIdleWorkers) return false;
        idle_.push_back(worker);
        return true;
    }
    // Takes an idle worker out of the list; false when a CreateThread took
    // it first (a run is on its way to it).
    bool leave(const Worker* worker) {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = std::find_if(idle_.begin(), idle_.end(),
                                  [&](const std::shared_ptr<Worker>& w) { return w.get() == worker; });
        if (found == idle_.end()) return false;
        idle_.erase(found);
        return true;
    }

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<Worker>> idle_;
};

Pool& pool() {
    static Pool* instance = new Pool;  // never destroyed: workers outlive exit
    return *instance;
}

thread_local bool boundToThread = false;

// Hands an idle worker back to the pool, or lets it go when the pool is full.
void parkOrRelease(const std::shared_ptr<Worker>& worker) {
    if (pool().park(worker)) return;
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->quit = true;
    }
    worker->work.notify_one();
}

void* workerMain(void* argument) {
    std::shared_ptr<Worker> self;
    {
        auto* handed = static_cast<std::shared_ptr<Worker>*>(argument);
        self = std::move(*handed);
        delete handed;
    }
    std::unique_lock<std::mutex> guard(self->lock);
    self->threadId = GetCurrentThreadId();
    if (self->job) self->job->threadId = self->threadId;
    self->done.notify_all();  // startWorker waits for the identifier
    for (;;) {
        // Waits for a run whose gate is open (it may be suspended, or over
        // and waiting for its handle's close, or there may be none), or for
        // the end; an idle worker that waited long enough leaves the pool.
        for (;;) {
            if (self->quit) {
                pthread_detach(pthread_self());
                return nullptr;
            }
            const std::shared_ptr<Run>& job = self->job;
            if (job && !job->finished && job->suspendCount == 0) break;
            if (self->work.wait_for(guard, kIdleLife) == std::cv_status::timeout && !self->job) {
                guard.unlock();
                const bool left = pool().leave(self.get());
                guard.lock();
                if (left) self->quit = true;
            }
        }
        std::shared_ptr<Run> run = self->job;
        guard.unlock();
        errno = 0;
        SetLastError(ERROR_SUCCESS);
        const DWORD code = run->routine(run->parameter);
        guard.lock();
        run->exitCode = code;
        run->retiring = boundToThread || !self->pooled;
        run->finished = true;
        if (run->retiring) {
            // A real thread's end: whoever holds the handle joins it (its
            // thread-local objects go first); nobody, when it is closed.
            if (run->handleClosed) {
                run->detached = true;
                pthread_detach(pthread_self());
            }
            self->job = nullptr;
            guard.unlock();
            self->done.notify_all();
            return nullptr;
        }
        // Otherwise the handle's close parks this worker.
        const bool closed = run->handleClosed;
        if (closed) self->job = nullptr;
        guard.unlock();
        self->done.notify_all();
        if (closed) parkOrRelease(self);
        guard.lock();
    }
}

class ThreadObject : public win32::WaitableObject {
public:
    ThreadObject(std::shared_ptr<Worker> worker, std::shared_ptr<Run> run)
        : WaitableObject(win32::HandleKind::Thread), worker_(std::move(worker)), run_(std::move(run)) {}

    ~ThreadObject() override { release(); }

    DWORD wait(DWORD milliseconds) override {
        bool join;
        {
            std::unique_lock<std::mutex> guard(worker_->lock);
            auto over = [&] { return run_->finished; };
            if (milliseconds == INFINITE) {
                worker_->done.wait(guard, over);
            } else if (!worker_->done.wait_for(guard, std::chrono::milliseconds(milliseconds), over)) {
                return WAIT_TIMEOUT;
            }
            join = run_->retiring && !run_->detached;
        }
        // A worker that ends with its run finishes its thread's clean-up
        // (thread-local destructors) before the wait answers.
        if (join) joinWorker();
        return WAIT_OBJECT_0;
    }

    BOOL close() override {
        release();
        return TRUE;
    }

    DWORD resume() {
        DWORD previous;
        bool opened = false;
        {
            std::lock_guard<std::mutex> guard(worker_->lock);
            previous = run_->suspendCount;
            if (previous > 0 && --run_->suspendCount == 0) opened = true;
        }
        if (opened) worker_->work.notify_one();
        return previous;
    }

    DWORD exitCode() {
        std::lock_guard<std::mutex> guard(worker_->lock);
        return run_->finished ? run_->exitCode : STILL_ACTIVE;
    }

    DWORD threadId() {
        std::lock_guard<std::mutex> guard(worker_->lock);
        return run_->threadId;
    }

private:
    void joinWorker() {
        std::lock_guard<std::mutex> guard(joinLock_);
        if (joined_) return;
        pthread_join(worker_->thread, nullptr);
        joined_ = true;
    }

    // The handle's end. Never waits for a run that goes on; a worker whose
    // run is over goes back to the pool (or is joined when it ends with
    // the run).
    void release() {
        bool join = false;
        bool park = false;
        bool quit = false;
        bool abandoned = false;
        {
            std::lock_guard<std::mutex> guard(worker_->lock);
            if (run_->handleClosed) return;
            run_->handleClosed = true;
            // Never resumed, so never started: it is over here and now.
            if (!run_->finished && run_->suspendCount != 0) {
                run_->finished = true;
                abandoned = true;
            }
            if (run_->finished) {
                if (run_->retiring) {
                    join = !run_->detached;
                } else if (worker_->job == run_) {
                    worker_->job = nullptr;
                    if (worker_->pooled) {
                        park = true;
                    } else {
                        worker_->quit = quit = true;
                    }
                }
            }
        }
        if (abandoned) worker_->done.notify_all();
        if (quit) worker_->work.notify_one();
        if (join) joinWorker();
        if (park) parkOrRelease(worker_);
    }

    std::shared_ptr<Worker> worker_;
    std::shared_ptr<Run> run_;
    std::mutex joinLock_;
    bool joined_ = false;
};

std::shared_ptr<ThreadObject> findThread(HANDLE handle) {
    auto thread = win32::findHandleAs<ThreadObject>(handle, win32::HandleKind::Thread);
    if (!thread) SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

// A new worker for the run; null with the last error set when none starts.
std::shared_ptr<Worker> startWorker(const std::shared_ptr<Run>& run, SIZE_T stackSize) {
    auto worker = std::make_shared<Worker>();
    worker->pooled = stackSize == 0;
    worker->job = run;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0) {
        SIZE_T size = std::max<SIZE_T>(stackSize, static_cast<SIZE_T>(PTHREAD_STACK_MIN));
        pthread_attr_setstacksize(&attributes, size);
    }
    auto* handed = new (std::nothrow) std::shared_ptr<Worker>(worker);
    int failed = handed ? pthread_create(&worker->thread, &attributes, workerMain, handed) : ENOMEM;
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        delete handed;
        SetLastError(failed == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The identifier is the kernel's, known only once the thread runs.
    std::unique_lock<std::mutex> guard(worker->lock);
    worker->done.wait(guard, [&] { return worker->threadId != 0; });
    return worker;
}

}  // namespace

namespace win32 {

void keepThreadToItself() { boundToThread = true; }

}  // namespace win32

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (lpStartAddress == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto run = std::make_shared<Run>();
    run->routine = lpStartAddress;
    run->parameter = lpParameter;
    run->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;

    std::shared_ptr<Worker> worker = dwStackSize == 0 ? pool().take() : nullptr;
    if (worker) {
        {
            std::lock_guard<std::mutex> guard(worker->lock);
            worker->job = run;
            run->threadId = worker->threadId;
        }
        // A suspended run needs no wake-up before its ResumeThread.
        if (run->suspendCount == 0) worker->work.notify_one();
    } else {
        worker = startWorker(run, dwStackSize);
        if (!worker) return nullptr;
    }
    DWORD id = run->threadId;
    HANDLE handle = win32::registerHandle(std::make_shared<ThreadObject>(worker, run));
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
