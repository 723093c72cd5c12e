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
// A second port (setSecondPort) is served by the same accept thread, which
// waits on both listeners: its sessions are made by createSecondPortSession
// and join the one list, so the session limit counts both ports together.
// Both listeners listen on IPv4 and IPv6 alike when the subclass's listener
// does; the second one always does. With a listen address both listen on
// that address alone (so that several servers and a balancer can share a
// host).
//
// A third port (setThirdPort) is served the same way, for a second
// protocol: createThirdPortSession makes its sessions, they join the one
// list and limit, and it may listen on an address of its own.
#include <atomic>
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
    // A new session for a connection accepted on the second port; here
    // createSession's.
    virtual SocketServerThread* createSecondPortSession(SocketTcp* connection);

    // A port served beside the main one from the next start on (0: none).
    // A second port that does not listen leaves the main one serving:
    // getSecondStartError says why.
    SocketServer* setSecondPort(int port);
    int getSecondPort() const;
    // The socket layer's error of the second port's failed listen at the
    // last start; 0 when it listened or none was asked for.
    int getSecondStartError() const;
    // True while the second port is being served.
    bool isSecondPortListening() const;

    // A new session for a connection accepted on the third port; here
    // createSession's.
    virtual SocketServerThread* createThirdPortSession(SocketTcp* connection);
    // The third port from the next start on (0: none), on the address
    // given (empty: the listen address); as the second one, a third port
    // that does not listen leaves the others serving.
    SocketServer* setThirdPort(int port, std::string address);
    int getThirdPort() const;
    int getThirdStartError() const;
    bool isThirdPortListening() const;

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
    // The ports served beside the main one: the second, the third.
    enum Extra { SECOND, THIRD, EXTRA_COUNT };
    struct ExtraPort {
        int port = 0;
        std::string address;  // empty: the listen address
        int startError = 0;
        // Listens only between a start and the accept thread's end.
        SocketTcp listener;
    };
    ExtraPort extras[EXTRA_COUNT];
    void listenExtra(ExtraPort& extra);
    bool isListening(const ExtraPort& extra) const;
    // Accepts one connection from the listener and hands it to a new
    // session of the port it came to (main, SECOND or THIRD); false when
    // the accept failed.
    static constexpr int MAIN = -1;
    bool acceptOne(SocketTcp& from, int which);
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
