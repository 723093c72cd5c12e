#pragma once
// Loopback helpers for the socket tests: a listener on a free port, a client
// connected to it, and the accepted side.
#include <memory>
#include <string>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/SocketTcp.h"

namespace loopback {

// The port a listening SocketTcp was given by the system.
inline int listenerPort(const orva3::net::SocketTcp& socket) {
    std::string address;
    int port = 0;
    orva3::lib::WinSock::getLocalAddress(socket.getListener(), address, port);
    return port;
}

// A listener on a free port, a connected client and the accepted server side.
struct Connection {
    orva3::net::SocketTcp listener;
    orva3::net::SocketTcp client;
    std::unique_ptr<orva3::net::SocketTcp> server;
    int port = 0;

    Connection() {
        if (!listener.listen(0, 4)) return;
        port = listenerPort(listener);
        if (!client.connect("127.0.0.1", port)) return;
        server.reset(listener.acceptConnection());
    }
    bool ok() const { return server != nullptr; }
};

}  // namespace loopback
