// Processes: what the launcher needs of CreateProcessA (a relative program
// started in another working directory, its exit code, no zombie left when
// its handles go first) and what the removal wizard needs of the process
// list (ids, opening a process, its program file, its exit code).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <win32/file.h>
#include <win32/psapi.h>

#include "../../kernel/tests/FileTestSupport.h"

// POSIX leaves this variable for the program to declare; spawnPlain passes it on so that the
// sleeper inherits the test's own environment.
extern char** environ;

namespace {

// Outcome of one CreateProcessA call. The last error is saved with it, because later calls made by
// a test could overwrite the thread's value.
struct Started {
    PROCESS_INFORMATION info{};
    BOOL ok = FALSE;
    DWORD error = 0;
};

// Runs CreateProcessA with fixed startup data and returns the result, the handles and the error
// together. On success the caller owns both handles in info and releases them with closeBoth.
Started start(const char* program, const char* commandLine, const char* directory, LPVOID environment = nullptr,
              DWORD flags = 0) {
    STARTUPINFOA startup{};
    startup.cb = 68;
    // Under the Win32 contract wShowWindow counts only while this flag is set.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = 5;
    // CreateProcessA takes a writable command line, so the literal is copied into a string of our
    // own; a null pointer becomes an empty line.
    std::string line = commandLine ? commandLine : "";
    Started s;
    // Cleared first, so that a failure which sets no error shows up as 0 and not as the value of
    // an earlier call.
    SetLastError(0);
    s.ok = CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, flags, environment, directory, &startup,
                          &s.info);
    s.error = GetLastError();
    return s;
}

// Closing the handles does not end the process. The zombie test relies on this to drop them while
// the child still runs.
void closeBoth(const PROCESS_INFORMATION& info) {
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
}

// A process of this test that is not started through the layer.
pid_t spawnPlain(const char* seconds) {
    // posix_spawn wants an array of non-const char pointers, hence the two local strings. The
    // result is a direct child of the test, so whoever calls this must reap it with waitpid; -1
    // means that nothing was started.
    std::string sleeper = "/bin/sleep";
    std::string time = seconds;
    char* argv[] = {sleeper.data(), time.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, sleeper.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// "R", "S", "Z"... of /proc/PID/stat; empty once the process is gone.
std::string stateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return "";
    // The second field is the program name in parentheses and may itself hold spaces or a closing
    // parenthesis, so the search runs from the end. In "42 (sh) Z 1" the last one is at index 6
    // and the state letter at 8.
    size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? "" : text.substr(close + 2, 1);
}

// Adds runnable scripts to the temporary folder. The scripts write what they saw into files there,
// which the tests read back once the child has ended.
class ProcessTest : public TempFolder {
protected:
    // A shell script that records its working directory and arguments.
    void writeScript(const std::string& relative, const std::string& body) {
        writeFile(relative, "#!/bin/sh\n" + body);
        // The execute bits make the script startable; the failure test leaves them off its plain
        // file to provoke ERROR_ACCESS_DENIED. A failed ASSERT here returns from this helper only,
        // and the calling test goes on.
        ASSERT_EQ(::chmod(lx(relative).c_str(), 0755), 0);
    }
};

}  // namespace

TEST(SplitCommandLine, FollowsTheWin32Rules) {
    // Blanks and tabs separate tokens except inside quotes, and an empty pair of quotes still
    // makes a token. Backslashes are special only before a quote: an even run is halved and the
    // quote opens or closes, an odd run leaves a literal quote. So a\\"b c" gives a\b c, a\"b
    // gives a"b, while a\\b keeps both backslashes.
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x\" -v", {"C:\\Program Files\\x", "-v"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a\\\\b", {"a\\\\b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\"b", {"a\"b"}},
    };
    // The input line is printed on a mismatch, since the loop would otherwise not tell which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(win32::splitCommandLine(c.line), c.tokens) << c.line;
}

