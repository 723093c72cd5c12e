// One message queue per thread: posted messages, messages sent from other
// threads, timers and paint. A thread waiting in SendMessage keeps running
// what other threads send to it, so two threads sending to each other never
// deadlock. A send to a thread that has ended, or whose GetMessage loop has
// seen WM_QUIT, answers 0 at once.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <unordered_map>

#include <exception>

#include <win32/thread.h>

#include "CrossProcess.h"
#include "View.h"
#include "WindowManager.h"

namespace win32::user {

namespace {

// The live queues by thread id, read and changed with mutex() held. A queue can outlive its entry,
// because windows, sends under way and the thread's holder share ownership of it.
std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>& registry() {
    static auto* r = new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>;
    return *r;
}

// Atomic because nowMs reads both with and without mutex() held.
std::atomic<bool> fakeClock{false};
std::atomic<std::uint64_t> fakeNow{0};

// Call with mutex() held: the sender tests done under the same mutex and waits on its own queue's
// signal, so it cannot miss the change or read result too early.
void completeLocked(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
    sm->result = result;
    sm->done = true;
    if (sm->sender) sm->sender->cv.notify_all();
}

// Answers 0 to the sends that have not started to run, which frees their senders from the wait in
// SendMessageA.
void failIncomingLocked(ThreadQueue& q) {
    while (!q.incoming.empty()) {
        completeLocked(q.incoming.front(), 0);
        q.incoming.pop_front();
    }
}

// Ends the thread's part in the window manager when the thread ends.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue) return;
        {
            std::lock_guard lock(mutex());
            // Clearing alive and failing the waiting sends happen under one lock: a later send
            // sees alive false and returns, an earlier one is already in incoming and gets its
            // answer here.
            queue->alive = false;
            failIncomingLocked(*queue);
            auto& r = registry();
            auto it = r.find(queue->threadId);
            if (it != r.end() && it->second == queue) r.erase(it);
        }
        forgetWindowsOfThread(queue->threadId);
    }
};

thread_local QueueHolder holder;
thread_local int sendDepth = 0;
thread_local std::exception_ptr deferred;

// Climbs from hwnd through its parents. The comparison comes before the lookup, so hwnd equal to
// filter matches even if that window is already gone.
bool isSelfOrDescendantLocked(HWND hwnd, HWND filter) {
    for (HWND h = hwnd; h;) {
        if (h == filter) return true;
        auto w = findLocked(h);
        h = w ? w->parent : nullptr;
    }
    return false;
}

bool matches(const MSG& m, HWND filter, UINT min, UINT max) {
    // With a filter window set, a thread message (null hwnd) does not match.
    if (filter && !isSelfOrDescendantLocked(m.hwnd, filter)) return false;
    if (min == 0 && max == 0) return true;
    return m.message >= min && m.message <= max;
}

// One ancestor without WS_VISIBLE is enough to hold WM_PAINT back from the whole subtree; the
// windows stay invalid and are painted once it is shown.
bool visibleLocked(const Window& w) {
    for (const Window* p = &w; p;) {
        if (!(p->style & WS_VISIBLE)) return false;
        auto parent = p->parent ? findLocked(p->parent) : nullptr;
        p = parent.get();
    }
    return true;
}

// Waits for the queue to be signalled, at most timeoutMs (-1: no limit). The
// toolkit's thread runs the view's events meanwhile.
void waitLocked(ThreadQueue& q, std::unique_lock<std::mutex>& lock, int timeoutMs, bool toolkitThread) {
    if (toolkitThread) {
        // Set before the mutex is released, so a notify_all in that gap also calls the view's
        // wake: a thread waiting in the view does not hear the condition variable.
        q.cv.viewWaits = true;
        lock.unlock();
        view().waitForEvents(timeoutMs);
        lock.lock();
        q.cv.viewWaits = false;
    } else if (timeoutMs >= 0) {
        q.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs));
    } else {
        q.cv.wait(lock);
    }
}

// Runs one sent message on the receiving thread; call it without mutex(). The sender is answered
// on both paths, with the procedure's result or with 0 if it throws. The exception then goes up
// the receiver's stack, not the sender's.
void runIncoming(const std::shared_ptr<SentMessage>& sm) {
    LRESULT result = 0;
    ++sendDepth;
    try {
        result = callProcedure(sm->hwnd, sm->message, sm->wParam, sm->lParam);
    } catch (...) {
        --sendDepth;
        std::lock_guard lock(mutex());
        completeLocked(sm, 0);
        throw;
    }
    --sendDepth;
    std::lock_guard lock(mutex());
    completeLocked(sm, result);
}

}  // namespace

