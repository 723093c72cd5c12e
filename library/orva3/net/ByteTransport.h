#pragma once
// How the bytes of one connection move: in clear (PlainTransport) or through
// TLS (TlsConnection). SocketTcp holds one and hands every send, receive and
// readability wait to it; TLS replaces the clear one when it starts, so no
// caller asks which one runs.
//
// Results follow SocketTcp: byte counts, 0 for the peer's close, -1 for a
// failure. A time in milliseconds that is negative means no bound.
#include <win32/winsock.h>

namespace orva3::net {

class ByteTransport {
public:
    virtual ~ByteTransport() = default;

    // Every byte, waiting for room at most milliseconds in all: the length,
    // or -1 (also when the time passed first).
    virtual int send(const void* bytes, int length, int milliseconds) = 0;
    // As many bytes as go within milliseconds: the count (fewer than length
    // only when the time passed), -1 on a failure. A layer that cannot take
    // a cut piece up again (TLS) answers all of them or -1.
    virtual int sendWithin(const void* bytes, int length, int milliseconds) = 0;
    // Up to size bytes that are there or come next.
    virtual int receive(void* buffer, int size) = 0;
    // 1 when a receive would not wait (bytes, the end or a failure), 0 when
    // the time passed, 2 when only the wake socket is ready, -1 on failure.
    virtual int waitReceive(int milliseconds, SOCKET wake) = 0;
    // Bytes received and held above the descriptor, which a poll on it
    // does not see.
    virtual bool hasPending() = 0;
    // The peer has ended its sending and nothing is left to read. Never
    // waits.
    virtual bool isReceiveEnded() = 0;
    // What must go before TCP's end of the sending side (TLS: close_notify).
    virtual void endSending() = 0;
    // The same without waiting, for a caller that waits itself: 1 once it
    // is out (or nothing is to go), WOULD_BLOCK with wants when it cannot
    // go now.
    virtual int endSendingNow(short& wants) = 0;
    // The kernel may send a file's bytes without this process seeing them.
    virtual bool canTransmitFile() const = 0;

    // One try that never waits, for a caller that runs its own poll: the
    // count moved, 0 for the peer's close (receive only), -1 on failure, or
    // WOULD_BLOCK with wants set to what the descriptor must become (POLLIN
    // or POLLOUT: TLS may need to read to send, and the other way round).
    // A send that would block is tried again with the same bytes and length.
    static constexpr int WOULD_BLOCK = -2;
    virtual int sendNow(const void* bytes, int length, short& wants) = 0;
    virtual int receiveNow(void* buffer, int size, short& wants) = 0;
};

}  // namespace orva3::net
