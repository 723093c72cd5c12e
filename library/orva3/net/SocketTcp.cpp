#include "orva3/net/SocketTcp.h"

#include <utility>

#include "orva3/net/Deadline.h"

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/TlsContext.h"

namespace orva3::net {

using orva3::lib::WinSock;

SocketTcp::SocketTcp()
    : versionHigh(0), versionLow(0), port(0), peerPort(0), sendFlags(0), receiveFlags(0),
      connection(INVALID_SOCKET), listener(INVALID_SOCKET) {
    kind = KIND_TCP;
    WinSock::getVersion(versionHigh, versionLow);
}

SocketTcp::SocketTcp(SOCKET connection, std::string peerAddress, int peerPort)
    : versionHigh(0), versionLow(0), port(0), peerAddress(std::move(peerAddress)), peerPort(peerPort),
      sendFlags(0), receiveFlags(0), connection(connection), listener(INVALID_SOCKET) {
    kind = KIND_TCP;
    WinSock::getVersion(versionHigh, versionLow);
}

SocketTcp::~SocketTcp() { close(); }

SOCKET SocketTcp::createSocket() { return WinSock::createSocket(AF_INET, SOCK_STREAM, 0); }

int SocketTcp::getPeerPort() const { return peerPort; }

std::string SocketTcp::getPeerAddress() const { return peerAddress; }

std::string SocketTcp::getHost() const { return host; }

int SocketTcp::getPort() const { return port; }

bool SocketTcp::listen(int listenPort, int backlog) {
    closeListener();
    SOCKET created = createSocket();
    listener.store(created);
    if (created == INVALID_SOCKET) return false;
    if (WinSock::bind(created, listenPort) != 0) return false;
    return WinSock::listen(created, backlog) == 0;
}

bool SocketTcp::accept() {
    tls.reset();
    connection.store(INVALID_SOCKET);
    SOCKET held = listener.load();
    if (held == INVALID_SOCKET) return false;
    SOCKET accepted = WinSock::accept(held, peerAddress, peerPort);
    connection.store(accepted);
    return accepted != INVALID_SOCKET;
}

SocketTcp* SocketTcp::acceptConnection() {
    if (!accept()) return nullptr;
    SocketTcp* accepted = new SocketTcp(connection.load(), peerAddress, peerPort);
    connection.store(INVALID_SOCKET);
    return accepted;
}

bool SocketTcp::connect(const std::string& toHost, int toPort) {
    // A connection held from before would otherwise be lost open.
    closeConnection();
    tls.reset();
    SOCKET created = createSocket();
    connection.store(created);
    if (created == INVALID_SOCKET) return false;
    if (connectTimeout > 0) {
        // A blocking connect gives up after the send time-out.
        const DWORD milliseconds = static_cast<DWORD>(connectTimeout);
        setsockopt(created, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&milliseconds),
                   static_cast<int>(sizeof milliseconds));
    }
    const bool connected = WinSock::connect(created, toHost, toPort) != SOCKET_ERROR;
    if (connectTimeout > 0) {
        // The limit is the connect's alone: left on, it would fail every
        // later send that waits that long on a slow reader.
        const DWORD none = 0;
        setsockopt(created, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&none),
                   static_cast<int>(sizeof none));
    }
    if (!connected) return false;
    host = toHost;
    port = toPort;
    return true;
}

void SocketTcp::setConnectTimeout(int milliseconds) { connectTimeout = milliseconds; }

int SocketTcp::closeListener() {
    SOCKET held = listener.load();
    if (held == INVALID_SOCKET) return 0;
    if (WinSock::closeSocket(held) != 0) return 0;
    listener.store(INVALID_SOCKET);
    return 1;
}

int SocketTcp::closeConnection() {
    SOCKET held = connection.load();
    if (held == INVALID_SOCKET) return 0;
    // TLS's state goes with its descriptor (no traffic: SSL_free sends nothing).
    tls.reset();
    if (WinSock::closeSocket(held) != 0) return 0;
    connection.store(INVALID_SOCKET);
    return 1;
}

int SocketTcp::sendText(const std::string& text) {
    if (tls) return tls->send(text.data(), static_cast<int>(text.size()));
    return WinSock::sendText(connection.load(), text, sendFlags);
}

int SocketTcp::sendBytes(const void* bytes, int length) {
    if (tls) return tls->send(bytes, length);
    return WinSock::sendBytes(connection.load(), bytes, length, sendFlags);
}

int SocketTcp::sendVector(const std::vector<unsigned char>& bytes) {
    if (tls) return tls->send(bytes.data(), static_cast<int>(bytes.size()));
    return WinSock::sendVector(connection.load(), bytes, sendFlags);
}

int SocketTcp::sendBinary(const orva3::type::Binary& bytes) {
    if (tls) {
        std::vector<char> copy(static_cast<std::size_t>(bytes.getLength()) + 1);
        if (bytes.getLength() > 0) bytes.copyTo(copy.data(), bytes.getLength());
        return tls->send(copy.data(), bytes.getLength());
    }
    return WinSock::sendBinary(connection.load(), bytes, sendFlags);
}

