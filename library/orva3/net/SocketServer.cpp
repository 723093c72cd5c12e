#include "orva3/net/SocketServer.h"

#include <algorithm>
#include <utility>

#include <win32/thread.h>

#include "orva3/lib/WinSock/WinSock.h"

namespace orva3::net {

using orva3::lib::WinSock;

namespace {

bool hasEnded(SocketServerThread* session) {
    // A session whose thread never started holds no thread and answers 0;
    // one not yet resumed answers STILL_ACTIVE and stays.
    return session->isEnded() || session->getExitCode() != STILL_ACTIVE;
}

DWORD toWait(int milliseconds) { return milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds); }

}  // namespace

SocketServer::SocketServer(SocketTcp* listener)
    : port(-1), backlog(0), listener(listener), stopWait(-1), sessionStopWait(30000),
      sessionTimeout(30000), sessionCount(0), maxSessions(50), state(STATE_STOPPED),
      endWake(WinSock::createWakeSocket()) {
    InitializeCriticalSection(&lock);
}

SocketServer::~SocketServer() {
    // The listener was a member of the subclass, which is gone by now and
    // has stopped the accept thread in its own destructor.
    listener = nullptr;
    shutdown();
    // Every session has ended: none announces its end any more.
    WinSock::closeSocket(endWake);
    DeleteCriticalSection(&lock);
}

SocketServer* SocketServer::setPort(int value) {
    port = value;
    return this;
}

SocketServer* SocketServer::setMaxSessions(int value) {
    EnterCriticalSection(&lock);
    maxSessions = value;
    LeaveCriticalSection(&lock);
    return this;
}

SocketServer* SocketServer::setSessionTimeout(int milliseconds) {
    EnterCriticalSection(&lock);
    sessionTimeout = milliseconds;
    LeaveCriticalSection(&lock);
    return this;
}

SocketServer* SocketServer::setListenAddress(std::string address) {
    listenAddress = std::move(address);
    return this;
}

std::string SocketServer::getListenAddress() const { return listenAddress; }

int SocketServer::getPort() const { return port; }

int SocketServer::getMaxSessions() const { return maxSessions; }

int SocketServer::getSessionTimeout() const { return sessionTimeout; }

int SocketServer::getState() const { return state.load(); }

int SocketServer::getDefaultPort() { return -1; }

int SocketServer::start() {
    const int current = state.load();
    if (current != STATE_STOPPED && current != STATE_STOPPING) return 0;
    // An earlier stop whose wait ran out may have left the accept thread
    // winding down its sessions; it still owns the listener until it ends.
    if (getExitCode() == STILL_ACTIVE && !isEnded()) return 0;
    state.store(STATE_STARTING);
    if (port == -1) port = getDefaultPort();
    startError = 0;
    for (const std::unique_ptr<ExtraPort>& extra : extras) extra->startError = 0;
    if (listener != nullptr) listener->setListenAddress(listenAddress);
    if (listener == nullptr || !listener->listen(port, backlog)) {
        // Read before anything else can change the thread's last error.
        startError = listener == nullptr ? WSAENOTSOCK : WSAGetLastError();
        state.store(STATE_STOPPED);
        return 0;
    }
    for (const std::unique_ptr<ExtraPort>& extra : extras) listenExtra(*extra);
    Thread::start(CREATE_SUSPENDED, 0, nullptr);
    if (getExitCode() != STILL_ACTIVE) {
        closeListeners();
        state.store(STATE_STOPPED);
        return 0;
    }
    resume();
    state.store(STATE_RUNNING);
    return 1;
}

void SocketServer::listenExtra(ExtraPort& extra) {
    if (extra.port <= 0) return;
    extra.listener.setListenAddress(extra.address.empty() ? listenAddress : extra.address);
    extra.listener.setListenFamily(AF_UNSPEC);
    if (!extra.listener.listen(extra.port, backlog)) {
        extra.startError = WSAGetLastError();
        if (extra.startError == 0) extra.startError = WSAEINVAL;
        extra.listener.closeListener();
    }
}

