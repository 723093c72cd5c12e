// Conformance of critical sections and Sleep.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <atomic>
#include <win32/sync.h>
#include <win32/thread.h>

namespace {

// Drives one critical section from several threads and checks who gets in, how deep the owner may
// go, and whether a plain counter survives concurrent increments. Each critical-section test keeps
// a Shared on its own stack and hands its address to the threads, so it waits for them to end
// before it reads the results or leaves scope. The last test needs no shared state: its thread
// sends the measured value back as its exit code.
struct Shared {
    CRITICAL_SECTION lock;
    long counter = 0;
    // -1 means no attempt has been recorded yet, so it cannot be mistaken for FALSE (0) or TRUE
    // (1).
    std::atomic<int> tryResult{-1};
};

DWORD WINAPI tryEnterOnce(LPVOID parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    BOOL entered = TryEnterCriticalSection(&shared->lock);
    // Given back at once, or the thread would end as owner and the section could not be used
    // again.
    if (entered) LeaveCriticalSection(&shared->lock);
    shared->tryResult = entered;
    return 0;
}

DWORD WINAPI addManyTimes(LPVOID parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&shared->lock);
        // Read and write are separate steps on a plain long. Without the section two threads could
        // both read 5 and both write 6, losing one increment.
        long value = shared->counter;
        shared->counter = value + 1;
        LeaveCriticalSection(&shared->lock);
    }
    return 0;
}

// The owner's own try would succeed through re-entry, so the question has to be asked from a
// different thread.
int tryFromAnotherThread(Shared& shared) {
    HANDLE thread = CreateThread(nullptr, 0, tryEnterOnce, &shared, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return shared.tryResult.load();
}

}  // namespace

TEST(CriticalSection, IsReentrantForItsOwnerAndExcludesOthersUntilFullyLeft) {
    Shared shared;
    InitializeCriticalSection(&shared.lock);
    EnterCriticalSection(&shared.lock);
    EnterCriticalSection(&shared.lock);  // the owner enters again without blocking
    // A successful try counts as an entry too: the depth is now three and needs three leaves.
    EXPECT_TRUE(TryEnterCriticalSection(&shared.lock));
    EXPECT_EQ(tryFromAnotherThread(shared), FALSE);

    LeaveCriticalSection(&shared.lock);
    LeaveCriticalSection(&shared.lock);
    EXPECT_EQ(tryFromAnotherThread(shared), FALSE);  // still held once

    LeaveCriticalSection(&shared.lock);
    EXPECT_EQ(tryFromAnotherThread(shared), TRUE);
    DeleteCriticalSection(&shared.lock);
}

TEST(CriticalSection, SerialisesReadModifyWriteAcrossThreads) {
    Shared shared;
    InitializeCriticalSection(&shared.lock);
    HANDLE threads[4];
    for (HANDLE& thread : threads) thread = CreateThread(nullptr, 0, addManyTimes, &shared, 0, nullptr);
    for (HANDLE thread : threads) {
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    EXPECT_EQ(shared.counter, 4 * 20000);
    DeleteCriticalSection(&shared.lock);
}

TEST(Sleep, KeepsTheCallingThreadsTimersFreeOfSlack) {
    // A thread that paces itself by 1 ms pauses (a transfer's blocks) gets 1
    // ms each time, not 1 ms plus the kernel's default 50 us of slack.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            // The slack belongs to the calling thread, so it is read here, after the Sleep, and
            // not in the test's thread. prctl answers in nanoseconds.
            Sleep(1);
            return static_cast<DWORD>(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
        },
        nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD slack = 0;
    GetExitCodeThread(thread, &slack);
    EXPECT_EQ(slack, 1u);
    CloseHandle(thread);
}
