#pragma once
// The admin API's TCP listener against strangers who would hold it: an
// address the defender has banned is closed at accept; one address holds
// at most a few connections at once (the defender's allow list excepted);
// a connection whose TLS handshake and request head have not come within
// the head's time is cut; and the defender scores what a stranger does: a
// wrong token as a failed login, a connection cut so, or one that sent
// bytes but never a request (a failed handshake, a clear-text request), as
// a failed TLS handshake. A connection that sends nothing and goes (a port
// probe) is let go unscored. Every refusal is counted in /metrics.
//
// Threads: libmicrohttpd's threads call in (the accept, each connection's
// thread); one lock guards the connections, and a watch thread of the
// guard's own cuts the late ones. A connection is cut with shutdown()
// under that lock while libmicrohttpd still holds its socket open (it
// tells closed() before it closes the socket), so no other socket that
// takes its number is ever touched. The destructor stops the watch.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class ApiConnectionGuard {
public:
    ApiConnectionGuard(int perAddress, int headSeconds);
    ~ApiConnectionGuard();
    ApiConnectionGuard(const ApiConnectionGuard&) = delete;
    ApiConnectionGuard& operator=(const ApiConnectionGuard&) = delete;

    // At accept: false when the address is banned or holds its limit.
    bool admit(const std::string& address);
    // A connection (any key of the caller's) began on the socket, from the
    // address; its request's head has come; it ends (its socket still
    // open).
    void started(const void* connection, int socket, const std::string& address);
    void headIn(const void* connection);
    void closed(const void* connection);
    // A request came without the right token.
    void wrongToken(const std::string& address);

private:
    struct Watched {
        int socket = -1;
        std::string address;
        unsigned long long started = 0;  // GetTickCount64
        bool head = false;
        bool cut = false;
    };
    void watch();

    const int perAddress;
    const unsigned long long headMilliseconds;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::map<const void*, Watched> connections;
    std::map<std::string, int> perAddressCount;
    std::thread watcher;
};