int SocketTcp::receiveText(std::string& text, int size) {
    if (tls) {
        // As the plain form: size - 1 bytes at most, appended up to a zero byte.
        if (size < 2) return -1;
        std::vector<char> piece(static_cast<std::size_t>(size));
        const int count = tls->receive(piece.data(), size - 1);
        if (count > 0) {
            piece[static_cast<std::size_t>(count)] = '\0';
            text.append(piece.data());
        }
        return count;
    }
    return WinSock::receiveText(connection.load(), text, size, receiveFlags);
}

int SocketTcp::receiveBytes(void* buffer, int size) {
    if (tls) return tls->receive(buffer, size);
    return WinSock::receiveBytes(connection.load(), buffer, size, receiveFlags);
}

int SocketTcp::receiveVector(std::vector<unsigned char>& bytes, int size) {
    if (tls) {
        if (size < 1) return -1;
        std::vector<unsigned char> piece(static_cast<std::size_t>(size));
        const int count = tls->receive(piece.data(), size);
        if (count > 0) bytes.insert(bytes.end(), piece.begin(), piece.begin() + count);
        return count;
    }
    return WinSock::receiveVector(connection.load(), bytes, size, receiveFlags);
}

int SocketTcp::receiveBinary(orva3::type::Binary& bytes, int size) {
    if (tls) {
        bytes.clear();
        if (size < 1) return -1;
        std::vector<char> piece(static_cast<std::size_t>(size));
        const int count = tls->receive(piece.data(), size);
        if (count > 0) bytes.append(piece.data(), count);
        return count;
    }
    return WinSock::receiveBinary(connection.load(), bytes, size, receiveFlags);
}

int SocketTcp::shutdown(int how) {
    // The TLS end of the stream goes before TCP's, or the peer cannot tell
    // a complete download from a cut one.
    if (how == SHUTDOWN_SEND && tls) tls->closeNotify();
    return WinSock::shutdownSocket(connection.load(), how);
}

int SocketTcp::close() {
    closeListener();
    return closeConnection();
}

bool SocketTcp::isReceiveEnded() {
    if (tls) return tls->isReceiveEnded();
    return WinSock::isReceiveEnded(connection.load());
}

int SocketTcp::resetOnClose() { return WinSock::setResetOnClose(connection.load()); }

int SocketTcp::shutdownListener() { return WinSock::shutdownSocket(listener.load(), SHUTDOWN_BOTH); }

int SocketTcp::waitReceive(int milliseconds) { return waitReceive(milliseconds, INVALID_SOCKET); }

int SocketTcp::waitReceive(int milliseconds, SOCKET wake) {
    if (tls) return tls->waitReceive(milliseconds, wake);
    return WinSock::waitReadable(connection.load(), wake, milliseconds);
}

bool SocketTcp::hasPendingReceive() { return tls && tls->hasPending(); }

bool SocketTcp::startTls(const TlsContext& context, const std::string& sessionContext, TlsConnection::Role role,
                         int limit, std::string& reason) {
    tls.reset();
    std::unique_ptr<TlsConnection> made = std::make_unique<TlsConnection>();
    if (!made->accept(context, connection.load(), sessionContext, role, limit, reason)) return false;
    tls = std::move(made);
    return true;
}

bool SocketTcp::isTls() const { return tls != nullptr; }

TlsConnection* SocketTcp::getTls() const { return tls.get(); }

int SocketTcp::waitAccept(int milliseconds) { return WinSock::waitReadable(listener.load(), milliseconds); }

int SocketTcp::waitAccept(int milliseconds, SOCKET wake) {
    return WinSock::waitReadable(listener.load(), wake, milliseconds);
}

int SocketTcp::sendWithin(const void* bytes, int length, int milliseconds) {
    if (tls) return tls->send(bytes, length, milliseconds);
    const SOCKET held = connection.load();
    const char* from = static_cast<const char*>(bytes);
    Deadline deadline;
    deadline.start(milliseconds);
    int sent = 0;
    while (sent < length) {
        const int count = WinSock::sendBytesNow(held, from + sent, length - sent, sendFlags);
        if (count < 0) return -1;
        sent += count;
        if (sent == length || deadline.hasPassed()) break;
        const int ready = WinSock::waitWritable(held, deadline.left());
        if (ready < 0) return -1;
        if (ready == 0) break;
    }
    return sent;
}

bool SocketTcp::canTransmitFile() const {
    // TLS encrypts every byte in this process: the kernel cannot send the file.
    return !tls;
}

int SocketTcp::transmitFile(HANDLE file, int length) {
    return WinSock::transmitFile(connection.load(), file, length);
}

int SocketTcp::getLocalAddress(std::string& address, int& localPort) const {
    return WinSock::getLocalAddress(connection.load(), address, localPort);
}

SOCKET SocketTcp::getConnection() const { return connection.load(); }

SOCKET SocketTcp::getListener() const { return listener.load(); }

}  // namespace orva3::net
