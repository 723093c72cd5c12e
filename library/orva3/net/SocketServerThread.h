#pragma once
// Base of every session thread: owns the connection and reads each request
// and writes each response through its receiver and sender, run on the
// session's own thread with the session's time-out bounding every wait, so
// a client that stops talking or reading holds the session no longer than
// that.
//
// Threads: overLimit, timeout and socket are set by the server before the
// thread is resumed. closeSockets may be called from another thread (the
// server stopping, a forced disconnect) while the session thread is blocked
// on the connection: it only shuts the connection down, which makes every
// send and receive fail at once; the descriptor is closed by the
// destructor, when no thread can use it any more (or earlier by a subclass,
// on the session thread once its helper threads have returned).
//
// Destruction: the session thread has ended, and a subclass that holds the
// receiver and sender calls stopIoThreads() in its own destructor (the
// accessors are its virtuals, gone by the time this destructor runs).
#include <atomic>

#include "orva3/net/RequestMessage.h"
#include "orva3/net/RequestReceiver.h"
#include "orva3/net/ResponseMessage.h"
#include "orva3/net/ResponseSender.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/windows/Thread/Thread.h"

namespace orva3::net {

class SocketServerThread : public orva3::windows::Thread {
public:
    static constexpr int DEFAULT_TIMEOUT = 30000;

    // Takes over the connection.
    explicit SocketServerThread(SocketTcp* socket);
    // Closes and destroys the connection.
    ~SocketServerThread() override;

    int run() override = 0;
    virtual RequestReceiver* getRequestReceiver() = 0;
    virtual ResponseSender* getResponseSender() = 0;
    // Hook: waiting for the next request took longer than the time-out.
    virtual void processSendTimeout(int timeout);
    // Hook: writing a response took longer than the time-out.
    virtual void processResponseTimeout(int timeout);
    // The request read by the receiver (its own object, valid until the next
    // receive), or null: connection closed, receive failed or timed out.
    virtual RequestMessage* receiveRequest();
    // True when the response was written (or its send failed); false when it
    // timed out (the connection is then shut down) or nothing could send it.
    virtual bool sendResponse(ResponseMessage* response);
    // Shuts the connection down in both directions; subclasses shut down
    // their further sockets too.
    virtual void closeSockets();

    // Takes over the socket (a different one held before is destroyed).
    SocketServerThread* setSocket(SocketTcp* socket);
    SocketServerThread* setOverLimit(bool overLimit);
    // Milliseconds; -1 and anything below mean no limit.
    SocketServerThread* setTimeout(int timeout);
    SocketTcp* getSocket() const;
    bool isOverLimit() const;
    int getTimeout() const;

    // Ends and releases the receiver and sender threads, once.
    void stopIoThreads();

    // Set by the server before the thread runs: the wake socket on which
    // announceEnd tells it that this session is over. The server outlives
    // the socket's use (it waits for every session before closing it).
    SocketServerThread* setEndWake(SOCKET wake);
    // True once run() has announced its end; only its return is left.
    bool isEndAnnounced() const;

protected:
    // The last step of run(): tells the server that the session is over,
    // so that it releases the session (its thread, the object) now rather
    // than at the next connection. Nothing may follow but the return: the
    // server may wait for the thread under its session lock.
    void announceEnd();

    bool ioThreadsLive;
    bool overLimit;
    SocketTcp* socket;
    int timeout;
    SOCKET endWake;
    std::atomic<bool> endAnnounced;
};

}  // namespace orva3::net
