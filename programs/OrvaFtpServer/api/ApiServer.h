#pragma once
// The admin API's HTTP server (libmicrohttpd) on a UNIX socket and, when
// asked for, on TCP: each request is answered through the route table and
// leaves one record with who asked (2000061, or 3000071 when refused). On
// the UNIX socket the peer's credentials (SO_PEERCRED) name the user and
// process, and only the socket's owner and root are served: the socket is
// the owner's alone (0600) and a peer of another user is refused all the
// same (403). On TCP every connection is TLS (a clear-text one never gets
// as far as a request), the client's address names it, and a request
// without the bearer token whose SHA-256 is stored is refused (401).
//
// The TCP listener keeps strangers from holding it (ApiConnectionGuard):
// a banned address is closed at accept; one address holds a few
// connections at most (the defender's allow list excepted); a connection
// whose TLS handshake and request head are not in within HEAD_SECONDS is
// cut; and the defender scores a wrong token as a failed login, a
// connection cut so or one that sent bytes but never a request (a failed
// handshake) as a failed TLS handshake. Each refusal is counted in
// /metrics.
//
// Threads: each connection is answered on a thread of its own, so a slow
// request never holds another; the routes are called from any number of
// them at once. start and stop come from the program's main thread. stop
// ends each daemon and waits for its threads (MHD_stop_daemon), then
// removes the socket.
#include <memory>
#include <string>

#include "ApiRoutes.h"

class ApiConnectionGuard;
class RequestDeadlines;

struct MHD_Daemon;

class ApiServer {
public:
    // The routes must outlive the server.
    explicit ApiServer(const ApiRoutes& routes);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Listens on a UNIX socket at the Linux path (a socket left there by a
    // server that did not stop is replaced; anything else there is not).
    // False with why in reason.
    bool startUnix(const std::string& socketPath, std::string& reason);
    // Listens on TCP at the IPv4 address (empty: every address) and port,
    // TLS with the pair the certificate store holds when each connection
    // shakes hands (CertificateStore.h), for requests with the token whose
    // hash is given (ApiToken.h).
    bool startTcp(const std::string& address, int port, const std::string& tokenHash, std::string& reason);
    // Both listeners end; their threads are waited for.
    void stop();

    // Largest request body taken; a larger one is answered 413.
    static constexpr std::size_t MAX_BODY = 64 * 1024;
    // A restore's body is a whole backup (Backup.h).
    static constexpr std::size_t MAX_RESTORE_BODY = 16 * 1024 * 1024;
    // Connections each listener holds at once, and one address of the TCP
    // listener's.
    static constexpr unsigned int CONNECTION_LIMIT = 64;
    static constexpr int PER_ADDRESS_LIMIT = 4;
    // Seconds a TCP connection has for its TLS handshake and its request's
    // head, from its accept.
    static constexpr int HEAD_SECONDS = 5;

    // One request answered: the route's answer, or the refusal of a caller
    // without the right (the record is the caller's job). Public for the
    // daemon's callback.
    ApiResponse answer(ApiRequest& request, bool callerAllowed) const;

    // The request's record (2000061, or 3000071 with the reason when
    // refused), naming who asked; the web console's requests have theirs too.
    static void record(const ApiRequest& request, const ApiResponse& response);

    // What a daemon's callback knows of its listener.
    struct Listener {
        ApiServer* server = nullptr;
        bool tcp = false;
        // The TCP listener's watch over its connections, and its
        // requests' deadline (RequestDeadlines.h).
        std::unique_ptr<ApiConnectionGuard> guard;
        std::unique_ptr<RequestDeadlines> deadlines;
        std::string tokenHash;
    };

private:
    const ApiRoutes& routes;
    MHD_Daemon* daemon;
    MHD_Daemon* tcpDaemon;
    std::string socketPath;
    Listener unixListener;
    Listener tcpListener;
};