// Notify with mutex() held, since it guards viewWaits.
void QueueSignal::notify_all() {
    cv.notify_all();
    if (viewWaits) view().wake();
}

bool postInput(DWORD threadId, const MSG& input) {
    std::shared_ptr<ThreadQueue> q;
    // With a window, its own queue is used and threadId is ignored. The other branch must not hold
    // the mutex, because currentQueue and queueOfThread lock it themselves; alive is therefore
    // tested under a second lock.
    if (input.hwnd) {
        std::lock_guard lock(mutex());
        auto w = findLocked(input.hwnd);
        if (w) q = w->queue;
    } else {
        q = threadId == currentThreadId() ? currentQueue() : queueOfThread(threadId);
    }
    std::lock_guard lock(mutex());
    if (!q || !q->alive) return false;
    MSG m = input;
    m.time = static_cast<DWORD>(nowMs());
    q->input.push_back(m);
    q->cv.notify_all();
    return true;
}

DWORD currentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

// The first call on a thread makes its queue and locks mutex(), which is not recursive, so callers
// fetch the queue before they lock. Later calls answer from the holder without locking.
std::shared_ptr<ThreadQueue> currentQueue() {
    if (!holder.queue) {
        // The queue ends with the thread: the thread must not serve another run.
        win32::keepThreadToItself();
        auto q = std::make_shared<ThreadQueue>();
        q->threadId = currentThreadId();
        std::lock_guard lock(mutex());
        registry()[q->threadId] = q;
        holder.queue = q;
    }
    return holder.queue;
}

// Null when that thread has not made a queue yet or its queue has ended.
std::shared_ptr<ThreadQueue> queueOfThread(DWORD threadId) {
    std::lock_guard lock(mutex());
    auto it = registry().find(threadId);
    return it == registry().end() ? nullptr : it->second;
}

void postLocked(ThreadQueue& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<DWORD>(nowMs());
    q.posted.push_back(m);
    q.cv.notify_all();
}

void wakeAllQueues() {
    std::lock_guard lock(mutex());
    // Sleeping threads wake to compare their timers with the changed clock.
    for (auto& [id, q] : registry()) q->cv.notify_all();
}

std::uint64_t nowMs() {
    if (fakeClock) return fakeNow;
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setFakeClock(bool fake) {
    // Read before the switch, so the clock does not jump: turned on at 5000, the fake clock stands
    // at 5000 until advanceFakeClock moves it.
    fakeNow = nowMs();
    fakeClock = fake;
    wakeAllQueues();
}

void advanceFakeClock(DWORD ms) {
    fakeNow += ms;
    wakeAllQueues();
}

void invalidateLocked(Window& w) {
    // invalidCount counts windows, not calls: invalidating one window twice adds 1, and
    // validateLocked takes that 1 back once. fetchMessage skips its search for windows to paint at
    // 0, so a change of the flag that bypasses this pair could lose paints.
    if (w.invalid) return;
    w.invalid = true;
    if (w.queue) {
        ++w.queue->invalidCount;
        w.queue->cv.notify_all();
    }
}

void validateLocked(Window& w) {
    if (!w.invalid) return;
    w.invalid = false;
    if (w.queue) --w.queue->invalidCount;
}

LRESULT callProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (!w) return 0;
        // Copied so that the mutex is free during the call: the procedure may send, post or set
        // timers, and these lock it again.
        proc = w->proc;
    }
    return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProcA(hwnd, message, wParam, lParam);
}

// Parks an exception for this thread; its next fetchMessage rethrows it before handing out a
// message. Another one parked before that replaces it.
void deferException(std::exception_ptr error) { deferred = std::move(error); }

namespace {

// A key message taken from the input: the key is down from its WM_KEYDOWN
// to its WM_KEYUP, as GetKeyState reports it to the code that handles them.
void noteKey(ThreadQueue& q, const MSG& m) {
    if (m.wParam >= 256) return;
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) q.keysDown.set(m.wParam);
    else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) q.keysDown.reset(m.wParam);
}

}  // namespace

