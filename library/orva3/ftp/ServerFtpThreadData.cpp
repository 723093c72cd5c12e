// PORT, PASV and the data connection they lead to.
#include "orva3/ftp/ServerFtpThread.h"

#include <poll.h>

#include <charconv>
#include <vector>

#include <win32/time.h>

#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/lib/WinSock/WinSock.h"

namespace orva3::net {

using orva3::define::DefineFtp;
using orva3::lib::WinSock;

namespace {

const char* const PASV_ON_IPV6_TEXT = "Can't open data connection: PASV names IPv4 addresses only, use EPSV.";
const char* const PORT_ON_IPV6_TEXT = "PORT names IPv4 addresses only, use EPRT.";

// The four numbers of a dotted IPv4 text, each 0-255; false otherwise.
// The plain dotted form (four numbers of one to three digits, nothing
// else), as the system writes an address: read directly; true when it was
// that form.
bool readPlainAddress(const std::string& address, int (&parts)[4]) {
    std::size_t at = 0;
    for (int index = 0; index < 4; ++index) {
        if (index > 0) {
            if (at >= address.size() || address[at] != '.') return false;
            ++at;
        }
        int value = 0;
        std::size_t digits = 0;
        while (at < address.size() && address[at] >= '0' && address[at] <= '9' && digits < 4) {
            value = value * 10 + (address[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 3) return false;
        parts[index] = value;
    }
    return at == address.size();
}

bool readAddress(const std::string& address, int (&parts)[4]) {
    // Read as below: the same numbers, and the same refusal of one above 255.
    int plain[4];
    if (readPlainAddress(address, plain)) {
        for (int index = 0; index < 4; ++index) {
            if (plain[index] > 255) return false;
            parts[index] = plain[index];
        }
        return true;
    }
    std::vector<std::string> fields;
    if (UtilityFormat::scan("%d.%d.%d.%d", address.c_str(), fields) != 1 || fields.size() != 4) {
        return false;
    }
    for (int index = 0; index < 4; ++index) {
        const std::string& field = fields[static_cast<std::size_t>(index)];
        if (field.empty() || field.size() > 3) return false;
        for (char byte : field) {
            if (!UtilityNumber::isDigit(byte)) return false;
        }
        parts[index] = UtilityNumber::stringToInt(field);
        if (parts[index] > 255) return false;
    }
    return true;
}

// The reply's text with the numbers put in, as printf puts them in for
// "%d" (and "%" for "%%"); false for a text with any other directive, which
// only printf itself fills alike.
bool fillNumbers(const std::string& text, const int (&numbers)[6], std::string& out) {
    std::size_t next = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            out += text[at];
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == '%') {
            out += '%';
        } else if (at + 1 < text.size() && text[at + 1] == 'd' && next < 6) {
            char digits[16];
            out.append(digits, std::to_chars(digits, digits + sizeof digits, numbers[next++]).ptr);
        } else {
            return false;
        }
        ++at;
    }
    return true;
}

}  // namespace

int ServerFtpThread::responsePort(std::string host, int port) {
    // PORT's six numbers hold an IPv4 address alone (RFC 2428 leaves it to
    // EPRT on other networks).
    if (isIpv6Session()) return reply(DefineFtp::CODE_501, PORT_ON_IPV6_TEXT);
    if (!useActiveAddress(host, port)) {
        return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    }
    return reply(DefineFtp::CODE_200, standardText(DefineFtp::CODE_200));
}

bool ServerFtpThread::useActiveAddress(const std::string& host, int port) {
    // Only the client itself may be named, and not one of its privileged
    // ports: a PORT to another host, or to a service of the client's own
    // host (mail, a shell), would let the session send files to it, or store
    // what it answers, wherever a client likes.
    const std::string peer = socket != nullptr ? socket->getPeerAddress() : std::string();
    if (port < LOWEST_ACTIVE_PORT || port > 65535) return false;
    if (isIpv6Session()) {
        // However the client writes its own address, it is the peer's.
        if (!WinSock::isSameIpv6(host, peer)) return false;
        dataChoice.host = peer;
    } else {
        int parts[4];
        if (!readAddress(host, parts) || host != peer) return false;
        dataChoice.host = host;
    }
    dataChoice.port = port;
    dataChoice.mode = DefineFtp::MODE_ACTIVE;
    dataChoice.passiveOffered = false;
    // No listener waits where the client will not come.
    closePassiveListener();
    return true;
}

int ServerFtpThread::responsePasv() {
    // 227 can name an IPv4 address alone: an IPv6 client is told to use
    // EPSV, as RFC 2428 suggests.
    if (isIpv6Session()) return reply(DefineFtp::CODE_425, PASV_ON_IPV6_TEXT);
    int parts[4];
    int port = 0;
    if (!passiveAddress(parts) || !openPassiveListener(port)) {
        return reply(DefineFtp::CODE_425, standardText(DefineFtp::CODE_425));
    }
    const std::string& text = standardText(DefineFtp::CODE_227);
    const int numbers[6] = {parts[0], parts[1], parts[2], parts[3], port / 256, port % 256};
    std::string filled;
    if (!fillNumbers(text, numbers, filled)) {
        filled = UtilityFormat::format(text.c_str(), numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                                       numbers[5]);
    }
    return reply(DefineFtp::CODE_227, filled);
}

bool ServerFtpThread::passiveAddress(int (&parts)[4]) const {
    // Behind NAT the client must be told the router's public address; the
    // settings name it. Otherwise the address the client reached us on is
    // the one it can reach again; the host name's first address may be
    // another network's.
    if (!network_.passiveAddress.empty() && readAddress(network_.passiveAddress, parts)) return true;
    const ControlLocal* local = knownControlLocal();
    return local != nullptr && readAddress(local->address, parts);
}

const ServerFtpThread::ControlLocal* ServerFtpThread::knownControlLocal() const {
    const SOCKET connection = socket != nullptr ? socket->getConnection() : INVALID_SOCKET;
    if (connection == INVALID_SOCKET) return nullptr;
    if (controlLocal.socket != socket || controlLocal.connection != connection) {
        controlLocal.socket = nullptr;
        int localPort = 0;
        if (socket->getLocalAddress(controlLocal.address, localPort) != 1) return nullptr;
        // A v4-mapped address reads as IPv4: the family its clients use.
        controlLocal.family = WinSock::isIpv6Text(controlLocal.address) ? AF_INET6 : AF_INET;
        controlLocal.socket = socket;
        controlLocal.connection = connection;
    }
    return &controlLocal;
}

bool ServerFtpThread::isIpv6Session() const {
    return socket != nullptr && WinSock::isIpv6Text(socket->getPeerAddress());
}

bool ServerFtpThread::openDataConnection() {
    if (socketsClosed) return false;
    if (dataChoice.mode == DefineFtp::MODE_ACTIVE) {
        SocketTcp* active = new SocketTcp();
        replaceDataSocket(active);
        if (socketsClosed) return false;
        // A client address that never answers must not hold the session,
        // nor hide its client's ABOR or its leaving.
        int connected = active->startConnect(dataChoice.host, dataChoice.port);
        if (connected == 0 && controlWatch.wait(active->getConnection(), POLLOUT, clientWaitLimit()) ==
                                  ControlWatch::Woke::READY) {
            connected = active->finishConnect();
        }
        return connected == 1 && !socketsClosed;
    }
    return acceptPassiveConnection();
}

int ServerFtpThread::clientWaitLimit() const { return dataTimeout >= 0 ? dataTimeout : timeout; }

void ServerFtpThread::replaceDataSocket(SocketTcp* next) {
    EnterCriticalSection(&dataLock);
    SocketTcp* old = dataSocket;
    dataSocket = next;
    LeaveCriticalSection(&dataLock);
    if (old != nullptr) {
        old->close();
        delete old;
    }
}

bool ServerFtpThread::closeDataSocket(bool complete) {
    // A command refused before it took its data connection: the listener
    // goes with the offer, so a client already connected is told at once
    // instead of waiting on a connection nobody serves.
    if (dataChoice.passiveOffered) withdrawPassiveOffer();
    SocketTcp* data = dataSocket;
    if (data == nullptr) return true;
    bool ended = complete;
    if (complete) {
        // TLS's close_notify tells the client the data is whole; it may
        // have to wait for room, as a client reads what is still on the way.
        short wants = 0;
        while (ended && data->endSendingNow(wants) == ByteTransport::WOULD_BLOCK) {
            ended = controlWatch.wait(data->getConnection(), wants, clientWaitLimit()) ==
                    ControlWatch::Woke::READY;
        }
        if (ended) data->shutdown(Socket::SHUTDOWN_SEND);
    }
    // Closing shuts it down both ways as well (and wakes what waits on it);
    // anything else ends at once, close_notify or not.
    replaceDataSocket(nullptr);
    return ended;
}

}  // namespace orva3::net
