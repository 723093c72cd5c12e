#pragma once
// Reads the PROXY protocol header at the start of a connection (see
// ProxyHeader) and takes exactly its bytes: what follows it (a client's
// TLS hello, an upload's first block) stays in the connection for whoever
// reads next. Bytes are looked at with MSG_PEEK and consumed only once
// they are surely the header's (its signature complete); a shorter prefix
// waits for one more byte (SO_RCVLOWAT) without taking anything, so the
// first bytes of a client that sends no header are never lost.
//
// A trusted peer's header is taken; from any other peer a header's
// beginning is refused (a client may not name itself someone else), and
// its other bytes are left untouched.
//
// Waits: every wait goes through the caller's wait (the session's, which
// may watch its control connection too) and ends at the limit; the
// connection's shutdown from another thread ends it at once.
#include <functional>

#include <win32/winsock.h>

#include "orva3/net/ProxyHeader.h"

namespace orva3::net {

class ProxyHeaderReader {
public:
    enum class Outcome {
        TAKEN,      // a trusted peer's header, consumed
        NONE,       // the first bytes begin no header: nothing consumed
        REFUSED,    // a malformed header, or a header from an untrusted peer
        TIMED_OUT,  // nothing settled within the limit (or the wait gave up)
        ENDED,      // the connection ended or failed before anything settled
    };
    struct Result {
        Outcome outcome = Outcome::ENDED;
        // TAKEN: the header.
        ProxyHeader::Parsed header;
        // REFUSED, TIMED_OUT: why (TIMED_OUT: MISSING with no byte seen,
        // INCOMPLETE within a header).
        ProxyHeader::Fault fault = ProxyHeader::Fault::NONE;
    };
    // true when the connection has something to read (or has ended), false
    // when the time (milliseconds; negative: none) passed or the wait was
    // ended otherwise.
    using Wait = std::function<bool(int milliseconds)>;

    static Result read(SOCKET connection, bool trusted, int limit, const Wait& wait);
};

}  // namespace orva3::net
