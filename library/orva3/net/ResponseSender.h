#pragma once
// Helper thread of a session that writes one response to the connection.
// The session starts it for each response and waits for it with a
// time-out; a send that blocks longer is ended by shutting the connection
// down.
#include "orva3/net/ResponseMessage.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/windows/Thread/Thread.h"

namespace orva3::net {

class ResponseSender : public orva3::windows::Thread {
public:
    // The socket is not owned.
    explicit ResponseSender(SocketTcp* socket);
    // Waits for a run still going; the owner has unblocked it before.
    ~ResponseSender() override;

    // Writes the response; exit code non-zero when something was written
    // (-1 for a failed send counts as written).
    int run() override = 0;
    // The response to write next; not owned, kept alive by the caller
    // until the run has ended.
    virtual void setResponse(ResponseMessage* response) = 0;

    SocketTcp* getSocket() const;

protected:
    SocketTcp* socket;
};

}  // namespace orva3::net