TEST_F(ProcessTest, CreateProcessAStartsARelativeProgramInTheGivenDirectory) {
    makeDir("tool");
    makeDir("work");
    // The script leaves three traces to check: its working directory, each argument in brackets on
    // a line of its own so that word splitting shows, and an exit code other than 0.
    writeScript("tool/run", "pwd > where.txt\nfor a in \"$@\"; do echo \"[$a]\"; done > args.txt\nexit 3\n");
    // This moves the whole test process, and gives the relative program and directory below a
    // known starting point.
    ASSERT_EQ(::chdir(linux_.c_str()), 0);
    // Resolved against this directory, not the child's new one.
    Started s = start(".\\tool\\run", "run \"two words\" x", ".\\work\\");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_NE(s.info.hProcess, nullptr);
    EXPECT_NE(s.info.hThread, nullptr);
    EXPECT_GT(s.info.dwProcessId, 0u);
    EXPECT_EQ(GetProcessId(s.info.hProcess), s.info.dwProcessId);
    // The limit of 20 seconds turns a hanging child into a failure. The files and the exit code
    // may be read only after this wait.
    ASSERT_EQ(WaitForSingleObject(s.info.hProcess, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s.info.hThread, 0), WAIT_OBJECT_0) << "the main thread ends with the process";
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(s.info.hProcess, &code));
    EXPECT_EQ(code, 3u);
    // pwd prints the absolute path, so this shows that the relative, backslashed directory with
    // its trailing separator was translated.
    EXPECT_EQ(readFile("work/where.txt"), lx("work") + "\n");
    EXPECT_EQ(readFile("work/args.txt"), "[two words]\n[x]\n") << "the first token is the child's own name";
    closeBoth(s.info);
}