// Scans in a fixed order: parked exception, sent messages, posted messages, quit, input, timers,
// paint. After a wait the scan starts again from the top, so a posted message that arrives
// meanwhile still goes ahead of a timer. Without remove the message found stays for the next call;
// without wait, false means nothing matched.
bool fetchMessage(MSG* msg, HWND filter, UINT min, UINT max, bool remove, bool wait) {
    View& v = view();
    const bool toolkitThread = v.runsEventsHere();
    // Runs before the mutex is taken, so code called from the events can post or invalidate, and
    // the scan below finds the result.
    if (toolkitThread) v.pollEvents();
    auto q = currentQueue();
    std::unique_lock lock(mutex());
    // Fetching again reopens the queue to sends from other threads, which SendMessageA refuses
    // after GetMessageA has returned WM_QUIT.
    q->loopEnded = false;
    for (;;) {
        if (deferred) {
            auto error = std::move(deferred);
            deferred = nullptr;
            lock.unlock();
            std::rethrow_exception(error);
        }
        // Sent messages go straight to their procedure, whatever the filter, and are not returned.
        // Each leaves the queue before the unlock, so a nested fetchMessage inside the procedure
        // does not run it twice.
        while (!q->incoming.empty()) {
            auto sm = q->incoming.front();
            q->incoming.pop_front();
            lock.unlock();
            runIncoming(sm);
            lock.lock();
        }
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (!matches(*it, filter, min, max)) continue;
            *msg = *it;
            if (remove) q->posted.erase(it);
            return true;
        }
        // Quit is a flag, not an entry in posted: matching posted messages come out before it even
        // if they were posted later, and neither filter nor range holds it back.
        if (q->quitPosted) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(q->quitCode);
            if (remove) q->quitPosted = false;
            return true;
        }
        for (auto it = q->input.begin(); it != q->input.end(); ++it) {
            if (!matches(*it, filter, min, max)) continue;
            *msg = *it;
            if (remove) {
                q->input.erase(it);
                // Only removal changes the key state; a peek that leaves the message in place must
                // not.
                noteKey(*q, *msg);
            }
            return true;
        }
        std::uint64_t now = nowMs();
        bool timerRange = (min == 0 && max == 0) || (WM_TIMER >= min && WM_TIMER <= max);
        std::uint64_t nextDue = UINT64_MAX;
        for (auto& t : q->timers) {
            if (filter && !(t.hwnd && isSelfOrDescendantLocked(t.hwnd, filter))) continue;
            if (!timerRange) continue;
            if (t.due <= now) {
                *msg = MSG{};
                msg->hwnd = t.hwnd;
                msg->message = WM_TIMER;
                msg->wParam = t.id;
                msg->lParam = reinterpret_cast<LPARAM>(t.proc);
                msg->time = static_cast<DWORD>(now);
                // Counted from now, not from the old due time, so late ticks merge: with elapse
                // 100 and due 1000, a fetch at 1350 gives one WM_TIMER and the next is due at
                // 1450. An elapse of 0 counts as 1, or the timer would be due again at once and
                // keep paint from its turn.
                if (remove) t.due = now + (t.elapse ? t.elapse : 1);
                return true;
            }
            nextDue = std::min(nextDue, t.due);
        }
        bool paintRange = (min == 0 && max == 0) || (WM_PAINT >= min && WM_PAINT <= max);
        // WM_PAINT is not used up, even with remove: it comes back until validateLocked clears the
        // window's flag. Hidden windows are in the count but are passed over.
        if (paintRange && q->invalidCount > 0) {
            for (auto& w : allWindowsLocked()) {
                if (w->queue != q || !w->invalid || !visibleLocked(*w)) continue;
                if (filter && !isSelfOrDescendantLocked(w->handle, filter)) continue;
                *msg = MSG{};
                msg->hwnd = w->handle;
                msg->message = WM_PAINT;
                msg->time = static_cast<DWORD>(now);
                return true;
            }
        }
        if (!wait) return false;
        int timeoutMs = -1;
        // Timers already due have returned, so nextDue lies after now: 1250 against 1000 waits 250
        // ms, and the cap keeps the value within int. Under the fake clock real time brings no
        // timer closer, so the wait has no limit and advanceFakeClock wakes it.
        if (nextDue != UINT64_MAX && !fakeClock) timeoutMs = static_cast<int>(std::min<std::uint64_t>(nextDue - now, 1u << 30));
        waitLocked(*q, lock, timeoutMs, toolkitThread);
    }
}

