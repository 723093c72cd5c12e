// Conformance of the thread calls: what the library's Thread class and its
// owners rely on.
#include <gtest/gtest.h>

#include <alloca.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>
#include <win32/thread.h>

namespace {

// A door a thread waits at until the test opens it.
struct Door {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> passed{0};

    void wait() {
        std::unique_lock<std::mutex> guard(lock);
        opened.wait(guard, [&] { return open; });
    }
    void openIt() {
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        opened.notify_all();
    }
};

DWORD WINAPI waitAtDoor(LPVOID parameter) {
    auto* door = static_cast<Door*>(parameter);
    door->wait();
    ++door->passed;
    return 7;
}

DWORD WINAPI answerParameter(LPVOID parameter) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
}

std::atomic<DWORD> seenId{0};
DWORD WINAPI recordOwnId(LPVOID) {
    seenId = GetCurrentThreadId();
    return 0;
}

std::atomic<int> suspendedRuns{0};
DWORD WINAPI countRun(LPVOID) {
    ++suspendedRuns;
    return 0;
}

// The stack the calling thread was given, in bytes.
DWORD WINAPI ownStackSize(LPVOID) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return static_cast<DWORD>(size);
}

// Touches half the default stack at once: a run may go that deep, whatever
// the thread's own storage takes of its stack.
DWORD WINAPI touchHalfTheStack(LPVOID) {
    const std::size_t half = win32::kDefaultThreadStack / 2;
    auto* block = static_cast<volatile char*>(alloca(half));
    for (std::size_t at = 0; at < half; at += 4096) block[at] = 1;
    return block[half - 4096] == 1 ? 5 : 0;
}

DWORD codeOfRun(SIZE_T stackSize, LPTHREAD_START_ROUTINE routine) {
    HANDLE thread = CreateThread(nullptr, stackSize, routine, nullptr, 0, nullptr);
    if (thread == nullptr) return 0;
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

}  // namespace

