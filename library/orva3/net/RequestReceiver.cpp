#include "orva3/net/RequestReceiver.h"

namespace orva3::net {

RequestReceiver::RequestReceiver(SocketTcp* socket) : socket(socket), stopRequested(false) {}

RequestReceiver::~RequestReceiver() {
    // run() uses the derived part, which is gone by now: the owner has
    // ended the run before (stopIoThreads). Make sure a late one ends.
    stopRequested.store(true);
    close();
}

SocketTcp* RequestReceiver::getSocket() const { return socket; }

void RequestReceiver::requestStop() { stopRequested.store(true); }

void RequestReceiver::clearStopRequest() { stopRequested.store(false); }

bool RequestReceiver::isStopRequested() const { return stopRequested.load(); }

}  // namespace orva3::net
