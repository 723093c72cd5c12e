#pragma once
// Helper of a session that writes one response to the connection. It runs
// as a thread of its own (start, then wait with a time-out; a send that
// blocks longer is ended by shutting the connection down) or on the
// caller's thread (sendWithin, whose sends wait for room no longer than the
// time-out). A session uses the second form: a thread per reply would cost
// more than the reply.
#include "orva3/net/Deadline.h"
#include "orva3/net/ResponseMessage.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/windows/Thread/Thread.h"

namespace orva3::net {

class ResponseSender : public orva3::windows::Thread {
public:
    // sendWithin: the time passed before the whole response was out.
    static constexpr int TIMED_OUT = -2;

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
    // Writes the response on the calling thread, its sends waiting at most
    // milliseconds in all (negative: without limit) for room: run()'s exit
    // code, or TIMED_OUT (the response may be partly out). Only while no
    // thread of this sender runs.
    int sendWithin(ResponseMessage* response, int milliseconds);

    SocketTcp* getSocket() const;

protected:
    // Sends every byte: the count, or -1 when a send failed (or, on the
    // caller's thread, the time ran out; timedOut then says so).
    int sendWhole(const char* bytes, int length);

    SocketTcp* socket;
    // Set while sendWithin runs.
    bool runningHere;
    Deadline deadline;
    bool timedOut;
};

}  // namespace orva3::net
