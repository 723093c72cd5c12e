#include "orva3/ftp/ServerFtp.h"

#include <utility>

#include "orva3/define/DefineFtp.h"
#include "orva3/ftp/ServerFtpThread.h"

namespace orva3::net {

ServerFtp::ServerFtp() : SocketServer(&listenSocket) {
    // Clients of either family reach the one port.
    listenSocket.setListenFamily(AF_UNSPEC);
}

ServerFtp::~ServerFtp() {
    // Before the listening socket goes: the accept thread uses it and calls
    // this class's createSession.
    shutdown();
}

void ServerFtp::setRootDir(std::string value) {
    // Read by the accept thread under the same lock when it creates a session.
    lockSessions();
    rootDir = std::move(value);
    unlockSessions();
}

std::string ServerFtp::getRootDir() {
    lockSessions();
    std::string copy = rootDir;
    unlockSessions();
    return copy;
}

int ServerFtp::getDefaultPort() { return orva3::define::DefineFtp::DEFAULT_PORT; }

SocketServerThread* ServerFtp::createSession(SocketTcp* connection) {
    lockSessions();
    std::string root = rootDir;
    unlockSessions();
    return new ServerFtpThread(connection, root);
}

}  // namespace orva3::net
