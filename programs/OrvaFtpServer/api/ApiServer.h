#pragma once
// The admin API's HTTP server (libmicrohttpd) on a UNIX socket: each
// request is answered through the route table and leaves one record with
// who asked (2000061, or 3000061 when refused): the peer's credentials
// (SO_PEERCRED) name the user and process. Only the socket's owner and
// root are served: the socket is the owner's alone (0600) and a peer of
// another user is refused all the same (403).
//
// Threads: libmicrohttpd's one thread answers every request; start and
// stop come from the program's main thread. stop ends the daemon and waits
// for its thread (MHD_stop_daemon), then removes the socket.
#include <string>

#include "ApiRoutes.h"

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
    void stop();

    // Largest request body taken; a larger one is answered 413.
    static constexpr std::size_t MAX_BODY = 64 * 1024;

    // One request answered: the route's answer, or the refusal of a caller
    // without the right (the record is the caller's job). Public for the
    // daemon's callback.
    ApiResponse answer(ApiRequest& request, bool callerAllowed) const;

private:
    const ApiRoutes& routes;
    MHD_Daemon* daemon;
    std::string socketPath;
};
