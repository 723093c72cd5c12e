// Behind a load balancer: the PROXY protocol header that names the client
// of a connection the balancer made. The header is read here, before the
// greeting, before TLS and before the FTP parser, and only from the peers
// the settings trust (network.proxy); from anyone else a header is refused
// when the client's first bytes show one. Once taken, the client is the
// connection's peer for everything after: the log, the failure rules,
// PORT's and the passive accept's address checks.
#include "orva3/ftp/ServerFtpThread.h"

#include <poll.h>

#include "orva3/lib/WinSock/WinSock.h"

namespace orva3::net {

using orva3::lib::WinSock;
using Outcome = ProxyHeaderReader::Outcome;

namespace {

bool isOn(const SessionNetwork& network) { return network.proxy != nullptr && network.proxy->isOn(); }

}  // namespace

int ServerFtpThread::headerLimit(int wait) const {
    // A shorter wait the caller has (a data connection's) still holds.
    const int own = network_.proxy->headerLimit();
    return wait >= 0 && wait < own ? wait : own;
}

bool ServerFtpThread::processClientAddress(const std::string&, int, bool) { return true; }

void ServerFtpThread::processProxyRefused(const std::string&, int, ProxyHeader::Fault, bool) {}

bool ServerFtpThread::settleClientAddress() {
    if (!isOn(network_) || socket == nullptr) return true;
    const std::string peer = socket->getPeerAddress();
    const int peerPort = socket->getPeerPort();
    if (!network_.proxy->trusts(peer)) return true;
    const SOCKET connection = socket->getConnection();
    // A proxy that need not send a header and has sent nothing: its own
    // connection, greeted at once (the server speaks first).
    if (!network_.proxy->isRequired() && WinSock::waitReadable(connection, 0) != 1) {
        return processClientAddress(peer, peerPort, false);
    }
    // The header's own deadline, not the control time-out: a balancer's
    // header is there at once, and one that never ends must not hold this
    // thread (and a place under the session limit) for minutes.
    const ProxyHeaderReader::Result result =
        ProxyHeaderReader::read(connection, true, headerLimit(timeout), [connection](int milliseconds) {
            return WinSock::waitReadable(connection, milliseconds) == 1;
        });
    firstBytesSeen = true;
    switch (result.outcome) {
    case Outcome::TAKEN:
        if (result.header.local) return processClientAddress(peer, peerPort, false);
        socket->setPeer(result.header.address, result.header.port);
        return processClientAddress(result.header.address, result.header.port, true);
    case Outcome::NONE:
        if (!network_.proxy->isRequired()) return processClientAddress(peer, peerPort, false);
        processProxyRefused(peer, peerPort, ProxyHeader::Fault::MISSING, false);
        return false;
    case Outcome::REFUSED:
    case Outcome::TIMED_OUT:
        processProxyRefused(peer, peerPort, result.fault, false);
        return false;
    case Outcome::ENDED:
        break;
    }
    return false;
}

bool ServerFtpThread::refuseLateHeader() {
    if (!isOn(network_) || socket == nullptr || firstBytesSeen) return true;
    firstBytesSeen = true;
    const SOCKET connection = socket->getConnection();
    const ProxyHeaderReader::Result result =
        ProxyHeaderReader::read(connection, false, timeout, [connection](int milliseconds) {
            return WinSock::waitReadable(connection, milliseconds) == 1;
        });
    switch (result.outcome) {
    case Outcome::NONE:
    case Outcome::TAKEN:
        return true;
    case Outcome::REFUSED:
        // A trusted proxy's late header (it need not send one and sent none
        // at first) is refused as well: the greeting is gone already.
        processProxyRefused(socket->getPeerAddress(), socket->getPeerPort(), result.fault, false);
        return false;
    case Outcome::TIMED_OUT:
        // The client said nothing within the time-out: the ordinary idle end.
        processSendTimeout(timeout);
        return false;
    case Outcome::ENDED:
        break;
    }
    return false;
}

ProxyHeaderReader::Outcome ServerFtpThread::takeDataProxyHeader(SocketTcp& accepted, int limit) {
    if (!isOn(network_)) return Outcome::NONE;
    const std::string peer = accepted.getPeerAddress();
    const int peerPort = accepted.getPeerPort();
    if (!network_.proxy->trusts(peer)) return Outcome::NONE;
    const SOCKET connection = accepted.getConnection();
    if (!network_.proxy->isRequired() && WinSock::waitReadable(connection, 0) != 1) return Outcome::NONE;
    const ProxyHeaderReader::Result result =
        ProxyHeaderReader::read(connection, true, headerLimit(limit), [this, connection](int milliseconds) {
            return controlWatch.wait(connection, POLLIN, milliseconds) == ControlWatch::Woke::READY;
        });
    switch (result.outcome) {
    case Outcome::TAKEN:
        if (!result.header.local) accepted.setPeer(result.header.address, result.header.port);
        return Outcome::TAKEN;
    case Outcome::NONE:
        if (!network_.proxy->isRequired()) return Outcome::NONE;
        processProxyRefused(peer, peerPort, ProxyHeader::Fault::MISSING, true);
        return Outcome::REFUSED;
    case Outcome::REFUSED:
    case Outcome::TIMED_OUT:
        // A wait the client's line or leaving ended is no fault of the
        // connection: the caller ends the accept.
        if (!controlWatch.tookLine() && !controlWatch.sawEnd()) processProxyRefused(peer, peerPort, result.fault, true);
        return result.outcome;
    case Outcome::ENDED:
        break;
    }
    return Outcome::ENDED;
}

}  // namespace orva3::net