TEST_F(ProcessTest, AnEmptyCommandLineAndTheCallersEnvironmentOrAGivenBlock) {
    // $# is the argument count, so the leading 0 in the expected output proves that an empty
    // command line adds no arguments.
    writeScript("env", "echo \"$#:$ORVA_PROCESS_TEST\" > out.txt\n");
    // Must be set before the start, because a process gets its environment when it is created.
    ASSERT_EQ(::setenv("ORVA_PROCESS_TEST", "inherited", 1), 0);
    Started s = start(win("env").c_str(), "", win32_.c_str());
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(WaitForSingleObject(s.info.hProcess, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(readFile("out.txt"), "0:inherited\n");
    closeBoth(s.info);

    // Each entry ends with a NUL, and the literal's own terminator supplies the second NUL that
    // closes the block. PATH is listed because the block replaces the caller's environment and is
    // not merged with it.
    static const char block[] = "ORVA_PROCESS_TEST=given\0PATH=/usr/bin:/bin\0";
    s = start(win("env").c_str(), "", win32_.c_str(), const_cast<char*>(block));
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(WaitForSingleObject(s.info.hProcess, 20000), WAIT_OBJECT_0);
    // The variable is still "inherited" in this process, so "given" can only come from the block.
    EXPECT_EQ(readFile("out.txt"), "0:given\n");
    closeBoth(s.info);
    ::unsetenv("ORVA_PROCESS_TEST");
}

TEST_F(ProcessTest, CreateProcessAFailures) {
    writeScript("ok", "exit 0\n");
    writeFile("plain", "not a program");
    // Each row is spoiled in one way: no such file, a folder as the program, no execute bit, a bad
    // working directory, another drive, an unsupported flag. A folder counts as not found, not as
    // access denied. The file "ok" is runnable, so its rows fail for their directory or flag
    // alone.
    struct Case {
        std::string program;
        const char* directory;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {win("missing"), nullptr, 0, ERROR_FILE_NOT_FOUND},
        {win32_, nullptr, 0, ERROR_FILE_NOT_FOUND},
        {win("plain"), nullptr, 0, ERROR_ACCESS_DENIED},
        {win("ok"), "C:\\no\\such\\folder", 0, ERROR_DIRECTORY},
        {"D:\\ok", nullptr, 0, ERROR_PATH_NOT_FOUND},
        {win("ok"), nullptr, CREATE_SUSPENDED, ERROR_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        // start clears the last error on each pass, so a row cannot pass on the error left by the
        // row before it.
        Started s = start(c.program.c_str(), "", c.directory, nullptr, c.flags);
        EXPECT_FALSE(s.ok) << c.program;
        EXPECT_EQ(s.error, c.error) << c.program;
    }
}

TEST_F(ProcessTest, AChildWhoseHandlesWentFirstLeavesNoZombie) {
    // The child lives until told to go (however slow the machine), so that
    // its handles surely go first.
    writeScript("brief", "while [ ! -e '" + lx("go") + "' ]; do sleep 0.01; done\n");
    Started s = start(win("brief").c_str(), "", nullptr);
    ASSERT_TRUE(s.ok);
    DWORD code = 0;
    // The file "go" does not exist yet, so the script must still be looping and the code must be
    // STILL_ACTIVE.
    ASSERT_TRUE(GetExitCodeProcess(s.info.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // The id is kept because the handle that could give it is closed on the next line.
    pid_t pid = static_cast<pid_t>(s.info.dwProcessId);
    closeBoth(s.info);
    writeFile("go", "");
    std::string state = stateOf(pid);
    // Waits up to 6000 times 10 ms, one minute. A zombie keeps its /proc entry with state "Z", so
    // the loop would run out and the check below would print that letter.
    for (int i = 0; i < 6000 && !state.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = stateOf(pid);
    }
    EXPECT_EQ(state, "") << "reaped, not left a zombie";
}

TEST(OpenProcessTest, OpensARunningProcessAndFollowsItsEnd) {
    // Id 0 is refused as a bad parameter and does not stand for the caller.
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, TRUE, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    HANDLE self = OpenProcess(PROCESS_ALL_ACCESS, TRUE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(self, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(GetProcessId(self), GetCurrentProcessId());
    CloseHandle(self);

    // Long enough to be seen running by the zero-timeout wait below, short enough to end well
    // within the 20 seconds allowed after it.
    pid_t other = spawnPlain("0.2");
    ASSERT_GT(other, 0);
    HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, TRUE, static_cast<DWORD>(other));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The child is reaped only further down, so the handle must report the end while the process
    // is still a zombie.
    ASSERT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
    // Not started here: its code is not known once it has ended.
    code = 42;
    // The call fails and must leave the output alone, which the 42 stored before it shows.
    EXPECT_FALSE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 42u);
    ::waitpid(other, nullptr, 0);
    // The handle still names that process, never one that got its id.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    CloseHandle(h);
    // After waitpid the id belongs to no process, so a new open fails although the old handle went
    // on working.
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, TRUE, static_cast<DWORD>(other)), nullptr);
}

TEST(ProcessStatusTest, EnumProcessesListsTheRunningIds) {
    // Sleeps long enough to appear in the list; the test kills and reaps it at the end and does
    // not wait for it.
    pid_t other = spawnPlain("5");
    ASSERT_GT(other, 0);
    std::vector<DWORD> ids(4096);
    DWORD bytes = 0;
    // Both the capacity and the result are in bytes, not in ids, hence the division that follows.
    ASSERT_TRUE(EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes));
    ids.resize(bytes / sizeof(DWORD));
    EXPECT_NE(std::find(ids.begin(), ids.end(), GetCurrentProcessId()), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<DWORD>(other)), ids.end());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    // Only as many as the array holds.
    DWORD two[2] = {};
    // A short array is no error: the call succeeds and reports 8 bytes for two ids. A caller can
    // notice a cut list only by the array being full.
    ASSERT_TRUE(EnumProcesses(two, sizeof two, &bytes));
    EXPECT_EQ(bytes, sizeof two);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

TEST(ProcessStatusTest, TheProgramFileIsTheFirstModule) {
    HANDLE self = OpenProcess(PROCESS_ALL_ACCESS, TRUE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    HMODULE modules[2048];
    DWORD needed = 0;
    ASSERT_TRUE(EnumProcessModules(self, modules, sizeof modules, &needed));
    // An ASSERT, because modules[1] is used below and must have been filled.
    ASSERT_GT(needed / sizeof(HMODULE), 1u) << "the program and its shared objects";

    char own[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, own, sizeof own), 0u);
    char path[780];
    // The result is the length without the terminator, as strlen counts it.
    EXPECT_EQ(GetModuleFileNameExA(self, modules[0], path, sizeof path), std::strlen(own));
    EXPECT_STREQ(path, own);
    EXPECT_GT(GetModuleFileNameExA(self, nullptr, path, sizeof path), 0u);
    EXPECT_STREQ(path, own) << "no module: the program file";
    EXPECT_GT(GetModuleFileNameExA(self, modules[1], path, sizeof path), 0u);
    EXPECT_STRNE(path, own);

    char small[6];
    // Six bytes hold five characters and the terminator. The path is cut, and the result is the
    // number of characters copied, not the full length.
    EXPECT_EQ(GetModuleFileNameExA(self, nullptr, small, sizeof small), 5u);
    EXPECT_EQ(std::string(small), std::string(own).substr(0, 5));

    // Fewer slots than modules: the count still says how many there are.
    DWORD neededAgain = 0;
    EXPECT_TRUE(EnumProcessModules(self, modules, sizeof(HMODULE), &neededAgain));
    EXPECT_EQ(neededAgain, needed);
    CloseHandle(self);

    // A handle that has listed nothing yet still names a module by its base;
    // a base where no module starts names none.
    HANDLE fresh = OpenProcess(PROCESS_ALL_ACCESS, TRUE, GetCurrentProcessId());
    char named[780];
    EXPECT_GT(GetModuleFileNameExA(fresh, modules[0], named, sizeof named), 0u);
    EXPECT_STREQ(named, own);
    // Address 1 cannot be where a module starts, so the lookup fails with an error and returns
    // length 0.
    EXPECT_EQ(GetModuleFileNameExA(fresh, reinterpret_cast<HMODULE>(1), named, sizeof named), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(fresh);

    EXPECT_FALSE(EnumProcessModules(nullptr, modules, sizeof modules, &needed));
    EXPECT_EQ(GetModuleFileNameExA(nullptr, nullptr, path, sizeof path), 0u);
}
