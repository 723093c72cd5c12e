#include "orva3/ftp/ControlWatch.h"

#include <poll.h>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/Deadline.h"

namespace orva3::net {

using orva3::lib::WinSock;

ControlWatch::ControlWatch(RequestReceiverFtp& receiver) : receiver(receiver), lineTaken(false), endSeen(false) {}

bool ControlWatch::tookLine() const { return lineTaken; }

bool ControlWatch::sawEnd() const { return endSeen; }

void ControlWatch::forget() {
    lineTaken = false;
    endSeen = false;
}

ControlWatch::Woke ControlWatch::takeControl() {
    // Never waits: only what has arrived is read.
    const int code = receiver.receiveWithin(0);
    if (code == RequestReceiver::TIMED_OUT) return Woke::TIMED_OUT;
    if (code > 0) {
        lineTaken = true;
        return Woke::LINE;
    }
    endSeen = true;
    return Woke::ENDED;
}

ControlWatch::Woke ControlWatch::wait(SOCKET descriptor, short events, int milliseconds) {
    SocketTcp* control = receiver.getSocket();
    Deadline deadline;
    deadline.start(milliseconds);
    // Bytes TLS holds are looked at once; when they prove to be only part
    // of a record (or of a line), more must come through the descriptor
    // first, or this would spin on them.
    bool heldWorthALook = true;
    for (;;) {
        // The session is being ended from outside: no wait goes on.
        if (receiver.isEndRequested()) {
            endSeen = true;
            return Woke::ENDED;
        }
        bool controlReady = receiver.hasWholeRequest() ||
                            (heldWorthALook && control != nullptr && control->hasPendingReceive());
        bool ready = false;
        if (!controlReady) {
            pollfd entries[3] = {
                {events != 0 ? descriptor : INVALID_SOCKET, events, 0},
                {control != nullptr ? control->getConnection() : INVALID_SOCKET, POLLIN, 0},
                {receiver.getWake(), POLLIN, 0}};
            const int count = WinSock::waitAny(entries, 3, deadline.left());
            // A wait that fails cannot watch the client any more: taken as
            // the control connection's end, as a stop would be.
            if (count < 0) {
                endSeen = true;
                return Woke::ENDED;
            }
            if (count == 0) return Woke::TIMED_OUT;
            if (entries[2].revents != 0) {
                if (receiver.isEndRequested()) continue;
                WinSock::drainWake(entries[2].fd);  // a stop's byte, not ours
            }
            ready = entries[0].revents != 0;
            controlReady = entries[1].revents != 0;
            heldWorthALook = true;
        }
        if (controlReady) {
            const Woke control = takeControl();
            if (control != Woke::TIMED_OUT) return control;
            heldWorthALook = false;
        }
        if (ready) return Woke::READY;
        if (deadline.hasPassed()) return Woke::TIMED_OUT;
    }
}

}  // namespace orva3::net
