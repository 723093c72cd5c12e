#include "orva3/net/SocketServerThread.h"

#include <win32/sync.h>
#include <win32/thread.h>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/log/Logger.h"
#include "orva3/net/ResponseMessage.h"

namespace orva3::net {

using orva3::lib::WinSock;

SocketServerThread::SocketServerThread(SocketTcp* socket)
    : ioThreadsLive(true), overLimit(false), socket(socket), timeout(DEFAULT_TIMEOUT),
      endWake(INVALID_SOCKET), endAnnounced(false) {}

SocketServerThread::~SocketServerThread() {
    // The session thread has ended (the server destroys a session only then),
    // so nothing can use the descriptor any more.
    if (socket != nullptr) {
        socket->close();
        delete socket;
        socket = nullptr;
    }
}

void SocketServerThread::processSendTimeout(int) {}

void SocketServerThread::processResponseTimeout(int) {}

RequestMessage* SocketServerThread::receiveRequest() {
    RequestReceiver* receiver = getRequestReceiver();
    if (receiver == nullptr) return nullptr;
    // The last command's records go out before the wait; the next one's are
    // held from the moment it has arrived until its reply.
    orva3::log::Logger::releaseRecords();
    // On this thread: the receiver's own wait is bounded by the time-out.
    const int exitCode = receiver->receiveWithin(timeout);
    if (exitCode == RequestReceiver::TIMED_OUT) {
        processSendTimeout(timeout);
        return nullptr;
    }
    if (exitCode == 0) return nullptr;
    orva3::log::Logger::holdRecords();
    return receiver->getRequest();
}

bool SocketServerThread::sendResponse(ResponseMessage* response) {
    ResponseSender* sender = getResponseSender();
    if (sender == nullptr) return false;
    // No record of the command waits behind its reply. A preliminary reply
    // (1xx) leaves the command running, its records held until the final
    // one; after that nothing is held until the next command.
    orva3::log::Logger::writeHeldRecords();
    // On this thread: every wait for room is bounded by the time-out.
    const int exitCode = sender->sendWithin(response, timeout);
    if (response == nullptr || !response->isPreliminary()) orva3::log::Logger::releaseRecords();
    if (exitCode != ResponseSender::TIMED_OUT) return exitCode != 0;
    processResponseTimeout(timeout);
    // A reply cut in the middle would leave the client reading a broken
    // dialogue: the shut-down connection makes the session's next receive
    // fail, which ends it.
    closeSockets();
    return false;
}

void SocketServerThread::closeSockets() {
    if (socket != nullptr) socket->shutdown(Socket::SHUTDOWN_BOTH);
}

SocketServerThread* SocketServerThread::setSocket(SocketTcp* value) {
    if (value != socket) {
        if (socket != nullptr) {
            socket->close();
            delete socket;
        }
        socket = value;
    }
    return this;
}

SocketServerThread* SocketServerThread::setOverLimit(bool value) {
    overLimit = value;
    return this;
}

SocketServerThread* SocketServerThread::setTimeout(int value) {
    timeout = value < -1 ? -1 : value;
    return this;
}

SocketTcp* SocketServerThread::getSocket() const { return socket; }

SocketServerThread* SocketServerThread::setEndWake(SOCKET wake) {
    endWake = wake;
    return this;
}

bool SocketServerThread::isEndAnnounced() const { return endAnnounced.load(); }

void SocketServerThread::announceEnd() {
    // The session's last records are in the file before the server hears
    // that it has ended.
    orva3::log::Logger::releaseRecords();
    // The flag first: the server reads it after it has taken the wake
    // byte, so a byte that finds the wake socket full is never missed.
    endAnnounced.store(true);
    WinSock::sendWake(endWake);
}

bool SocketServerThread::isOverLimit() const { return overLimit; }

int SocketServerThread::getTimeout() const { return timeout; }

void SocketServerThread::stopIoThreads() {
    if (!ioThreadsLive) return;
    RequestReceiver* receiver = getRequestReceiver();
    if (receiver != nullptr) {
        if (receiver->getExitCode() == STILL_ACTIVE && !receiver->isEnded()) receiver->requestStop();
        receiver->close();
    }
    ResponseSender* sender = getResponseSender();
    if (sender != nullptr) {
        if (sender->getExitCode() == STILL_ACTIVE && !sender->isEnded()) closeSockets();
        sender->close();
    }
    ioThreadsLive = false;
}

}  // namespace orva3::net
