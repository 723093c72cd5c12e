#pragma once
// Connections to the directory's servers kept between logins, so that a
// login does not pay for a TCP and TLS handshake each time (and a busy
// server does not leave the directory thousands of closed connections).
//
// A connection is kept under a key naming everything it was opened with
// (the server, the CA file, StartTLS, the time-out): a change of settings
// opens new ones, and the old ones age out. Whoever takes a connection
// binds it as the service before its search, whatever the last user bound
// it as, so a kept connection carries no one's rights to the next login.
// A kept connection the server has closed meanwhile fails at that bind;
// the caller then opens a fresh one.
//
// Threads: any; a connection is held by one caller at a time.
#include <ldap.h>
#include <signal.h>

#include <cstddef>
#include <map>
// The clocks come with <mutex>: <chrono> itself does not build with the
// system's execution character set (its "µs" has no Shift_JIS form).
#include <mutex>
#include <string>
#include <vector>

class LdapConnections {
public:
    // Idle connections kept per key; more given back are closed.
    static constexpr std::size_t MOST_IDLE = 8;
    // An idle connection older than this is closed rather than used: a
    // directory closes idle connections of its own after a while.
    static constexpr std::chrono::seconds IDLE_LIFETIME{60};

    // libldap writes to its sockets with write(), its TLS layer too: a
    // directory that closed a kept connection (or went away mid-request) would
    // raise SIGPIPE, whose default action ends the whole server. The signal is
    // held back on this thread while the directory is asked, and one the asking
    // raised is taken away unseen: the failed write is the connection's failure.
    class QuietPipe {
    public:
        QuietPipe();
        ~QuietPipe();
        QuietPipe(const QuietPipe&) = delete;
        QuietPipe& operator=(const QuietPipe&) = delete;

    private:
        sigset_t pipe;
        sigset_t previous;
    };

    static LdapConnections& shared();

    static std::string keyOf(const std::string& server, const std::string& caFile, bool startTls, int timeoutSeconds);

    // An idle connection of the key, or nullptr: the caller owns it.
    LDAP* take(const std::string& key);
    // Back to the idle ones, or closed when MOST_IDLE are there already.
    void give(const std::string& key, LDAP* ld);
    // Closes every idle connection.
    void clear();
    std::size_t idleCount(const std::string& key);

    ~LdapConnections();

private:
    struct Idle {
        LDAP* ld;
        std::chrono::steady_clock::time_point since;
    };

    // Closes (outside the lock) the idle ones past their lifetime.
    void sweep(std::chrono::steady_clock::time_point now, std::vector<LDAP*>& closing);

    std::mutex lock;
    std::map<std::string, std::vector<Idle>> idle;
};
