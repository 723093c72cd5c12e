#pragma once
// A whole-request deadline for a libmicrohttpd listener. The daemon's own
// connection time-out counts from the last byte, so a client that sends a
// byte now and then holds a connection (and a slot of the listener's
// limit) without end. Here a request must be whole (its head and body in)
// within twice the connection time-out of the connection's start or of the
// previous answer (an idle wait and the request itself), plus a
// millisecond for each byte of its body (a floor of about 1 kB/s); a
// connection past it is cut. While its answer goes out nothing is timed
// but the daemon's own idle time-out.
//
// Threads: libmicrohttpd's threads call in (each connection's notices,
// its request's calls); one lock guards the connections, and a watch
// thread of its own cuts the late ones. A connection is cut with
// shutdown() under that lock while libmicrohttpd still holds its socket
// open (it tells closed() before it closes the socket), so no other
// socket that takes its number is ever touched. The destructor stops the
// watch; the daemon is stopped before.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <thread>

#include <microhttpd.h>

class RequestDeadlines {
public:
    explicit RequestDeadlines(unsigned int connectionTimeoutSeconds);
    ~RequestDeadlines();
    RequestDeadlines(const RequestDeadlines&) = delete;
    RequestDeadlines& operator=(const RequestDeadlines&) = delete;

    // A connection (any key of the caller's) began on the socket; it ends
    // (its socket still open).
    void started(const void* connection, int socket);
    void closed(const void* connection);
    // Its request's body took bytes; the request is whole (its answer is
    // being made); its answer has gone (the next request's clock starts).
    void bodyTaken(const void* connection, std::size_t bytes);
    void whole(const void* connection);
    void answered(const void* connection);
    // Connections cut so far.
    unsigned long long cutCount() const;

    // libmicrohttpd's notices for a daemon whose MHD_OPTION_NOTIFY_CONNECTION
    // and MHD_OPTION_NOTIFY_COMPLETED are these with the deadlines as
    // their closure (onCompleted also ends httpDaemon::gather's state).
    static void onConnection(void* deadlines, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code);
    static void onCompleted(void* deadlines, MHD_Connection* connection, void** state,
                            MHD_RequestTerminationCode code);

private:
    struct Watched {
        int socket = -1;
        unsigned long long started = 0;  // GetTickCount64
        unsigned long long bodyBytes = 0;
        bool whole = false;
        bool cut = false;
    };
    void watch();

    const unsigned long long allowedMilliseconds;
    mutable std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    unsigned long long cuts = 0;
    std::map<const void*, Watched> connections;
    std::thread watcher;
};