TEST(CreateThread, SuspendedThreadRunsOnlyAfterResumeThread) {
    Door door;
    door.openIt();  // the routine would finish at once if it ran
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, waitAtDoor, &door, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);

    // Held at the start gate, it cannot end, however long one waits.
    EXPECT_EQ(WaitForSingleObject(thread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(door.passed.load(), 0);

    EXPECT_EQ(ResumeThread(thread), 1u);  // the previous suspend count
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(door.passed.load(), 1);
    EXPECT_EQ(ResumeThread(thread), 0u);  // no longer suspended
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(WaitForSingleObject, TimesOutOnARunningThreadThenSignalsItsEnd) {
    Door door;
    HANDLE thread = CreateThread(nullptr, 0, waitAtDoor, &door, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(thread, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    door.openIt();
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(GetExitCodeThread, AnswersExactlyWhatTheRoutineReturned) {
    // 259 included: the exit code alone cannot tell it from a running thread,
    // the handle's signal can.
    for (DWORD expected : {0u, 1u, 4u, 259u, 0xFFFFFFFFu}) {
        HANDLE thread = CreateThread(nullptr, 0, answerParameter,
                                     reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(expected)), 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        DWORD code = 12345;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, expected);
        EXPECT_TRUE(CloseHandle(thread));
    }
}

TEST(CreateThread, IdentifierIsTheThreadsOwnGetCurrentThreadId) {
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, recordOwnId, nullptr, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(GetThreadId(thread), id);
    ResumeThread(thread);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(seenId.load(), id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_NE(GetCurrentThreadId(), 0u);
    CloseHandle(thread);
}

TEST(CreateThread, HonoursAGivenStackSizeAndRefusesANullRoutine) {
    HANDLE thread = CreateThread(nullptr, 1, answerParameter, reinterpret_cast<LPVOID>(3), 0, nullptr);
    ASSERT_NE(thread, nullptr);  // raised to the system minimum
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(thread);

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CreateThread, ReservesTheProgramsDefaultStackWhenNoSizeIsGiven) {
    // A server's sessions run on threads made with no size: each reserves
    // the program's default, not the stack limit's 8 MiB, again on a pooled
    // thread's later runs; a size given is the size had.
    struct Case {
        SIZE_T asked;
        std::size_t least;
    };
    const Case cases[] = {{0, win32::kDefaultThreadStack},
                          {0, win32::kDefaultThreadStack},
                          {4 * win32::kDefaultThreadStack, 4 * win32::kDefaultThreadStack}};
    for (const Case& one : cases) {
        const std::size_t had = codeOfRun(one.asked, ownStackSize);
        EXPECT_GE(had, one.least) << "asked " << one.asked;
        EXPECT_LT(had, one.least + win32::kDefaultThreadStack / 4) << "asked " << one.asked;
    }
    EXPECT_EQ(codeOfRun(0, touchHalfTheStack), 5u);
}

TEST(CloseHandle, OnARunningThreadLetsItRunToItsEnd) {
    auto door = std::make_shared<Door>();
    // The thread keeps its own reference: the test lets go of everything.
    struct Job {
        std::shared_ptr<Door> door;
        std::shared_ptr<Door> done;
    };
    auto done = std::make_shared<Door>();
    auto* job = new Job{door, done};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            std::unique_ptr<Job> mine(static_cast<Job*>(parameter));
            mine->door->wait();
            mine->done->openIt();
            return 0;
        },
        job, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));

    // The handle is gone at once; the thread is not.
    DWORD code = 0;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(ResumeThread(thread), 0xFFFFFFFFu);
    EXPECT_FALSE(CloseHandle(thread));

    door->openIt();
    done->wait();  // it ran to its end
}

TEST(CloseHandle, OnAThreadNeverResumedEndsItWithoutRunningTheRoutine) {
    int before = suspendedRuns.load();
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, countRun, nullptr, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    // Nobody could resume it any more: it must not wait forever, and its
    // operating-system thread is free for the next run.
    DWORD next = 0;
    HANDLE again = CreateThread(nullptr, 0, recordOwnId, nullptr, 0, &next);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(WaitForSingleObject(again, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(next, id);
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_EQ(suspendedRuns.load(), before);
}

TEST(CreateThread, KeepsTheOperatingSystemThreadForTheNextRunOnceTheHandleIsClosed) {
    DWORD first = 0;
    HANDLE thread = CreateThread(nullptr, 0, recordOwnId, nullptr, 0, &first);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // While the ended run's handle is open no other run shares its id.
    std::vector<HANDLE> others;
    for (int i = 0; i < 4; ++i) {
        DWORD id = 0;
        others.push_back(CreateThread(nullptr, 0, recordOwnId, nullptr, 0, &id));
        ASSERT_NE(others.back(), nullptr);
        EXPECT_NE(id, first);
    }
    for (HANDLE other : others) {
        WaitForSingleObject(other, INFINITE);
        CloseHandle(other);
    }
    EXPECT_TRUE(CloseHandle(thread));
    // Closed, it serves the next run (the pool hands out the latest first).
    DWORD second = 0;
    thread = CreateThread(nullptr, 0, recordOwnId, nullptr, CREATE_SUSPENDED, &second);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetThreadId(thread), second);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);  // suspended until resumed, as a new thread
    ResumeThread(thread);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(seenId.load(), second);
    CloseHandle(thread);
}

namespace {

DWORD WINAPI leaveErrors(LPVOID) {
    SetLastError(ERROR_ACCESS_DENIED);
    errno = EBADF;
    return 0;
}

DWORD WINAPI answerErrors(LPVOID) {
    return GetLastError() == ERROR_SUCCESS && errno == 0 ? 1 : 0;
}

// A thread-local object whose end the test can see.
std::atomic<int> bindingsEnded{0};
struct Binding {
    bool used = false;
    ~Binding() {
        if (used) ++bindingsEnded;
    }
};
thread_local Binding binding;

DWORD WINAPI bindToThread(LPVOID) {
    binding.used = true;
    win32::keepThreadToItself();
    return 0;
}

}  // namespace

TEST(CreateThread, EveryRunStartsWithoutAnErrorLeftByTheRunBefore) {
    HANDLE thread = CreateThread(nullptr, 0, leaveErrors, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = CreateThread(nullptr, 0, answerErrors, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 1u);
    CloseHandle(thread);
}

TEST(WaitForSingleObject, OnAThreadThatKeptStateToItselfAnswersOnceTheThreadIsGone) {
    int before = bindingsEnded.load();
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, bindToThread, nullptr, 0, &id);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // Its thread-local objects have ended, as at a real thread's end.
    EXPECT_EQ(bindingsEnded.load(), before + 1);
    // The join returns once the kernel has cleared the thread's id, a
    // moment before it takes the task's entry away: wait for that.
    std::string task = "/proc/self/task/" + std::to_string(id);
    for (int look = 0; look < 100000 && access(task.c_str(), F_OK) == 0; ++look) usleep(100);
    EXPECT_NE(access(task.c_str(), F_OK), 0);
    CloseHandle(thread);
}

TEST(CreateThread, RunsMoreThreadsAtOnceThanThePoolKeepsAndAgainAfterwards) {
    for (int round = 0; round < 2; ++round) {
        Door door;
        std::vector<HANDLE> threads;
        for (int i = 0; i < 300; ++i) {
            threads.push_back(CreateThread(nullptr, 0, waitAtDoor, &door, 0, nullptr));
            ASSERT_NE(threads.back(), nullptr);
        }
        door.openIt();
        for (HANDLE thread : threads) {
            EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
            DWORD code = 0;
            GetExitCodeThread(thread, &code);
            EXPECT_EQ(code, 7u);
            CloseHandle(thread);
        }
        EXPECT_EQ(door.passed.load(), 300);
    }
}

TEST(WaitForSingleObject, FailsOnAHandleThatIsNotOpen) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7FFFFFF0), INFINITE), WAIT_FAILED);
}
