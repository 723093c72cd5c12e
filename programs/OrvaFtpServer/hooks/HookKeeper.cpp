#include "HookKeeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

std::string& kept()
{
    static std::string path;
    return path;
}

// Every process below this one now, from /proc: each one's parent read
// from its stat line (the name in parentheses may hold spaces and ')').
std::vector<pid_t> descendants()
{
    std::multimap<pid_t, pid_t> childrenOf;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return {};
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char line[512];
        const ssize_t got = read(fd, line, sizeof line - 1);
        close(fd);
        if (got <= 0) continue;
        line[got] = '\0';
        const char* afterName = std::strrchr(line, ')');
        int parent = 0;
        char state = 0;
        if (afterName == nullptr || std::sscanf(afterName + 1, " %c %d", &state, &parent) != 2) continue;
        childrenOf.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
    }
    closedir(proc);
    std::vector<pid_t> found;
    std::vector<pid_t> next{getpid()};
    while (!next.empty()) {
        const pid_t parent = next.back();
        next.pop_back();
        const auto [first, last] = childrenOf.equal_range(parent);
        for (auto each = first; each != last; ++each) {
            found.push_back(each->second);
            next.push_back(each->second);
        }
    }
    return found;
}

// Kills all below until nothing is left: a process killed leaves its
// children to this one (the subreaper), and the next round finds them.
void endEverything()
{
    for (;;) {
        for (const pid_t pid : descendants()) kill(pid, SIGKILL);
        int status = 0;
        if (waitpid(-1, &status, 0) < 0 && errno == ECHILD) return;
    }
}

// The command's own status passed on: its code, or its signal raised on
// this process with the default action.
[[noreturn]] void endAsCommand(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigaction(signal, &plain, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

namespace HookKeeper {

int run(int argc, char** argv, char** envp)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s %s COMMAND\n", argv[0], OPTION);
        return 2;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Taken as they come, in order, by sigwaitinfo below; the command gets
    // every signal as a program expects it.
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    sigaddset(&waited, SIGTERM);
    sigprocmask(SIG_BLOCK, &waited, nullptr);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    char* commandArgv[] = {argv[2], nullptr};
    pid_t command = -1;
    const int spawned = posix_spawn(&command, argv[2], nullptr, &attributes, commandArgv, envp);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        std::fprintf(stderr, "not started: %s\n", std::strerror(spawned));
        return 127;
    }
    // The keeper holds none of the command's streams: the caller sees their
    // end when the command and what it started let go of them.
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int stream = 0; stream <= 2; ++stream) dup2(nothing, stream);
    if (nothing > 2) close(nothing);
    for (;;) {
        siginfo_t info{};
        if (sigwaitinfo(&waited, &info) < 0) continue;
        if (info.si_signo == SIGTERM) {
            endEverything();
            _exit(128 + SIGTERM);
        }
        // Children that came to this one and ended are reaped as they go;
        // the command's end is the keeper's.
        int status = 0;
        pid_t ended;
        while ((ended = waitpid(-1, &status, WNOHANG)) > 0)
            if (ended == command) endAsCommand(status);
    }
}

void useProgram(const std::string& path)
{
    kept() = path;
}

const std::string& program()
{
    return kept();
}

}  // namespace HookKeeper