bool SocketServer::isListening(const ExtraPort& extra) const {
    const int current = state.load();
    return (current == STATE_RUNNING || current == STATE_STARTING) &&
           extra.listener.getListener() != INVALID_SOCKET;
}

SocketServer::ExtraPort* SocketServer::findExtra(const std::string& name) const {
    for (const std::unique_ptr<ExtraPort>& extra : extras)
        if (extra->name == name) return extra.get();
    return nullptr;
}

bool SocketServer::addListener(const std::string& name, SessionMaker maker) {
    // The accept thread walks the list without a lock: it grows only while
    // no accept thread runs.
    const int current = state.load();
    if (current != STATE_STOPPED || (getExitCode() == STILL_ACTIVE && !isEnded())) return false;
    if (name.empty() || !maker || findExtra(name) != nullptr) return false;
    auto extra = std::make_unique<ExtraPort>();
    extra->name = name;
    extra->maker = std::move(maker);
    extras.push_back(std::move(extra));
    return true;
}

bool SocketServer::setListenerPort(const std::string& name, int value, std::string address) {
    ExtraPort* extra = findExtra(name);
    if (extra == nullptr) return false;
    extra->port = value > 0 ? value : 0;
    extra->address = std::move(address);
    return true;
}

int SocketServer::getListenerPort(const std::string& name) const {
    const ExtraPort* extra = findExtra(name);
    return extra != nullptr ? extra->port : 0;
}

int SocketServer::getListenerStartError(const std::string& name) const {
    const ExtraPort* extra = findExtra(name);
    return extra != nullptr ? extra->startError : 0;
}

bool SocketServer::isListening(const std::string& name) const {
    const ExtraPort* extra = findExtra(name);
    return extra != nullptr && isListening(*extra);
}

void SocketServer::shutdownListeners() {
    // Shut down, not closed: the blocked wait wakes at once, and the
    // descriptors cannot be reused under the accept thread's feet.
    if (listener != nullptr) listener->shutdownListener();
    for (const std::unique_ptr<ExtraPort>& extra : extras)
        if (extra->listener.getListener() != INVALID_SOCKET) extra->listener.shutdownListener();
}

void SocketServer::closeListeners() {
    if (listener != nullptr) listener->closeListener();
    for (const std::unique_ptr<ExtraPort>& extra : extras) extra->listener.closeListener();
}

int SocketServer::getStartError() const { return startError; }

void SocketServer::stop(int milliseconds) {
    if (milliseconds == -1) milliseconds = stopWait;
    const int current = state.load();
    if (current != STATE_RUNNING && current != STATE_STARTING) return;
    state.store(STATE_STOPPING);
    shutdownListeners();
    wait(toWait(milliseconds));
    if (isEnded()) closeListeners();
    state.store(STATE_STOPPED);
}

void SocketServer::shutdown() {
    const int current = state.load();
    if (current == STATE_RUNNING || current == STATE_STARTING) {
        state.store(STATE_STOPPING);
        shutdownListeners();
    }
    // The accept thread is awake (or already gone) and ends once its
    // sessions are stopped; every wait on its way is bounded.
    close();
    closeListeners();
    EnterCriticalSection(&lock);
    for (SocketServerThread* session : sessions)
        if (session != nullptr) session->closeSockets();
    for (SocketServerThread*& session : sessions) {
        if (session == nullptr) continue;
        // Shut down, a session ends within its own bounded waits; it is
        // never destroyed while it runs.
        session->wait(INFINITE);
        releaseSession(session);
        session = nullptr;
    }
    sessions.clear();
    sessionCount = 0;
    LeaveCriticalSection(&lock);
    state.store(STATE_STOPPED);
}

