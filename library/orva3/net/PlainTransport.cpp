/*
 * Moves a connection's bytes in clear by passing each call to the socket wrapper with the
 * descriptor read from the shared atomic. The bounded sends share one loop that alternates a
 * non-blocking send with a wait for room until the deadline. The Now calls never wait: when
 * nothing can move they return WOULD_BLOCK and name in wants the poll event to wait for.
 */
#include "orva3/net/PlainTransport.h"

#include <poll.h>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/Deadline.h"

namespace orva3::net {

using orva3::lib::WinSock;

// Only a reference is kept, so the atomic must outlive this object.
PlainTransport::PlainTransport(const std::atomic<SOCKET>& connection) : connection(connection) {}

int PlainTransport::send(const void* bytes, int length, int milliseconds) {
    if (milliseconds < 0) return WinSock::sendBytes(connection.load(), bytes, length, 0);
    // A partial send counts as failure here: 600 of 1000 bytes by the deadline gives -1, though
    // those 600 have gone.
    const int sent = sendWithin(bytes, length, milliseconds);
    return sent == length ? sent : -1;
}

int PlainTransport::sendWithin(const void* bytes, int length, int milliseconds) {
    // Read once, so a message is not split over two descriptors if the connection changes
    // meanwhile.
    const SOCKET held = connection.load();
    const char* from = static_cast<const char*>(bytes);
    Deadline deadline;
    deadline.start(milliseconds);
    int sent = 0;
    while (sent < length) {
        const int count = WinSock::sendBytesNow(held, from + sent, length - sent, 0);
        if (count < 0) return -1;
        sent += count;
        if (sent == length || deadline.hasPassed()) break;
        const int ready = WinSock::waitWritable(held, deadline.left());
        if (ready < 0) return -1;
        if (ready == 0) break;
    }
    return sent;
}

int PlainTransport::receive(void* buffer, int size) {
    return WinSock::receiveBytes(connection.load(), buffer, size, 0);
}

int PlainTransport::waitReceive(int milliseconds, SOCKET wake) {
    return WinSock::waitReadable(connection.load(), wake, milliseconds);
}

bool PlainTransport::hasPending() { return false; }

bool PlainTransport::isReceiveEnded() { return WinSock::isReceiveEnded(connection.load()); }

void PlainTransport::endSending() {}

int PlainTransport::endSendingNow(short&) { return 1; }

bool PlainTransport::canTransmitFile() const { return true; }

int PlainTransport::sendNow(const void* bytes, int length, short& wants) {
    const int sent = WinSock::sendBytesNow(connection.load(), bytes, length, 0);
    // A 0 for an empty send is its result, not a full socket buffer.
    if (sent != 0 || length == 0) return sent;
    wants = POLLOUT;
    return WOULD_BLOCK;
}

int PlainTransport::receiveNow(void* buffer, int size, short& wants) {
    const int count = WinSock::receiveBytesNow(connection.load(), buffer, size);
    if (count == WinSock::WOULD_BLOCK) {
        wants = POLLIN;
        return WOULD_BLOCK;
    }
    return count;
}

}  // namespace orva3::net