void notifyParentCommand(HWND control, WORD code) {
    HWND parent = parentOf(control);
    if (!parent) return;
    // The id goes in the low word and the code in the high word: id 5 with code 3 gives
    // 0x00030005.
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

LRESULT notifyParent(HWND control, NMHDR* header, UINT code) {
    HWND parent = parentOf(control);
    if (!parent) return 0;
    // Fills the header at the start of the caller's notification data; the parent's answer is the
    // result, or 0 without a parent.
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header->code = code;
    return SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

void killTimersOfLocked(Window& w) {
    if (!w.queue) return;
    // Timers live in the queue, not in the window, so without this they would go on producing
    // WM_TIMER for a handle that is gone.
    std::erase_if(w.queue->timers, [&](const Timer& t) { return t.hwnd == w.handle; });
}

}  // namespace win32::user

using namespace win32::user;

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (remote::isAlias(hwnd)) return remote::send(hwnd, message, wParam, lParam);
    auto self = currentQueue();
    std::unique_lock lock(mutex());
    auto w = findLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto target = w->queue;
    // A send within the thread is a plain call: it bypasses the queue and leaves sendDepth alone.
    if (target == self) {
        lock.unlock();
        return callProcedure(hwnd, message, wParam, lParam);
    }
    if (!target || !target->alive || target->loopEnded) return 0;
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->message = message;
    sm->wParam = wParam;
    sm->lParam = lParam;
    sm->sender = self;
    target->incoming.push_back(sm);
    target->cv.notify_all();
    // While it waits, the thread runs sends that reach it, but not its posted messages, input,
    // timers or paint. If such a run throws, this call is left early; sm is shared, so the target
    // can still complete it.
    while (!sm->done) {
        if (!self->incoming.empty()) {
            auto in = self->incoming.front();
            self->incoming.pop_front();
            lock.unlock();
            runIncoming(in);
            lock.lock();
            continue;
        }
        // completeLocked signals the sender's queue, so the wait is on self and not on target.
        // Other news raises the same signal, hence the loop on done.
        self->cv.wait(lock);
    }
    return sm->result;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) return PostThreadMessageA(currentThreadId(), message, wParam, lParam);
    if (remote::isAlias(hwnd)) return remote::post(hwnd, message, wParam, lParam);
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!w->queue || !w->queue->alive) return FALSE;
    postLocked(*w->queue, hwnd, message, wParam, lParam);
    return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    // The caller's own queue is made if needed; another thread can be reached only once it has
    // made one itself.
    std::shared_ptr<ThreadQueue> q =
        threadId == currentThreadId() ? currentQueue() : queueOfThread(threadId);
    std::lock_guard lock(mutex());
    if (!q || !q->alive) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    postLocked(*q, nullptr, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    auto q = currentQueue();
    std::lock_guard lock(mutex());
    q->quitPosted = true;
    // A second call before the quit is fetched replaces the exit code.
    q->quitCode = exitCode;
    q->cv.notify_all();
}

