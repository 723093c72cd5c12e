#pragma once
// The listening FTP server: port 21 by default, and the root directory it
// hands to every new session. The server program derives its own server
// from it and replaces createSession.
#include <string>

#include "orva3/net/SocketServer.h"
#include "orva3/net/SocketTcp.h"

namespace orva3::net {

class ServerFtp : public SocketServer {
public:
    ServerFtp();
    // Stops the accept thread and every session before the listening socket
    // goes.
    ~ServerFtp() override;

    // Sessions created afterwards get the new root.
    void setRootDir(std::string rootDir);
    std::string getRootDir();

    int getDefaultPort() override;
    // A new ServerFtpThread on the connection with a copy of the root.
    SocketServerThread* createSession(SocketTcp* connection) override;

protected:
    std::string rootDir;

private:
    SocketTcp listenSocket;
};

}  // namespace orva3::net
