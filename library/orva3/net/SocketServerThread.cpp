#include "orva3/net/SocketServerThread.h"

#include <win32/sync.h>
#include <win32/thread.h>

namespace orva3::net {

SocketServerThread::SocketServerThread(SocketTcp* socket)
    : ioThreadsLive(true), overLimit(false), socket(socket), timeout(DEFAULT_TIMEOUT) {}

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
    receiver->clearStopRequest();
    receiver->start(CREATE_SUSPENDED, 0, nullptr);
    receiver->resume();
    const DWORD wait = timeout < 0 ? INFINITE : static_cast<DWORD>(timeout);
    if (receiver->wait(wait) != WAIT_OBJECT_0 && !receiver->isEnded()) {
        processSendTimeout(timeout);
        receiver->requestStop();
        receiver->close();  // waits; the receiver sees the stop within its poll slice
        return nullptr;
    }
    const DWORD exitCode = receiver->getExitCode();
    receiver->close();
    if (exitCode == 0) return nullptr;
    return receiver->getRequest();
}

bool SocketServerThread::sendResponse(ResponseMessage* response) {
    ResponseSender* sender = getResponseSender();
    if (sender == nullptr) return false;
    sender->start(CREATE_SUSPENDED, 0, nullptr);
    sender->setResponse(response);
    sender->resume();
    const DWORD wait = timeout < 0 ? INFINITE : static_cast<DWORD>(timeout);
    if (sender->wait(wait) == WAIT_OBJECT_0 || sender->isEnded()) {
        const DWORD exitCode = sender->getExitCode();
        sender->close();
        return exitCode != 0;
    }
    processResponseTimeout(timeout);
    // The shut-down connection makes the pending send fail, and the next
    // receive of the session ends it.
    closeSockets();
    sender->close();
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