int SocketServer::run() {
    for (;;) {
        // A session that ends says so on the wake socket: it is released at
        // once, not when the next client comes.
        std::vector<SOCKET> watched = {listener->getListener(), endWake};
        for (const std::unique_ptr<ExtraPort>& extra : extras) watched.push_back(extra->listener.getListener());
        std::vector<bool> ready;
        const int count = WinSock::waitReadable(watched, ready, -1);
        if (count > 0 && ready[1]) {
            WinSock::drainWake(endWake);
            releaseEndedSessions();
        }
        bool acceptedAny = false;
        bool triedAny = false;
        if (count > 0 && ready[0]) {
            triedAny = true;
            acceptedAny = acceptOne(*listener, nullptr) || acceptedAny;
        }
        for (std::size_t which = 0; which < extras.size(); ++which) {
            if (count <= 0 || !ready[2 + which]) continue;
            triedAny = true;
            acceptedAny = acceptOne(extras[which]->listener, extras[which].get()) || acceptedAny;
        }
        const int current = state.load();
        if (current == STATE_STOPPING || current == STATE_STOPPED) break;
        // A failed accept or wait while running (no descriptor left, a
        // connection reset before it was taken) is tried again; a short
        // pause keeps a lasting failure from spinning the processor.
        if ((triedAny && !acceptedAny) || count < 0) Sleep(10);
    }
    stopAllSessions(sessionStopWait);
    return 1;
}

bool SocketServer::acceptOne(SocketTcp& from, ExtraPort* extra) {
    SocketTcp* connection = from.acceptConnection();
    if (connection == nullptr) return false;
    pruneSessions();
    EnterCriticalSection(&lock);
    SocketServerThread* session = extra != nullptr ? extra->maker(connection) : createSession(connection);
    if (session == nullptr) {
        delete connection;
    } else {
        session->start(CREATE_SUSPENDED, 0, nullptr);
        if (session->getExitCode() != STILL_ACTIVE) {
            // No thread for it: it takes the connection down with it.
            releaseSession(session);
        } else {
            const bool over = maxSessions >= 0 && getSessionCount() >= maxSessions;
            session->setOverLimit(over);
            session->setTimeout(sessionTimeout);
            session->setSocket(connection);
            session->setEndWake(endWake);
            session->resume();
            sessions.push_back(session);
            ++sessionCount;
        }
    }
    LeaveCriticalSection(&lock);
    return true;
}

int SocketServer::pruneSessions() {
    EnterCriticalSection(&lock);
    std::size_t i = 0;
    while (i < sessions.size()) {
        SocketServerThread* session = sessions[i];
        if (session == nullptr) {
            sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(i));
            --sessionCount;
        } else if (hasEnded(session)) {
            releaseSession(session);
            sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(i));
            --sessionCount;
        } else {
            ++i;
        }
    }
    const int count = sessionCount;
    LeaveCriticalSection(&lock);
    return count;
}

int SocketServer::getSessionCount() {
    EnterCriticalSection(&lock);
    pruneSessions();
    const int count = sessionCount;
    LeaveCriticalSection(&lock);
    return count;
}

void SocketServer::stopAllSessions(int milliseconds) {
    EnterCriticalSection(&lock);
    // All connections go down first, so the sessions wind down side by side
    // rather than one wait after another.
    for (SocketServerThread* session : sessions)
        if (session != nullptr) session->closeSockets();
    for (SocketServerThread*& session : sessions) {
        if (session == nullptr) continue;
        session->wait(toWait(milliseconds));
        if (hasEnded(session)) {
            releaseSession(session);
            session = nullptr;
        }
    }
    // A session still running stays listed until a later prune finds it
    // ended: destroying it now would pull its object from under its thread.
    sessions.erase(std::remove(sessions.begin(), sessions.end(), nullptr), sessions.end());
    sessionCount = static_cast<int>(sessions.size());
    LeaveCriticalSection(&lock);
}

void SocketServer::releaseEndedSessions() {
    EnterCriticalSection(&lock);
    // An announced session has only its return left: wait for it here, so
    // the prune finds it ended.
    for (SocketServerThread* session : sessions)
        if (session != nullptr && session->isEndAnnounced()) session->wait(INFINITE);
    pruneSessions();
    LeaveCriticalSection(&lock);
}

void SocketServer::lockSessions() { EnterCriticalSection(&lock); }

void SocketServer::unlockSessions() { LeaveCriticalSection(&lock); }

const std::vector<SocketServerThread*>& SocketServer::getSessions() const { return sessions; }

void SocketServer::releaseSession(SocketServerThread* session) {
    session->stopIoThreads();
    delete session;
}

}  // namespace orva3::net
