/*
 * Drives Thread through its whole life: holding nothing, started suspended, resumed, waited for,
 * started again, terminated and closed. Two derived classes supply the bodies. GateThread stays
 * inside run() until letGo() opens its gate, which lets a test look at a thread that is surely
 * still running; ResultThread returns at once with a chosen result. Both call close() in their own
 * destructors, because run() uses members of the derived class that are gone when the base
 * destructor starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "orva3/windows/Thread/Thread.h"

using orva3::windows::Thread;

namespace {

// A thread whose run() waits until the test lets it go, then answers a
// chosen result.
class GateThread : public Thread {
public:
    explicit GateThread(int result = 0) : result_(result) {}
    // The gate is opened first: close() waits without limit for a resumed thread, and would never
    // return while run() stood at the gate.
    ~GateThread() override {
        letGo();
        close();
    }

    int run() override {
        ++runs;
        std::unique_lock<std::mutex> guard(lock_);
        // The condition is tested before sleeping and after each wake-up, so a letGo() that came
        // before the wait is not missed and a spurious wake-up does not open the gate.
        opened_.wait(guard, [&] { return open_; });
        returned = true;
        return result_;
    }

    void letGo() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            open_ = true;
        }
        // Notified after the lock is released, so the woken thread can take it at once.
        opened_.notify_all();
    }

    // Atomic because the test reads it while run() may be writing it on the other thread; the same
    // holds for returned.
    std::atomic<int> runs{0};
    std::atomic<bool> returned{false};

private:
    int result_;
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

class ResultThread : public Thread {
public:
    explicit ResultThread(int result) : result_(result) {}
    ~ResultThread() override { close(); }
    int run() override {
        // Recorded from inside the new thread, to be compared with the identifier that start()
        // answered.
        seenId = GetCurrentThreadId();
        return result_;
    }

    std::atomic<DWORD> seenId{0};

private:
    int result_;
};

}  // namespace

TEST(Thread, FreshObjectHoldsNoThread) {
    ResultThread thread(5);
    EXPECT_EQ(thread.resume(), 0u);
    EXPECT_EQ(thread.wait(0), 0u);
    // With no thread held even an unlimited wait returns at once; otherwise the test would hang
    // here.
    EXPECT_EQ(thread.wait(INFINITE), 0u);
    EXPECT_EQ(thread.getExitCode(), 0u);
    EXPECT_EQ(thread.terminate(static_cast<DWORD>(-1)), 0);
    EXPECT_EQ(thread.close(), 1);
    EXPECT_EQ(thread.getThreadId(), 0u);
    EXPECT_FALSE(thread.isEnded());
}

TEST(Thread, StartedSuspendedRunsAfterResumeAndReportsItsResult) {
    GateThread thread(3);
    DWORD id = thread.start(CREATE_SUSPENDED, 0, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(thread.getThreadId(), id);
    EXPECT_EQ(thread.getExitCode(), STILL_ACTIVE);
    EXPECT_EQ(thread.wait(0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Still suspended, so run() has not been entered and the time-out above does not come from the
    // gate.
    EXPECT_EQ(thread.runs.load(), 0);

    EXPECT_EQ(thread.resume(), 1u);
    EXPECT_EQ(thread.wait(0), static_cast<DWORD>(WAIT_TIMEOUT));  // waiting at the gate
    EXPECT_EQ(thread.getExitCode(), STILL_ACTIVE);
    EXPECT_FALSE(thread.isEnded());

    thread.letGo();
    EXPECT_EQ(thread.wait(INFINITE), 0u);
    EXPECT_TRUE(thread.isEnded());
    EXPECT_EQ(thread.getExitCode(), 3u);
    EXPECT_EQ(thread.wait(0), 0u);
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(Thread, ExitCodeIsExactlyRunsResultAndEndedTellsA259FromARunningThread) {
    // As an exit code, -1 becomes 0xFFFFFFFF, hence the cast below. 259 equals STILL_ACTIVE, so
    // for that result only isEnded() shows that the thread has finished.
    for (int result : {0, -1, 1, 2, 3, 4, 259}) {
        ResultThread thread(result);
        thread.start(CREATE_SUSPENDED, 0, nullptr);
        EXPECT_FALSE(thread.isEnded());
        thread.resume();
        ASSERT_EQ(thread.wait(static_cast<DWORD>(-1)), 0u) << result;  // -1: no limit
        EXPECT_EQ(thread.getExitCode(), static_cast<DWORD>(result)) << result;
        EXPECT_TRUE(thread.isEnded()) << result;
    }
}

TEST(Thread, StartingAgainReleasesTheFirstThreadAndHoldsTheSecond) {
    ResultThread thread(8);
    DWORD first = thread.start(CREATE_SUSPENDED, 0, nullptr);
    thread.resume();
    thread.wait(INFINITE);
    EXPECT_EQ(thread.seenId.load(), first);
    // The first thread's handle goes; its identifier may then come back.
    DWORD second = thread.start(CREATE_SUSPENDED, 0, nullptr);
    EXPECT_NE(second, 0u);
    EXPECT_EQ(thread.getThreadId(), second);
    // The first run left the ended flag set; start() must clear it, or the suspended second thread
    // would look finished.
    EXPECT_FALSE(thread.isEnded());
    EXPECT_EQ(thread.getExitCode(), STILL_ACTIVE);
    thread.resume();
    EXPECT_EQ(thread.wait(INFINITE), 0u);
    EXPECT_EQ(thread.getExitCode(), 8u);
    EXPECT_EQ(thread.seenId.load(), second);
    EXPECT_EQ(thread.close(), 1);
    EXPECT_EQ(thread.getExitCode(), 0u);  // nothing held any more
    // close() gives up the handle but leaves the identifier of the last thread in place.
    EXPECT_EQ(thread.getThreadId(), second);
}

TEST(Thread, CloseAndTerminateWaitForRunToReturnInsteadOfKillingIt) {
    // The owner unblocks run() from elsewhere while close() / terminate()
    // waits; whenever they return, run() must have returned.
    for (bool useTerminate : {false, true}) {
        GateThread thread(4);
        thread.start(CREATE_SUSPENDED, 0, nullptr);
        thread.resume();
        std::atomic<bool> returnedFirst{false};
        Thread* raw = &thread;
        // Calls close() or terminate() on the gate thread from a second thread, since the call
        // blocks until the test opens the gate. It notes whether run() had returned by the time
        // the call came back. Declared after the objects it points to, it is destroyed before
        // them, and its destructor waits for its own run().
        struct Closer : Thread {
            Thread* target;
            bool useTerminate;
            std::atomic<bool>* returnedFirst;
            GateThread* gate;
            ~Closer() override { close(); }
            int run() override {
                int answer = useTerminate ? target->terminate(static_cast<DWORD>(-1)) : target->close();
                *returnedFirst = gate->returned.load();
                return answer;
            }
        } closer;
        closer.target = raw;
        closer.useTerminate = useTerminate;
        closer.returnedFirst = &returnedFirst;
        closer.gate = &thread;
        closer.start(CREATE_SUSPENDED, 0, nullptr);
        closer.resume();
        // May come before or after the closer has begun to wait; the result must be the same in
        // both orders.
        thread.letGo();
        // From the closer's start until this wait ends the test calls only letGo() on the gate
        // thread, because the handle fields that close() changes have no guard between threads.
        EXPECT_EQ(closer.wait(INFINITE), 0u);
        // Both calls answer 1 when a thread is held, and close() always does, so the closer's exit
        // code is 1 in either round.
        EXPECT_EQ(closer.getExitCode(), 1u);
        EXPECT_TRUE(returnedFirst.load());
        // After close() no thread is held and the exit code would be 0, so these checks apply only
        // to the terminate round.
        if (useTerminate) {
            // terminate ends the owner's use but keeps the handle for close.
            EXPECT_TRUE(thread.isEnded());
            EXPECT_EQ(thread.getExitCode(), 4u);
        }
    }
}

TEST(Thread, ANeverResumedThreadClosesWithoutRunning) {
    GateThread thread;
    thread.start(CREATE_SUSPENDED, 0, nullptr);
    // Answers 1 because a thread is held, yet does not wait: one that was never resumed would
    // never end, and the wait would last for ever.
    EXPECT_EQ(thread.terminate(static_cast<DWORD>(-1)), 1);
    EXPECT_EQ(thread.close(), 1);
    EXPECT_EQ(thread.runs.load(), 0);
    // And the destructor of one never resumed does not hang either.
    auto* again = new GateThread;
    // Deleted while still suspended, so its destructor opens a gate nobody stands at and close()
    // releases the handle without waiting.
    again->start(CREATE_SUSPENDED, 0, nullptr);
    delete again;
}
