#include "orva3/net/RequestReceiver.h"

#include "orva3/lib/WinSock/WinSock.h"

namespace orva3::net {

using orva3::lib::WinSock;

RequestReceiver::RequestReceiver(SocketTcp* socket)
    : socket(socket), stopRequested(false), endRequested(false), wake(INVALID_SOCKET), wakeSent(false),
      runningHere(false), firstWait(-1), firstPiece(false), timedOut(false) {}

RequestReceiver::~RequestReceiver() {
    // run() uses the derived part, which is gone by now: the owner has
    // ended the run before (stopIoThreads). Make sure a late one ends.
    stopRequested.store(true);
    close();
    releaseWake();
}

SocketTcp* RequestReceiver::getSocket() const { return socket; }

bool RequestReceiver::hasWholeRequest() const { return false; }

void RequestReceiver::requestStop() {
    stopRequested.store(true);
    if (WinSock::sendWake(wake.load()) == 1) wakeSent.store(true);
}

void RequestReceiver::clearStopRequest() {
    stopRequested.store(false);
    SOCKET held = wake.load();
    if (held == INVALID_SOCKET) {
        wake.store(WinSock::createWakeSocket());
    } else if (wakeSent.exchange(false)) {
        // A stop that the last run did not read left its byte.
        WinSock::drainWake(held);
    }
}

bool RequestReceiver::isStopRequested() const { return stopRequested.load(); }

void RequestReceiver::requestEnd() {
    // The flag first: a wait woken by the byte finds it set.
    endRequested.store(true);
    if (WinSock::sendWake(wake.load()) == 1) wakeSent.store(true);
    // A receive that carries its own wait sees no wake byte: the end of the
    // receiving side ends it (replies still go out).
    if (socket != nullptr) socket->shutdown(Socket::SHUTDOWN_RECEIVE);
}

bool RequestReceiver::isEndRequested() const { return endRequested.load(); }

SOCKET RequestReceiver::getWake() const { return wake.load(); }

void RequestReceiver::releaseWake() {
    SOCKET held = wake.exchange(INVALID_SOCKET);
    if (held != INVALID_SOCKET) WinSock::closeSocket(held);
}

int RequestReceiver::receiveWithin(int milliseconds) {
    // Nobody else runs this receiver now, so nobody else can ask it to stop:
    // the wait needs neither the wake socket nor slices.
    stopRequested.store(false);
    runningHere = true;
    timedOut = false;
    firstWait = milliseconds;
    firstPiece = true;
    deadline.start(milliseconds);
    const int exitCode = run();
    runningHere = false;
    return timedOut ? TIMED_OUT : exitCode;
}

int RequestReceiver::waitForData() {
    if (socket == nullptr) return -1;
    const SOCKET held = wake.load();
    for (;;) {
        if (stopRequested.load() || endRequested.load()) return 0;
        // With a wake socket (or on the caller's thread) the wait needs no
        // slices; a thread without one looks at the stop request between
        // short ones.
        const int limit = runningHere ? deadline.left() : held == INVALID_SOCKET ? STOP_POLL : -1;
        const int ready = socket->waitReceive(limit, held);
        if (ready == 1) return 1;
        if (ready < 0) return -1;
        if (ready == 0 && runningHere && deadline.hasPassed()) {
            timedOut = true;
            return 0;
        }
        // Woken (or a slice passed): the stop request is set by now when a
        // stop woke us; a byte left over from an earlier stop goes.
        if (ready == 2 && !stopRequested.load() && !endRequested.load()) WinSock::drainWake(held);
    }
}

int RequestReceiver::receivePiece(char* buffer, int size) {
    if (socket == nullptr) return 0;
    if (!runningHere) {
        if (waitForData() != 1) return NO_PIECE;
        return socket->receiveBytes(buffer, size);
    }
    if (endRequested.load()) return NO_PIECE;
    // The first receive waits the whole time given (the socket keeps it
    // from one command to the next); a later one of the same run, what is
    // left of it.
    const int limit = firstPiece ? firstWait : deadline.left();
    firstPiece = false;
    const int count = socket->receiveWaiting(buffer, size, limit, &endRequested);
    if (count == SocketTcp::WAIT_PASSED) {
        timedOut = true;
        return NO_PIECE;
    }
    // A requestEnd's shutdown reads as the end: the session is told why it
    // ends, not that its client left.
    if (count <= 0 && endRequested.load()) return NO_PIECE;
    return count;
}

}  // namespace orva3::net