// Answers FALSE for WM_QUIT and -1 for a null msg or a filter window that does not exist. A loop
// that tests only for non-zero therefore keeps going on -1.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    fetchMessage(msg, hwnd, filterMin, filterMax, true, true);
    if (msg->message != WM_QUIT) return TRUE;
    auto q = currentQueue();
    std::lock_guard lock(mutex());
    q->loopEnded = true;
    failIncomingLocked(*q);
    return FALSE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) return FALSE;
    // A WM_QUIT fetched here does not set loopEnded, so other threads can still send to this one.
    return fetchMessage(msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

BOOL WaitMessage() {
    auto q = currentQueue();
    std::unique_lock lock(mutex());
    if (q->posted.empty() && q->input.empty() && q->incoming.empty() && !q->quitPosted) {
        bool toolkitThread = false;
        {
            lock.unlock();
            toolkitThread = view().runsEventsHere();
            lock.lock();
        }
        waitLocked(*q, lock, -1, toolkitThread);
    }
    return TRUE;
}

// The character is posted, and fetchMessage looks at posted messages before input, so it arrives
// before the next key is taken.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    // A key with Alt held types a system character (a mnemonic's letter).
    const UINT typed = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    std::string chars;
    if (view().translateKey(*msg, chars)) {
        // The view knows what the key typed (a double-byte character comes
        // as its lead byte, then its trail byte).
        for (unsigned char c : chars) PostMessageA(msg->hwnd, typed, c, msg->lParam & 0xFFFFFFFF);
        return chars.empty() ? FALSE : TRUE;
    }
    // Used when the view gives no translation. Letters come out in lower case, 'A' (65) as 'a'
    // (97); a key outside the cases below leaves ch at -1 and posts nothing.
    WPARAM vk = msg->wParam;
    int ch = -1;
    if (vk >= '0' && vk <= '9') ch = static_cast<int>(vk);
    else if (vk >= 'A' && vk <= 'Z') ch = static_cast<int>(vk - 'A' + 'a');
    else if (vk == VK_SPACE || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)
        ch = static_cast<int>(vk);
    // Ctrl+BackSpace deletes a word through its key: it types nothing.
    else if (vk == VK_BACK && GetKeyState(VK_CONTROL) >= 0)
        ch = static_cast<int>(vk);
    if (ch < 0) return FALSE;
    return PostMessageA(msg->hwnd, typed, static_cast<WPARAM>(ch), msg->lParam);
}

LRESULT DispatchMessageA(const MSG* msg) {
    // This message has no window, so it must be caught before the null hwnd test below drops it.
    if (msg && !msg->hwnd && msg->message == viewActionMessage) {
        view().runAction(msg->wParam);
        return 0;
    }
    if (!msg || !msg->hwnd) return 0;
    if (!isOwnThread(msg->hwnd)) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// A depth rather than a flag, because runIncoming can nest: when an inner message ends, the outer
// one is still being handled.
BOOL InSendMessage() { return sendDepth > 0 ? TRUE : FALSE; }

SHORT GetKeyState(int key) {
    if (key < 0 || key >= 256) return 0;
    auto q = currentQueue();
    std::lock_guard lock(mutex());
    // 0x8000 is negative as a SHORT, which is why TranslateMessage reads >= 0 as Ctrl being up.
    // The state follows the key messages this thread has removed, not the keyboard at this moment.
    return q->keysDown.test(static_cast<size_t>(key)) ? static_cast<SHORT>(0x8000) : 0;
}

UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name) return 0;
    static std::mutex m;
    static std::unordered_map<std::string, UINT>* names = new std::unordered_map<std::string, UINT>;
    std::lock_guard lock(m);
    std::string key;
    // Names are compared without regard to ASCII case: "Foo" registered first gets 0xC000, "FOO"
    // gets the same id and "Bar" gets 0xC001. Entries are not removed, so the map's size gives an
    // unused id.
    for (const char* p = name; *p; ++p) key += (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
    auto it = names->find(key);
    if (it != names->end()) return it->second;
    UINT id = 0xC000 + static_cast<UINT>(names->size());
    (*names)[key] = id;
    return id;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    auto q = currentQueue();
    std::lock_guard lock(mutex());
    if (hwnd) {
        auto w = findLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->queue != q) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    } else {
        // A thread timer gets an id of its own.
        static UINT_PTR nextThreadTimer = 0x7F00;
        // The id passed in is ignored; the first thread timer gets 0x7F01. The counter is guarded
        // by mutex().
        id = ++nextThreadTimer;
    }
    // Window and id together identify a timer, so setting the same pair again replaces the old one
    // and restarts its time.
    std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    Timer t;
    t.hwnd = hwnd;
    t.id = id;
    t.elapse = elapse;
    t.proc = proc;
    t.due = nowMs() + (elapse ? elapse : 1);
    q->timers.push_back(t);
    q->cv.notify_all();
    // 0 means failure, so a window timer with id 0 answers 1; it is still stored under 0, and
    // KillTimer needs that 0.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::shared_ptr<ThreadQueue> q;
    std::lock_guard lock(mutex());
    if (hwnd) {
        auto w = findLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = w->queue;
    } else {
        // Read directly, because currentQueue could lock the mutex already held here; a thread
        // without a queue has no timer to stop.
        q = holder.queue;
    }
    if (!q) return FALSE;
    auto n = std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return n ? TRUE : FALSE;
}
