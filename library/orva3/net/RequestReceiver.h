#pragma once
// Helper of a session that reads one request from the connection. It runs
// as a thread of its own (start, then wait with a time-out) or on the
// caller's thread (receiveWithin, which bounds its wait for data by the
// time-out itself); either way it reads the same bytes the same way and
// never closes the connection. A session uses the second form: a thread
// per request would cost more than the request.
//
// Threads: stopRequested is the only field written by another thread
// while run() works. requestStop() sets it and wakes a run that waits for
// data (through the wake socket, which the owner makes in
// clearStopRequest before the first start), so requestStop() followed by
// a wait ends the run at once. The owner clears it before every start and
// closes the wake socket (releaseWake) only once no run is going. The
// caller's-thread form needs no wake socket (a session holds none).
// requestEnd is the stop that stays: from any thread, every wait of this
// run and of every later one ends at once (the session is being ended).
#include <atomic>

#include <win32/winsock.h>

#include "orva3/net/Deadline.h"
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

    // receiveWithin: the time passed before a request was whole.
    static constexpr int TIMED_OUT = -2;

    // Reads one request; exit code non-zero when one was read.
    int run() override = 0;
    // Runs the read on the calling thread, waiting at most milliseconds
    // (negative: without limit; 0: only what has already arrived) for the
    // client's bytes: run()'s exit code, or TIMED_OUT, which leaves every
    // byte not yet handed out for the next read. Only while no thread of
    // this receiver runs.
    int receiveWithin(int milliseconds);
    // The request the last run filled; owned by the receiver.
    virtual RequestMessage* getRequest() = 0;
    // True when a whole request has already arrived with earlier bytes, so
    // the next read needs nothing from the connection; false here.
    virtual bool hasWholeRequest() const;

    SocketTcp* getSocket() const;
    void requestStop();
    void clearStopRequest();
    bool isStopRequested() const;
    // A stop that no later start clears: the current wait and every later
    // one end at once. It shuts the connection's receiving side down, which
    // wakes a receive or a poll of the connection on any thread, so a wait
    // of receiveWithin (and the owner's waits that watch the connection)
    // needs no wake socket; a run on a thread of its own is woken through
    // the wake socket too when it has one. The caller keeps the connection
    // open meanwhile.
    void requestEnd();
    bool isEndRequested() const;
    // The wake socket (INVALID_SOCKET when none), for a wait of the owner's
    // that must end with the receiver's.
    SOCKET getWake() const;
    // Closes the wake socket; no run is going and none is started again.
    void releaseWake();

protected:
    // The run's wait for data on the connection: 1 something to read (or the
    // connection closed), 0 the stop request was seen, -1 failure.
    int waitForData();
    // The run's next bytes from the connection: the count; 0 when the
    // connection closed or failed; NO_PIECE when the stop, the end or the
    // time-out came first (every byte held stays for the next run). On the
    // caller's thread in clear, the receive carries the wait itself: no
    // poll goes before each command, and a requestEnd wakes it by shutting
    // the receiving side down.
    static constexpr int NO_PIECE = -3;
    int receivePiece(char* buffer, int size);

    SocketTcp* socket;
    std::atomic<bool> stopRequested;
    std::atomic<bool> endRequested;
    std::atomic<SOCKET> wake;
    // A wake byte may be waiting: the next start drains it.
    std::atomic<bool> wakeSent;
    // Set while receiveWithin runs: the wait for data ends at the deadline,
    // and timedOut says that it did.
    bool runningHere;
    Deadline deadline;
    // The time receiveWithin was given, for the first receive of its run;
    // set while that first receive is still to come.
    int firstWait;
    bool firstPiece;
    bool timedOut;
};

}  // namespace orva3::net
