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
// - Each run starts as a new thread does: last error 0, errno 0, and the
//   name encoding of the thread that created it (win32/names.h). A run that
//   left state bound to its thread (keepThreadToItself: a message queue, a
//   capture) ends its worker with it: its thread-local objects are destroyed
//   before the handle is signalled, as at a real thread's end.
// - A handle closed while the run goes on detaches it: the run goes on to
//   its end. A handle closed before the run was resumed ends it without
//   running the routine.
//
// Locks and waits: each worker's lock guards its job and the fields of the
// runs it serves, held only to change or read them, never while waiting;
// the pool's lock guards the idle list, and a worker lock is never held
// while it is taken. Waits are futex waits on a word of their own (a run's
// end, a worker's bell), so a thread woken up does not then queue for a
// lock its waker still holds; a wake-up is a system call only when someone
// sleeps.
#include <win32/thread.h>
#include <win32/names.h>

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Idle workers kept at most, and how long one waits for a run before it ends.
constexpr std::size_t kMaxIdleWorkers = 256;
constexpr DWORD kIdleLifeMs = 10000;

// Owners start short runs and wait for them back to back (a command's
// receiver, its reply's sender): a thread that looks for a moment before it
// sleeps is often found awake, which spares a wake-up through the kernel
// (tens of microseconds on a virtual machine). The look lasts at most this
// long and gives the processor away between looks, so a thread it waits
// for on the same processor runs meanwhile. A short timed wait is a pace (a
// loop that looks at a run every millisecond) and expects to time out: it
// never looks.
constexpr std::uint64_t kSpinNs = 100000;
constexpr DWORD kShortestSpinningWait = 100;

std::uint64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

