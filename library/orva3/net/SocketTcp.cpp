/*
 * Wraps one TCP descriptor for a listener and one for a connection, and moves a connection's bytes
 * through a replaceable transport. Listening leads to accept, which fills the connection, and
 * acceptConnection hands it to a new object; on the client side connect, or startConnect followed
 * by finishConnect, fills it instead. Ordinary sends and receives go through the transport
 * pointer, which is the plain transport until startTls succeeds and again after dropTls. Calls
 * that must act on the socket itself, such as shutdown, time-outs and file transmission, use the
 * descriptor directly. The descriptor members start out as INVALID_SOCKET, and the destructor
 * closes what is still held.
 */
#include "orva3/net/SocketTcp.h"

#include <utility>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/TlsContext.h"

namespace orva3::net {

using orva3::lib::WinSock;

SocketTcp::SocketTcp()
    : versionHigh(0), versionLow(0), port(0), peerPort(0), connection(INVALID_SOCKET), listener(INVALID_SOCKET),
      plain(connection), transport(&plain) {
    kind = KIND_TCP;
    WinSock::getVersion(versionHigh, versionLow);
}

// The parameter hides the member of the same name, so this-> hands the plain transport the member.
// The member is what later store calls change, while the parameter is gone once the constructor
// ends.
SocketTcp::SocketTcp(SOCKET connection, std::string peerAddress, int peerPort)
    : versionHigh(0), versionLow(0), port(0), peerAddress(std::move(peerAddress)), peerPort(peerPort),
      connection(connection), listener(INVALID_SOCKET), plain(this->connection), transport(&plain) {
    kind = KIND_TCP;
    WinSock::getVersion(versionHigh, versionLow);
}

SocketTcp::~SocketTcp() { close(); }

// The pointer goes back to the plain transport before the TLS object is destroyed, so it does not
// point at a dead object. Calling this without TLS changes nothing.
void SocketTcp::dropTls() {
    transport = &plain;
    tls.reset();
}

SOCKET SocketTcp::createSocket() { return createSocket(AF_INET); }

SOCKET SocketTcp::createSocket(int family) { return WinSock::createSocket(family, SOCK_STREAM, 0); }

// Read by the next listen, and ignored there when a listen address is set. AF_UNSPEC asks for one
// socket for both families, AF_INET6 for IPv6 alone, and any other value gives IPv4.
void SocketTcp::setListenFamily(int family) { listenFamily = family; }

int SocketTcp::getListenFamily() const { return listenFamily; }

int SocketTcp::getPeerPort() const { return peerPort; }

std::string SocketTcp::getPeerAddress() const { return peerAddress; }

// Changes the stored peer details alone; the connection stays where it is, and the next accept
// passes both fields on to be filled again.
void SocketTcp::setPeer(std::string address, int toPort) {
    peerAddress = std::move(address);
    peerPort = toPort;
}

void SocketTcp::setListenAddress(std::string address) { listenAddress = std::move(address); }

const std::string& SocketTcp::getListenAddress() const { return listenAddress; }

std::string SocketTcp::getHost() const { return host; }

// Set by a successful connect or finishConnect. Neither listen nor accept stores a port here, so
// it stays 0 on an accepted connection.
int SocketTcp::getPort() const { return port; }

// Replaces any listener held before. When a step fails after the descriptor was stored, it stays
// in the member, and the next listen or close releases it.
bool SocketTcp::listen(int listenPort, int backlog) {
    closeListener();
    if (!listenAddress.empty()) {
        // One address: its own family alone, whatever was asked.
        const int family = WinSock::isIpv6Text(listenAddress) ? AF_INET6 : AF_INET;
        SOCKET created = createSocket(family);
        listener.store(created);
        if (created == INVALID_SOCKET) return false;
        if (family == AF_INET6 && WinSock::setIpv6Only(created, true) != 0) return false;
        if (WinSock::bind(created, listenAddress, listenPort) != 0) return false;
        return WinSock::listen(created, backlog) == 0;
    }
    int family = listenFamily == AF_INET6 ? AF_INET6 : AF_INET;
    SOCKET created = INVALID_SOCKET;
    if (listenFamily == AF_UNSPEC) {
        // One socket for both families where the host has IPv6; a host
        // without it (no IPv6 in the kernel, or switched off) still serves
        // IPv4.
        created = createSocket(AF_INET6);
        if (created != INVALID_SOCKET && (WinSock::setIpv6Only(created, false) != 0 ||
                                          WinSock::bind(created, AF_INET6, listenPort) != 0)) {
            // The error is read before closeSocket, which may replace it, and is put back below so
            // that the caller sees why the bind failed.
            const int error = WSAGetLastError();
            WinSock::closeSocket(created);
            created = INVALID_SOCKET;
            // A port in use or kept for the administrator is that whichever
            // family asks: say so instead of trying IPv4 alone.
            if (error == WSAEADDRINUSE || error == WSAEACCES) {
                WSASetLastError(error);
                return false;
            }
        } else if (created != INVALID_SOCKET) {
            family = AF_INET6;
        }
    }
    // Reached with no socket when one family was asked for, or when the socket for both families
    // could not be made or bound. In the second case family is still AF_INET, so this is the IPv4
    // fallback.
    if (created == INVALID_SOCKET) {
        created = createSocket(family);
        listener.store(created);
        if (created == INVALID_SOCKET) return false;
        // An IPv6 listener of its own family leaves IPv4 to others.
        if (family == AF_INET6 && WinSock::setIpv6Only(created, true) != 0) return false;
        if (WinSock::bind(created, family, listenPort) != 0) return false;
    } else {
        // The socket for both families is stored only after its bind succeeded, so a failed try
        // leaves no closed descriptor in the member.
        listener.store(created);
    }
    return WinSock::listen(created, backlog) == 0;
}

// The connection member is overwritten, not closed, so a caller must have closed or handed on the
// previous connection first. Without a listener it returns false at once.
bool SocketTcp::accept() {
    dropTls();
    connection.store(INVALID_SOCKET);
    SOCKET held = listener.load();
    if (held == INVALID_SOCKET) return false;
    SOCKET accepted = WinSock::accept(held, peerAddress, peerPort);
    connection.store(accepted);
    return accepted != INVALID_SOCKET;
}

// The caller owns the returned object and must delete it; null means the accept failed.
SocketTcp* SocketTcp::acceptConnection() {
    if (!accept()) return nullptr;
    SocketTcp* accepted = new SocketTcp(connection.load(), peerAddress, peerPort);
    // The new object now owns the descriptor. Left here as well, it would be closed a second time
    // by this object's close.
    connection.store(INVALID_SOCKET);
    return accepted;
}

// Blocks until connected or failed. After a failure, host and port keep their earlier values, and
// the descriptor stays held until the next connect or close.
bool SocketTcp::connect(const std::string& toHost, int toPort) {
    // A connection held from before would otherwise be lost open.
    closeConnection();
    dropTls();
    SOCKET created = createSocket(WinSock::isIpv6Text(toHost) ? AF_INET6 : AF_INET);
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

// Zero or less sets no limit of its own on connect. startConnect does not use it, since it does
// not wait.
void SocketTcp::setConnectTimeout(int milliseconds) { connectTimeout = milliseconds; }

// Returns 1 when connected at once, 0 while the connect is under way and -1 on failure. After 0
// the caller waits until the socket is writable and then calls finishConnect.
int SocketTcp::startConnect(const std::string& toHost, int toPort) {
    closeConnection();
    dropTls();
    SOCKET created = createSocket(WinSock::isIpv6Text(toHost) ? AF_INET6 : AF_INET);
    connection.store(created);
    if (created == INVALID_SOCKET || WinSock::setWaiting(created, false) != 0) return -1;
    // The target is kept apart until the connect succeeds, so getHost and getPort do not report a
    // peer that was not reached.
    connectingHost = toHost;
    connectingPort = toPort;
    if (WinSock::connect(created, toHost, toPort) != SOCKET_ERROR) return finishConnect();
    const int error = WSAGetLastError();
    return error == WSAEINPROGRESS || error == WSAEWOULDBLOCK ? 0 : -1;
}

// Call it only once the socket has become writable or reported an error: SO_ERROR also reads 0
// while a connect is still under way, which would pass for success here.
int SocketTcp::finishConnect() {
    const SOCKET held = connection.load();
    int error = 0;
    int length = static_cast<int>(sizeof error);
    if (held == INVALID_SOCKET ||
        getsockopt(held, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 || error != 0) {
        return -1;
    }
    // startConnect made the socket non-blocking; from here on, calls on it wait again.
    WinSock::setWaiting(held, true);
    host = connectingHost;
    port = connectingPort;
    return 1;
}

// Returns 1 when a listener was closed, 0 when none was held or the close failed. After a failed
// close the descriptor stays stored.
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
    dropTls();
    // A descriptor whose sending side was already shut down takes the other close call. The mark
    // is cleared at once, because the system may give the same number to a later connection, which
    // would then wrongly count as ended.
    const bool ended = sendEndedOn == held;
    sendEndedOn = INVALID_SOCKET;
    if ((ended ? WinSock::closeEndedSocket(held) : WinSock::closeSocket(held)) != 0) return 0;
    connection.store(INVALID_SOCKET);
    return 1;
}

int SocketTcp::sendText(const std::string& text) {
    return transport->send(text.data(), static_cast<int>(text.size()), sendLimit);
}

int SocketTcp::sendBytes(const void* bytes, int length) { return transport->send(bytes, length, sendLimit); }

int SocketTcp::sendVector(const std::vector<unsigned char>& bytes) {
    return transport->send(bytes.data(), static_cast<int>(bytes.size()), sendLimit);
}

int SocketTcp::sendBinary(const orva3::type::Binary& bytes) {
    return transport->send(bytes.getBytes(), bytes.getLength(), sendLimit);
}

// Returns the bytes received, even those dropped after a zero byte. With text "ab" and size 10, up
// to 9 bytes are read; if "cd", a zero byte and "ef" arrive, the text becomes "abcd" and the
// result is 5.
int SocketTcp::receiveText(std::string& text, int size) {
    // size - 1 bytes at most, appended up to a zero byte, straight into the
    // text's own room.
    if (size < 2) return -1;
    const std::size_t start = text.size();
    text.resize(start + static_cast<std::size_t>(size - 1));
    const int count = transport->receive(text.data() + start, size - 1);
    const std::size_t kept = count > 0 ? static_cast<std::size_t>(count) : 0;
    const std::size_t zero = text.find('\0', start);
    // The resize filled the room with zero bytes, so a zero found at or past start + kept is
    // filler, not data. When nothing came or the receive failed, kept is 0 and the text returns to
    // its old length.
    text.resize(start + (zero != std::string::npos && zero < start + kept ? zero - start : kept));
    return count;
}

int SocketTcp::receiveBytes(void* buffer, int size) { return transport->receive(buffer, size); }

// Appends to what the vector holds. The room is made first and cut back to the bytes that came, so
// an end or a failure leaves the earlier content as it was.
int SocketTcp::receiveVector(std::vector<unsigned char>& bytes, int size) {
    if (size < 1) return -1;
    const std::size_t start = bytes.size();
    bytes.resize(start + static_cast<std::size_t>(size));
    const int count = transport->receive(bytes.data() + start, size);
    bytes.resize(start + (count > 0 ? static_cast<std::size_t>(count) : 0));
    return count;
}

// A size below 1, or no room, empties the object and returns -1, so here earlier content is lost.
int SocketTcp::receiveBinary(orva3::type::Binary& bytes, int size) {
    unsigned char* room = size >= 1 ? bytes.makeRoom(size) : nullptr;
    if (room == nullptr) {
        bytes.clear();
        return -1;
    }
    const int count = transport->receive(room, size);
    bytes.keep(count);
    return count;
}

// Zero milliseconds takes what is there without waiting, a negative value waits without limit, and
// a positive one is the longest wait. WAIT_PASSED is returned when the time ran out, on TLS and
// plain connections alike. The ended flag is passed to TLS and has no effect on a plain
// connection.
int SocketTcp::receiveWaiting(void* buffer, int size, int milliseconds, const std::atomic<bool>* ended) {
    if (tls != nullptr) {
        const int count = tls->receiveWaiting(buffer, size, milliseconds, ended);
        return count == TlsConnection::TIME_PASSED ? WAIT_PASSED : count;
    }
    const SOCKET held = connection.load();
    if (milliseconds == 0) {
        const int count = WinSock::receiveBytesNow(held, buffer, size);
        return count == WinSock::WOULD_BLOCK ? WAIT_PASSED : count;
    }
    const int wanted = milliseconds < 0 ? -1 : milliseconds;
    // The limit is a setting of the descriptor, so it is set again only when the descriptor or the
    // limit differs from last time. Two waits of 5000 cost one setsockopt; a following wait of -1
    // sets 0, which lifts the limit.
    if (receiveLimitOn != held || receiveLimit != wanted) {
        // A zero time-out means none.
        const DWORD limit = wanted > 0 ? static_cast<DWORD>(wanted) : 0;
        if (setsockopt(held, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                       static_cast<int>(sizeof limit)) != 0) {
            return -1;
        }
        // Remembered only after setsockopt succeeded, so a failed try is repeated at the next
        // receive.
        receiveLimitOn = held;
        receiveLimit = wanted;
    }
    const int count = WinSock::receiveBytes(held, buffer, size, 0);
    if (count < 0 && WSAGetLastError() == WSAETIMEDOUT) return WAIT_PASSED;
    return count;
}

// With SHUTDOWN_BOTH the transport is not touched, just the descriptor, which lets closeSockets in
// SocketServerThread call it while the session thread is blocked in a receive.
int SocketTcp::shutdown(int how) {
    // The TLS end of the stream goes before TCP's, or the peer cannot tell
    // a complete download from a cut one.
    if (how == SHUTDOWN_SEND) transport->endSending();
    const SOCKET held = connection.load();
    const int result = WinSock::shutdownSocket(held, how);
    // Tells closeConnection that this descriptor's sending side has ended; a failed shutdown
    // leaves the ordinary close in force.
    if (how == SHUTDOWN_SEND && result == 0) sendEndedOn = held;
    return result;
}

int SocketTcp::endSendingNow(short& wants) { return transport->endSendingNow(wants); }

int SocketTcp::close() {
    closeListener();
    return closeConnection();
}

bool SocketTcp::isReceiveEnded() { return transport->isReceiveEnded(); }

// The mark is cleared so that closeConnection takes the ordinary close, even after the sending
// side was shut down.
int SocketTcp::resetOnClose() {
    sendEndedOn = INVALID_SOCKET;
    return WinSock::setResetOnClose(connection.load());
}

// The descriptor stays open and stored, so its number cannot be given to another socket while a
// thread still waits on it. closeListener releases it afterwards.
int SocketTcp::shutdownListener() { return WinSock::shutdownSocket(listener.load(), SHUTDOWN_BOTH); }

int SocketTcp::waitReceive(int milliseconds) { return waitReceive(milliseconds, INVALID_SOCKET); }

int SocketTcp::waitReceive(int milliseconds, SOCKET wake) { return transport->waitReceive(milliseconds, wake); }

bool SocketTcp::hasPendingReceive() { return transport->hasPending(); }

// On false the plain transport stays in use and the connection stays open, with the cause left to
// reason; closing it is up to the caller.
bool SocketTcp::startTls(const TlsContext& context, const std::string& sessionContext, TlsConnection::Role role,
                         int limit, std::string& reason, SocketWatch* watch) {
    dropTls();
    // TLS waits on its own; a receive time-out left on the descriptor would
    // cut a record that is slow to come.
    if (receiveLimitOn == connection.load() && receiveLimit >= 0) {
        const DWORD none = 0;
        setsockopt(connection.load(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&none),
                   static_cast<int>(sizeof none));
        // Keeps the remembered limit in step with the descriptor; otherwise a later plain receive
        // with the old limit would skip setting it.
        receiveLimit = -1;
    }
    std::unique_ptr<TlsConnection> made = std::make_unique<TlsConnection>();
    if (!made->accept(context, connection.load(), sessionContext, role, limit, reason, watch)) return false;
    // TLS is taken over only after its accept succeeded, and the transport is switched last, once
    // the object it points to is held by the member.
    tls = std::move(made);
    transport = tls.get();
    return true;
}

bool SocketTcp::isTls() const { return tls != nullptr; }

TlsConnection* SocketTcp::getTls() const { return tls.get(); }

int SocketTcp::waitAccept(int milliseconds) { return WinSock::waitReadable(listener.load(), milliseconds); }

int SocketTcp::waitAccept(int milliseconds, SOCKET wake) {
    return WinSock::waitReadable(listener.load(), wake, milliseconds);
}

int SocketTcp::sendWithin(const void* bytes, int length, int milliseconds) {
    return transport->sendWithin(bytes, length, milliseconds);
}

// Bounds sendText, sendBytes, sendVector and sendBinary. sendWithin takes its own limit, and
// sendNow does not use this one.
void SocketTcp::setSendLimit(int milliseconds) { sendLimit = milliseconds; }

bool SocketTcp::canTransmitFile() const { return transport->canTransmitFile(); }

// Writes to the descriptor directly, past the transport, so callers must ask canTransmitFile
// first. The file reader's would-block value is translated to the transport's, so callers compare
// with one constant.
int SocketTcp::transmitFile(storage::FileReader& file, int length) {
    const int count = file.transmit(static_cast<int>(connection.load()), length);
    return count == storage::FileReader::WOULD_BLOCK ? ByteTransport::WOULD_BLOCK : count;
}

int SocketTcp::sendNow(const void* bytes, int length, short& wants) {
    return transport->sendNow(bytes, length, wants);
}

int SocketTcp::receiveNow(void* buffer, int size, short& wants) {
    return transport->receiveNow(buffer, size, wants);
}

void SocketTcp::setWaiting(bool waiting) { WinSock::setWaiting(connection.load(), waiting); }

int SocketTcp::getLocalAddress(std::string& address, int& localPort) const {
    return WinSock::getLocalAddress(connection.load(), address, localPort);
}

// Returns the receive buffer size the system reports for the connection, or -1 when it cannot be
// read, as when no connection is held.
int SocketTcp::getReceiveBuffer() const {
    int bytes = 0;
    int length = sizeof bytes;
    if (getsockopt(connection.load(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&bytes), &length) != 0) return -1;
    return bytes;
}

SOCKET SocketTcp::getConnection() const { return connection.load(); }

SOCKET SocketTcp::getListener() const { return listener.load(); }

}  // namespace orva3::net
