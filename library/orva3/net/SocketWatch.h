#pragma once
// A wait on one socket that something else may cut short. The sockets'
// layer waits through it where the caller watches a second connection
// meanwhile: FTP's data connection waits for its TLS handshake while the
// session's control connection may bring an abort (ControlWatch).
//
// Threads: the waiting thread's alone.
#include <win32/winsock.h>

namespace orva3::net {

class SocketWatch {
public:
    enum class Woke {
        READY,      // the descriptor is ready for what was asked
        TIMED_OUT,  // the time passed first
        LINE,       // the watched connection brought something that ends the wait
        ENDED,      // the watched connection ended, failed or was shut down
    };

    // Waits at most milliseconds (negative: without limit) until the
    // descriptor is ready for the events (POLLIN, POLLOUT), the watched
    // connection cuts the wait short, or the time passes.
    virtual Woke wait(SOCKET descriptor, short events, int milliseconds) = 0;

protected:
    ~SocketWatch() = default;
};

}  // namespace orva3::net
