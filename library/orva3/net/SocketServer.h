#pragma once
// A thread that listens on one TCP port, accepts connections and runs one
// session thread per connection (made by the virtual createSession), keeps
// the live sessions in a list and marks the sessions over the limit.
//
// Threads: start, stop and shutdown come from the controlling thread; run
// is the accept thread. The re-entrant lock guards sessions and
// sessionCount; code outside that reads the list holds it
// (lockSessions/unlockSessions) for as long as it reads. Stopping shuts the
// listener down, which wakes the blocked accept; the listener is closed
// only after the accept thread has returned. A session is destroyed only
// after its thread has ended, never while it runs. A session that announces
// its end (on the wake socket the accept thread waits on beside the
// listener) is released at once; others at the next prune.
//
// Ports beside the main one (addListener: implicit FTPS, SFTP, ...) are
// served by the same accept thread, which waits on every listener: each
// makes its sessions with a maker of its own, they join the one list, and
// the session limit counts them all together. Each listens on IPv4 and IPv6
// alike, on the listen address or an address of its own (so that several
// servers and a balancer can share a host); one that does not listen
// leaves the others serving.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <win32/sync.h>

#include "orva3/net/SocketServerThread.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/windows/Thread/Thread.h"

namespace orva3::net {

class SocketServer : public orva3::windows::Thread {
public:
    static constexpr int STATE_STARTING = 1;
    static constexpr int STATE_RUNNING = 2;
    static constexpr int STATE_STOPPING = 3;
    static constexpr int STATE_STOPPED = 4;

    // The listener belongs to the subclass.
    explicit SocketServer(SocketTcp* listener);
    // shutdown; a subclass calls shutdown in its own destructor first.
    ~SocketServer() override;

    SocketServer* setPort(int port);
    // The one local address both ports listen on from the next start
    // (empty, the default: every address).
    SocketServer* setListenAddress(std::string address);
    std::string getListenAddress() const;
    SocketServer* setMaxSessions(int maxSessions);
    SocketServer* setSessionTimeout(int milliseconds);
    int getPort() const;
    int getMaxSessions() const;
    int getSessionTimeout() const;
    int getState() const;

    // The port used when none is set; -1 here.
    virtual int getDefaultPort();
    // A new session for an accepted connection, which it takes over.
    virtual SocketServerThread* createSession(SocketTcp* connection) = 0;

    // Makes the session of a connection accepted on a listener beside the
    // main one, which it takes over; null when it cannot (the connection is
    // closed then). Called on the accept thread with the list's lock held.
    using SessionMaker = std::function<SocketServerThread*(SocketTcp* connection)>;
    // A listener beside the main one, known by its name ("ftps-implicit",
    // "sftp") as views and records name it; not served until a port is set.
    // Added before the first start: false when the name is taken or the
    // server runs.
    bool addListener(const std::string& name, SessionMaker maker);
    // Its port from the next start on (0: none) and the address it listens
    // on (empty: the listen address). False for a name never added.
    bool setListenerPort(const std::string& name, int port, std::string address = std::string());
    // The port set (0: none or no such listener).
    int getListenerPort(const std::string& name) const;
    // The socket layer's error of its failed listen at the last start; 0
    // when it listened or none was asked for.
    int getListenerStartError(const std::string& name) const;
    // True while it is being served.
    bool isListening(const std::string& name) const;

    // 1 listening and accepting, 0 not started (already running, the port
    // could not be bound, or the accept thread of an earlier start has not
    // ended yet). A subclass that overrides it calls this one.
    virtual int start();
    // Why the last start found the port unusable: the socket layer's error
    // of the failed listen (WSAEACCES: a port below 1024 without the
    // privilege, WSAEADDRINUSE: another listener has it); 0 after a start
    // that listened.
    int getStartError() const;
    // Wakes the accept thread and waits for it at most milliseconds (-1:
    // stopWait); the accept thread stops every session before it ends.
    void stop(int milliseconds);
    // The destructor's stop: waits for the accept thread and every session
    // to end, then destroys all sessions.
    void shutdown();
    // The accept loop; exit code 1.
    int run() override;

    // Removes ended sessions (destroying them); the remaining count.
    int pruneSessions();
    // pruneSessions, then the count.
    int getSessionCount();
    // Shuts each session's sockets down, waits at most milliseconds for its
    // thread and destroys it once ended. A session that has not ended stays
    // in the list (it is never destroyed while it runs) and goes at a
    // later prune.
    void stopAllSessions(int milliseconds);

    void lockSessions();
    void unlockSessions();
    // The live sessions; read only while holding the lock.
    const std::vector<SocketServerThread*>& getSessions() const;

protected:
    int port;
    int backlog;
    SocketTcp* listener;
    int stopWait;
    int sessionStopWait;
    int sessionTimeout;
    int sessionCount;
    int maxSessions;
    CRITICAL_SECTION lock;
    std::vector<SocketServerThread*> sessions;
    std::atomic<int> state;

private:
    int startError = 0;
    std::string listenAddress;
    // The listeners beside the main one, in the order they were added.
    struct ExtraPort {
        std::string name;
        SessionMaker maker;
        int port = 0;
        std::string address;  // empty: the listen address
        int startError = 0;
        // Listens only between a start and the accept thread's end.
        SocketTcp listener;
    };
    std::vector<std::unique_ptr<ExtraPort>> extras;
    ExtraPort* findExtra(const std::string& name) const;
    void listenExtra(ExtraPort& extra);
    bool isListening(const ExtraPort& extra) const;
    // Accepts one connection from the listener and hands it to a new
    // session of the port it came to (extra null: the main one); false
    // when the accept failed.
    bool acceptOne(SocketTcp& from, ExtraPort* extra);
    // Shuts every listener down (the accept thread wakes) / closes them
    // once it has returned.
    void shutdownListeners();
    void closeListeners();
    // Destroys a session whose thread has ended.
    void releaseSession(SocketServerThread* session);
    // Waits for the sessions that announced their end, then prunes.
    void releaseEndedSessions();

    // Rung by every session that ends; lives as long as this object.
    SOCKET endWake;
};

}  // namespace orva3::net
