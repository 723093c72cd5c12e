// CreateProcessA on posix_spawn, and the Win32 command-line rules.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <win32/codepage.h>
#include <win32/file.h>
#include <win32/path.h>

#include "ProcessObject.h"

// Starts a program in one pass: the command line is split into arguments, the program and
// directory become Linux paths and are checked, texts are converted for the child, and posix_spawn
// runs the result. The checks come first so that each failure sets its own Win32 error before any
// process exists. A started child is then held by a pidfd in one state that the process and thread
// handles share.
extern char** environ;

namespace win32 {

// Blanks split tokens unless quoted, and backslashes are special just before a quote. So a\\"b c"
// gives the single token a\b c: two backslashes become one, and the quote opens a quoted part. A
// quote left open runs to the end of the line.
std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Blanks at the end of the line must not add an empty token.
        if (i >= line.size()) break;
        std::string token;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                size_t run = 0;
                while (i < line.size() && line[i] == '\\') ++run, ++i;
                if (i < line.size() && line[i] == '"') {
                    // Before a quote each pair of backslashes gives one. An odd one left over
                    // makes the quote literal: three backslashes and a quote give \". After an
                    // even run the quote stays unread, and the next turn takes it as opening or
                    // closing.
                    token.append(run / 2, '\\');
                    if (run % 2) token += '"', ++i;
                } else {
                    // Away from a quote backslashes stand for themselves, so C:\dir\file stays
                    // whole.
                    token.append(run, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            token += line[i++];
        }
        // Pushed even when empty: a pair of quotes with nothing between is an empty argument.
        tokens.push_back(std::move(token));
    }
    return tokens;
}

}  // namespace win32

namespace {

// Any other flag makes CreateProcessA fail with ERROR_NOT_SUPPORTED instead of being ignored.
constexpr DWORD acceptedFlags = CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS | IDLE_PRIORITY_CLASS;

// The program's Linux path, absolute against the caller's working directory.
bool programPath(const std::string& win32Path, std::string& linuxPath) {
    if (!win32::toLinuxPath(win32Path, linuxPath)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    struct stat info;
    // Directories are ruled out here because the access check below would pass for one that can be
    // searched.
    if (::stat(linuxPath.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (::access(linuxPath.c_str(), X_OK) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// A Shift_JIS text as the child's UTF-8 argument or variable; bytes that are
// not Shift_JIS pass as they are.
std::string toChildText(const std::string& text) {
    std::string utf8;
    return win32::cp932::toUtf8(text, utf8) ? utf8 : text;
}

// Without a block the child gets a copy of the caller's environment, unconverted. A block is a run
// of terminated texts closed by an empty one: A=1, B=2 and an empty text give two variables.
std::vector<std::string> environmentOf(LPVOID block) {
    std::vector<std::string> variables;
    if (!block) {
        for (char** p = environ; p && *p; ++p) variables.emplace_back(*p);
        return variables;
    }
    for (const char* p = static_cast<const char*>(block); *p; p += std::strlen(p) + 1)
        variables.push_back(toChildText(p));
    return variables;
}

// The pointers lead into the given strings, so these must outlive the result and stay unchanged.
// The closing null is how posix_spawn finds the end.
std::vector<char*> pointersOf(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Ties the cleanup of both spawn objects to the scope, so that every return after the setup
// releases them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                    LPSTARTUPINFOA lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) {
    if (!lpStartupInfo || !lpProcessInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dwCreationFlags & ~acceptedFlags) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::vector<std::string> tokens = win32::splitCommandLine(lpCommandLine ? lpCommandLine : "");
    // A given application name decides what runs; the first token of the command line is still
    // passed as the child's first argument.
    std::string program = lpApplicationName ? lpApplicationName : (tokens.empty() ? "" : tokens.front());
    std::string executable;
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!programPath(program, executable)) return FALSE;

    std::string directory;
    if (lpCurrentDirectory) {
        struct stat info;
        if (!win32::toLinuxPath(lpCurrentDirectory, directory) || ::stat(directory.c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    }

    std::vector<std::string> arguments;
    // Programs expect a first argument, so an empty command line gets the program's path.
    if (tokens.empty()) arguments.push_back(executable);
    for (const auto& token : tokens) arguments.push_back(toChildText(token));
    std::vector<std::string> variables = environmentOf(lpEnvironment);
    std::vector<char*> argv = pointersOf(arguments);
    std::vector<char*> envp = pointersOf(variables);

    SpawnSetup setup;
    // The change of directory happens in the child before the program is loaded, which is why the
    // program's path must not depend on the working directory.
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, directory.c_str());
    // Without inheritance the child keeps descriptors 0, 1 and 2 alone.
    if (!bInheritHandles) posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // The child starts with the default signal handling and mask.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    // The two signal sets take effect only with these flags. Otherwise signals the caller ignores
    // or blocks would stay so in the child.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    // posix_spawn returns its error code and does not report it through errno.
    int error = ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (error != 0) {
        SetLastError(error == ENOENT ? ERROR_FILE_NOT_FOUND : error == EACCES ? ERROR_ACCESS_DENIED
                                                                              : ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (dwCreationFlags & IDLE_PRIORITY_CLASS) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);

    // While the child is unreaped its id cannot be reused, so the pidfd names this child even if
    // it has already ended.
    int pidfd = win32::process::openPidfd(pid);
    if (pidfd < 0) {
        // Cannot happen for our own unreaped child short of running out of
        // descriptors; the child runs on, unwatched.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // True marks it as our child, whose status the state must collect.
    auto state = std::make_shared<win32::process::ProcessState>(pid, pidfd, true);
    lpProcessInformation->hProcess = win32::registerHandle(std::make_shared<win32::process::ProcessObject>(state));
    lpProcessInformation->hThread = win32::registerHandle(std::make_shared<win32::process::MainThreadObject>(state));
    lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
    // On Linux the main thread's id equals the process id.
    lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}
