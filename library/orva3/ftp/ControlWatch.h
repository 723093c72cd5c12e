#pragma once
// "Wait for this, but watch the control connection": the one wait a session
// makes on anything but its next command line. The accept and the connect
// of a data connection, its TLS handshake, every step of a transfer or a
// listing and the end of the data connection all wait here, so a client
// that sends a line (an ABOR) or leaves while the session waits is seen at
// once, never only at the end of the data time-out.
//
// A line is taken whole, by the session's own receiver (its request holds
// it): the caller answers it as the client's abort of the command that
// waited (426, then 226 for the line). Bytes of a line not yet whole stay
// with the receiver and the wait goes on. What the control connection
// already holds above its descriptor (a whole line read with an earlier
// one, bytes TLS has decrypted) counts as well as what a poll sees.
//
// Threads: the session thread's alone. closeSockets from another thread
// shuts the control connection down, which ends a wait here as the
// control connection's end.
#include <win32/winsock.h>

#include "orva3/ftp/RequestReceiverFtp.h"
#include "orva3/net/SocketWatch.h"

namespace orva3::net {

class ControlWatch : public SocketWatch {
public:
    // LINE: a whole line came on the control connection, taken; ENDED: the
    // control connection ended, failed or was shut down.
    using Woke = SocketWatch::Woke;

    // The receiver (and its connection) of the session; not owned.
    explicit ControlWatch(RequestReceiverFtp& receiver);

    // Waits at most milliseconds (negative: without limit) until the
    // descriptor is ready for the events (POLLIN, POLLOUT), the control
    // connection brings a line or ends, or the time passes. INVALID_SOCKET
    // (or no events) waits for the control connection and the time alone.
    // The control connection is looked at first.
    Woke wait(SOCKET descriptor, short events, int milliseconds) override;

    // A wait since the last forget took a line (LINE) / saw the control
    // connection end (ENDED).
    bool tookLine() const;
    bool sawEnd() const;
    // A new command: what earlier waits saw is forgotten.
    void forget();

private:
    // Reads what the control connection holds into the receiver: LINE,
    // ENDED, or TIMED_OUT when no line is whole yet.
    Woke takeControl();

    RequestReceiverFtp& receiver;
    bool lineTaken;
    bool endSeen;
};

}  // namespace orva3::net