template <class Ready>
bool spinUntil(Ready ready) {
    static const bool worthIt = sysconf(_SC_NPROCESSORS_ONLN) > 1;
    if (!worthIt) return ready();
    const std::uint64_t until = nowNs() + kSpinNs;
    for (unsigned i = 1;; ++i) {
        if (ready()) return true;
        if ((i & 15) == 0) {
            if (nowNs() >= until) return false;
            sched_yield();
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// Sleeps while *word holds expected, at most milliseconds (INFINITE: no
// limit); returns early for any change, a wake-up or a signal.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, DWORD milliseconds) {
    timespec limit{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            milliseconds == INFINITE ? nullptr : &limit, nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t>& word, int count) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

std::uint64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// A flag that opens once and that threads can wait for: bit 0 open, bit 1
// someone sleeps on it.
class Latch {
public:
    bool isOpen() const { return (word_.load(std::memory_order_acquire) & kOpen) != 0; }

    void open() {
        if ((word_.exchange(kOpen, std::memory_order_acq_rel) & kSleeping) != 0) futexWake(word_, INT_MAX);
    }

    // True once open, false when the time passed first.
    bool wait(DWORD milliseconds) {
        if (milliseconds >= kShortestSpinningWait && spinUntil([&] { return isOpen(); })) return true;
        const std::uint64_t deadline = milliseconds == INFINITE ? 0 : nowMs() + milliseconds;
        for (;;) {
            std::uint32_t seen = word_.load(std::memory_order_acquire);
            if ((seen & kOpen) != 0) return true;
            DWORD left = INFINITE;
            if (milliseconds != INFINITE) {
                const std::uint64_t now = nowMs();
                if (now >= deadline) return false;
                left = static_cast<DWORD>(deadline - now);
            }
            if ((seen & kSleeping) == 0 &&
                !word_.compare_exchange_weak(seen, seen | kSleeping, std::memory_order_acq_rel)) {
                continue;
            }
            futexWait(word_, seen | kSleeping, left);
        }
    }

private:
    static constexpr std::uint32_t kOpen = 1;
    static constexpr std::uint32_t kSleeping = 2;
    std::atomic<std::uint32_t> word_{0};
};

// One run: what one CreateThread asked for, seen through one handle.
struct Run {
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
    win32::NameEncoding names = win32::NameEncoding::ShiftJis;  // the creator's
    DWORD threadId = 0;
    DWORD suspendCount = 0;  // the start gate opens at 0
    bool finished = false;   // the routine returned, or never will
    bool handleClosed = false;
    bool retiring = false;   // the worker ends with this run
    bool detached = false;   // ...and nobody is to join it
    DWORD exitCode = STILL_ACTIVE;  // final before over opens
    Latch over;              // opens when finished: the handle is signalled
};

struct Worker {
    std::mutex lock;
    pthread_t thread{};
    DWORD threadId = 0;
    bool pooled = true;         // default stack: may serve further runs
    bool quit = false;          // leave without another run
    std::shared_ptr<Run> job;   // the run served now; null while idle
    // Rung after every change the worker may wait for (a run to start, the
    // end): a count in the upper bits, bit 0 while the worker sleeps.
    std::atomic<std::uint32_t> bell{0};
    Latch started;              // the identifier is known

    // Called with the lock let go, after the change.
    void ring() {
        if ((bell.fetch_add(2, std::memory_order_acq_rel) & 1) != 0) futexWake(bell, 1);
    }
};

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
    worker->ring();
}

// Waits until the worker has a run whose gate is open (it may have a
// suspended one, or one that is over and waiting for its handle's close, or
// none), or is to quit. An idle worker that waited long enough leaves the
// pool. Answers the run, or null to quit.
std::shared_ptr<Run> nextRun(const std::shared_ptr<Worker>& self) {
    std::unique_lock<std::mutex> guard(self->lock);
    for (;;) {
        if (self->quit) return nullptr;
        if (self->job && !self->job->finished && self->job->suspendCount == 0) return self->job;
        // Read under the lock: every change after it rings the bell, so
        // neither the look nor the sleep below can miss one.
        constexpr std::uint32_t kCount = ~std::uint32_t{1};
        const std::uint32_t rung = self->bell.load(std::memory_order_acquire) & kCount;
        // A run handed over suspended is resumed in a moment: worth a look.
        // An idle worker's next run comes when it comes; looking for it
        // would only burn the processor between a client's requests.
        const bool soon = self->job != nullptr;
        guard.unlock();
        auto changed = [&] { return (self->bell.load(std::memory_order_acquire) & kCount) != rung; };
        if (!soon || !spinUntil(changed)) {
            const std::uint32_t seen = self->bell.fetch_or(1, std::memory_order_acq_rel) | 1;
            const std::uint64_t before = nowMs();
            if ((seen & kCount) == rung) futexWait(self->bell, seen, kIdleLifeMs);
            self->bell.fetch_and(kCount, std::memory_order_acq_rel);
            guard.lock();
            if (!self->job && nowMs() - before >= kIdleLifeMs) {
                guard.unlock();
                const bool left = pool().leave(self.get());
                guard.lock();
                if (left) self->quit = true;
            }
            continue;
        }
        guard.lock();
    }
}

void* workerMain(void* argument) {
    std::shared_ptr<Worker> self;
    {
        auto* handed = static_cast<std::shared_ptr<Worker>*>(argument);
        self = std::move(*handed);
        delete handed;
    }
    {
        std::lock_guard<std::mutex> guard(self->lock);
        self->threadId = GetCurrentThreadId();
        if (self->job) self->job->threadId = self->threadId;
    }
    self->started.open();
    for (;;) {
        std::shared_ptr<Run> run = nextRun(self);
        if (!run) {
            pthread_detach(pthread_self());
            return nullptr;
        }
        errno = 0;
        SetLastError(ERROR_SUCCESS);
        win32::setThreadNameEncoding(run->names);
        const DWORD code = run->routine(run->parameter);
        bool closed;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            run->exitCode = code;
            run->retiring = boundToThread || !self->pooled;
            run->finished = true;
            closed = run->handleClosed;
            if (run->retiring && closed) {
                // Nobody holds the handle to join this thread.
                run->detached = true;
                pthread_detach(pthread_self());
            }
            // With the handle closed already, nobody else parks this worker.
            if (run->retiring || closed) self->job = nullptr;
        }
        run->over.open();
        // A real thread's end: whoever holds the handle joins it (its
        // thread-local objects go first).
        if (run->retiring) return nullptr;
        if (closed) parkOrRelease(self);
    }
}

class ThreadObject : public win32::WaitableObject {
public:
    ThreadObject(std::shared_ptr<Worker> worker, std::shared_ptr<Run> run)
        : WaitableObject(win32::HandleKind::Thread), worker_(std::move(worker)), run_(std::move(run)) {}

    ~ThreadObject() override { release(); }

    DWORD wait(DWORD milliseconds) override {
        if (!run_->over.wait(milliseconds)) return WAIT_TIMEOUT;
        bool join;
        {
            std::lock_guard<std::mutex> guard(worker_->lock);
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
        if (opened) worker_->ring();
        return previous;
    }

    DWORD exitCode() { return run_->over.isOpen() ? run_->exitCode : STILL_ACTIVE; }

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
    // the run). The worker is not woken for it: it sleeps on until its
    // next run comes.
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
        if (abandoned) run_->over.open();
        if (quit) worker_->ring();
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
    SIZE_T size = stackSize != 0 ? stackSize : win32::kDefaultThreadStack;
    size = std::max<SIZE_T>(size, static_cast<SIZE_T>(PTHREAD_STACK_MIN));
    pthread_attr_setstacksize(&attributes, size);
    auto* handed = new (std::nothrow) std::shared_ptr<Worker>(worker);
    int failed = handed ? pthread_create(&worker->thread, &attributes, workerMain, handed) : ENOMEM;
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        delete handed;
        SetLastError(failed == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The identifier is the kernel's, known only once the thread runs.
    worker->started.wait(INFINITE);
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
    run->names = win32::threadNameEncoding();
    run->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;

    std::shared_ptr<Worker> worker = dwStackSize == 0 ? pool().take() : nullptr;
    if (worker) {
        {
            std::lock_guard<std::mutex> guard(worker->lock);
            worker->job = run;
            run->threadId = worker->threadId;
        }
        // A suspended run needs no wake-up before its ResumeThread.
        if (run->suspendCount == 0) worker->ring();
    } else {
        worker = startWorker(run, dwStackSize);
        if (!worker) return nullptr;
    }
    DWORD id;
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        id = run->threadId;
    }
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
