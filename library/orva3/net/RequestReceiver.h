#pragma once
// Helper thread of a session that reads one request from the connection.
// The session starts it for each request and waits for it with a time-out;
// the receiver never closes the connection.
//
// Threads: stopRequested is the only field written by another thread
// while run() works; run() looks at it between bounded waits for data, so
// requestStop() followed by a wait ends the run promptly. The owner clears
// it before every start.
#include <atomic>

#include "orva3/net/RequestMessage.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/windows/Thread/Thread.h"

namespace orva3::net {

class RequestReceiver : public orva3::windows::Thread {
public:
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

protected:
    SocketTcp* socket;
    std::atomic<bool> stopRequested;
};

}  // namespace orva3::net
