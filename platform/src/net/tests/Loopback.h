#pragma once
// A listening socket and a connected pair on 127.0.0.1, for the socket
// conformance tests, and a way to know that a thread is really blocked in a
// given system call (not merely about to make it).
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <win32/sync.h>
#include <win32/winsock.h>

namespace loopback {

inline SOCKADDR_IN address(unsigned short port) {
    SOCKADDR_IN a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
}

inline unsigned short portOf(SOCKET s) {
    SOCKADDR_IN a{};
    int length = sizeof(a);
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
    return ntohs(a.sin_port);
}

// A listener on a free port of 127.0.0.1.
inline SOCKET listenAnywhere() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    SOCKADDR_IN a = address(0);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(s, 4) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

inline SOCKET connectTo(unsigned short port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    SOCKADDR_IN a = address(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

struct Pair {
    SOCKET listener = INVALID_SOCKET;
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;

    Pair() {
        listener = listenAnywhere();
        client = connectTo(portOf(listener));
        server = accept(listener, nullptr, nullptr);
    }
    ~Pair() {
        for (SOCKET s : {listener, client, server})
            if (s != INVALID_SOCKET) closesocket(s);
    }
    bool ok() const { return listener != INVALID_SOCKET && client != INVALID_SOCKET && server != INVALID_SOCKET; }
};

inline DWORD currentTid() { return static_cast<DWORD>(gettid()); }

// SIGPIPE at its default action (which ends the process) while it lives:
// a test that survives a call to a peer that went away shows the call
// raised none.
class DefaultSigpipe {
public:
    DefaultSigpipe() {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &standard, &previous_);
    }
    ~DefaultSigpipe() { sigaction(SIGPIPE, &previous_, nullptr); }
    DefaultSigpipe(const DefaultSigpipe&) = delete;
    DefaultSigpipe& operator=(const DefaultSigpipe&) = delete;

private:
    struct sigaction previous_ {};
};

// True once the thread sleeps inside the system call numbered `call`.
inline bool isBlockedIn(DWORD tid, long call) {
    std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream syscallFile(task + "/syscall");
    long number = -1;
    if (!(syscallFile >> number) || number != call) return false;
    std::ifstream statFile(task + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

// Waits (without a time limit that could fail a slow machine, but bounded so
// a broken test cannot hang) until the thread published in `tid` is blocked.
inline bool waitUntilBlocked(const std::atomic<DWORD>& tid, long call) {
    for (int i = 0; i < 200000; ++i) {
        DWORD t = tid.load();
        if (t != 0 && isBlockedIn(t, call)) return true;
        sched_yield();
        if (i > 1000) Sleep(1);
    }
    return false;
}

}  // namespace loopback
