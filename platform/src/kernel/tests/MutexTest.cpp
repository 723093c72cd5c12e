// Conformance of the named mutex as the single-instance test uses it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <win32/sync.h>
#include <win32/thread.h>

extern char** environ;

namespace {

// Unique per test and per run, shaped like the server's own name (a colon,
// blanks) with a Shift_JIS part for good measure.
std::string mutexName(const char* what) {
    static int serial = 0;
    return "__MUTEX_ORVA_TEST:" + std::string(what) + " " + std::to_string(getpid()) + " " +
           std::to_string(++serial) + " \x95\x5C";
}

enum ProbeResult { kCreated = 0, kAlreadyExists = 1, kFailed = 3 };

// Runs this test program again, as another process, to open the mutex.
int probeFromAnotherProcess(const std::string& name) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back("ORVA_MUTEX_PROBE=" + name);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=CreateMutexA.ProbeForAnotherProcess";
    char* argv[] = {program.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// The other process's side: opens the mutex and ends without closing it, as
// a crashing instance would.
TEST(CreateMutexA, ProbeForAnotherProcess) {
    const char* name = std::getenv("ORVA_MUTEX_PROBE");
    if (name == nullptr) GTEST_SKIP() << "runs only as the child of another test";
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
    _exit(mutex == nullptr ? kFailed : GetLastError() == ERROR_ALREADY_EXISTS ? kAlreadyExists : kCreated);
}

TEST(CreateMutexA, NewNameIsCreatedAndOwnedAnExistingOneIsOpenedOnly) {
    std::string name = mutexName("own");
    SetLastError(ERROR_ALREADY_EXISTS);  // must be reset by a creation
    HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    // The second handle was not made owner; the creator was.
    EXPECT_FALSE(ReleaseMutex(second));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_FALSE(ReleaseMutex(first));  // released once only

    // It exists while any handle is open, whichever closed first.
    EXPECT_TRUE(CloseHandle(first));
    HANDLE third = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(third));

    HANDLE again = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(ReleaseMutex(again));
    EXPECT_TRUE(CloseHandle(again));
}

TEST(CreateMutexA, AnotherProcessSeesItAndAProcessEndReleasesIt) {
    std::string name = mutexName("process");
    HANDLE mine = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(probeFromAnotherProcess(name), kAlreadyExists);
    ReleaseMutex(mine);
    CloseHandle(mine);

    // The child creates it and dies holding it: the mutex goes with it.
    EXPECT_EQ(probeFromAnotherProcess(name), kCreated);
    HANDLE after = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(after);
}

TEST(ReleaseMutex, OnlyTheOwningThreadReleases) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, mutexName("thread").c_str());
    ASSERT_NE(mutex, nullptr);
    static HANDLE shared;
    shared = mutex;
    HANDLE other = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return ReleaseMutex(shared) ? 1 : GetLastError(); }, nullptr, 0,
        nullptr);
    WaitForSingleObject(other, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(other, &code);
    CloseHandle(other);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(CreateMutexA, WithoutANameMakesAPrivateMutexEachTime) {
    HANDLE a = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(a, nullptr);
    HANDLE b = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(ReleaseMutex(a));  // not owned
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(ReleaseMutex(reinterpret_cast<HANDLE>(0x7FFFFFF0)), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(a);
    CloseHandle(b);
}

TEST(OpenMutexA, OpensOnlyAMutexThatExistsAndNeverCreatesOne) {
    std::string name = mutexName("open");
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenMutexA(0, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The failed open made nothing: a creation still finds the name new.
    HANDLE created = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    HANDLE opened = OpenMutexA(0, FALSE, name.c_str());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(ReleaseMutex(opened));  // opening grants no ownership
    // The opened handle alone keeps it in existence.
    EXPECT_TRUE(ReleaseMutex(created));
    EXPECT_TRUE(CloseHandle(created));
    HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(again);
    CloseHandle(opened);
    EXPECT_EQ(OpenMutexA(0, FALSE, name.c_str()), nullptr);
}
