#pragma once
// Helper thread of a session that reads one request from the connection.
// The session starts it for each request and waits for it with a time-out;
// the receiver never closes the connection.
//
// Threads: stopRequested is the only field written by another thread
// while run() works. requestStop() sets it and wakes a run that waits for
// data (through the wake socket, which the owner makes in
// clearStopRequest before the first start), so requestStop() followed by
// a wait ends the run at once. The owner clears it before every start and
// closes the wake socket (releaseWake) only once no run is going.
#include <atomic>

#include <win32/winsock.h>

#include "orva3/net/RequestMessage.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/windows/Thread/Thread.h"

namespace orva3::net {

class RequestReceiver : public orva3::windows::Thread {
public:
    // Without a wake socket a waiting run looks at the stop request this
    // often (milliseconds).
    static constexpr int STOP_POLL = 50;

    // The socket is not owned.
    explicit RequestReceiver(SocketTcp* socket);
    // Waits for a run still going; the owner has stopped it before.
    ~RequestReceiver() override;

    // Reads one request; exit code non-zero when one was read.
    int run() override = 0;
    // The request the last run filled; owned by the receiver.
    virtual RequestMessage* getRequest() = 0;

    SocketTcp* getSocket() const;
    void requestStop();
    void clearStopRequest();
    bool isStopRequested() const;
    // Closes the wake socket; no run is going and none is started again.
    void releaseWake();

protected:
    // The run's wait for data on the connection: 1 something to read (or the
    // connection closed), 0 the stop request was seen, -1 failure.
    int waitForData();

    SocketTcp* socket;
    std::atomic<bool> stopRequested;
    std::atomic<SOCKET> wake;
    // A wake byte may be waiting: the next start drains it.
    std::atomic<bool> wakeSent;
};

}  // namespace orva3::net
