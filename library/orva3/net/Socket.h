#pragma once
// The socket interface of the library: listen and accept, connect, send and
// receive in four forms, shut down and close. SocketTcp is the one kind.
//
// Results: set-up operations answer true/false, close operations 1/0, send
// and receive the byte count (0 when the peer has closed, -1 on failure or
// without a socket). Nothing throws.
#include <string>
#include <vector>

#include "orva3/Object.h"
#include "orva3/type/Binary.h"

namespace orva3::net {

class Socket : public orva3::Object {
public:
    static constexpr int KIND_SOCKET = 1;
    static constexpr int KIND_TCP = 2;

    // The how of shutdown.
    static constexpr int SHUTDOWN_SEND = 1;
    static constexpr int SHUTDOWN_RECEIVE = 2;
    static constexpr int SHUTDOWN_BOTH = 3;

    Socket();
    ~Socket() override;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    virtual bool listen(int port, int backlog) = 0;
    virtual bool accept() = 0;
    // A new socket object owning the accepted connection (the caller owns
    // it), or null.
    virtual Socket* acceptConnection() = 0;
    virtual bool connect(const std::string& host, int port) = 0;
    virtual int closeListener() = 0;
    virtual int closeConnection() = 0;
    virtual int sendText(const std::string& text) = 0;
    virtual int sendBytes(const void* bytes, int length) = 0;
    virtual int sendVector(const std::vector<unsigned char>& bytes) = 0;
    virtual int sendBinary(const orva3::type::Binary& bytes) = 0;
    virtual int receiveText(std::string& text, int size) = 0;
    virtual int receiveBytes(void* buffer, int size) = 0;
    virtual int receiveVector(std::vector<unsigned char>& bytes, int size) = 0;
    virtual int receiveBinary(orva3::type::Binary& bytes, int size) = 0;
    virtual int shutdown(int how) = 0;
    virtual int close() = 0;

    int getKind() const;

protected:
    int kind;
};

}  // namespace orva3::net
