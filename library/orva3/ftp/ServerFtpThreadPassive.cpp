// The passive listener of PASV and EPSV: the port range it listens in, its
// family, and when a session keeps it.
//
// Every new listener binds a new port, and every data connection it took
// leaves a TIME_WAIT entry behind that the system scans at each bind: a
// session that lists and fetches file after file would slow its own PASVs.
// So a session keeps its listener across PASV and EPSV while it is still
// the one they would open: the same family, the same port range, and still
// listening. Whatever already waits on a kept listener when it is offered
// again cannot be the coming transfer's connection (the client connects
// only once it has read the reply): a connection the client made for an
// earlier PASV it never used, or a stranger's. Both are refused before the
// reply goes out, so the next transfer takes only what comes after it.
#include "orva3/ftp/ServerFtpThread.h"

#include <poll.h>

#include <random>

#include <win32/time.h>

#include "orva3/define/DefineFtp.h"
#include "orva3/lib/WinSock/WinSock.h"

namespace orva3::net {

using orva3::define::DefineFtp;
using orva3::lib::WinSock;

namespace {

// At most this many waiting connections are refused at one offer: a
// stranger who keeps connecting must not hold the session; the accept
// still takes nobody but the control peer.
constexpr int REFUSED_PER_OFFER = 64;

// The candidate ports of the settings' range: first + k * step, k below
// count. A range the settings do not describe (outside 1-65535, or first
// above last) is the default one.
struct PortRange {
    int first;
    int last;
    int step;
    int count;
};

PortRange portRangeOf(const SessionNetwork& network) {
    int first = network.passivePortFirst;
    int last = network.passivePortLast;
    if (first < 1 || last > 65535 || first > last) {
        first = ServerFtpThread::PASSIVE_PORT_BASE;
        last = ServerFtpThread::PASSIVE_PORT_LIMIT - 1;
    }
    // A wide range is walked in steps, as the server always has; a narrow
    // one, as a firewall forwards, has every port used.
    const int width = last - first + 1;
    const int step = width >= ServerFtpThread::PASSIVE_STEP_RANGE ? ServerFtpThread::PASSIVE_PORT_STEP : 1;
    return {first, last, step, (last - first) / step + 1};
}

// Accepts and closes what already waits on the listener (see above):
// reset, or ended in order (an offer withdrawn: its client reads an empty
// transfer's end, as before a refusal came before the connection).
void refuseWaiting(SocketTcp& listener, bool reset) {
    for (int count = 0; count < REFUSED_PER_OFFER && listener.waitAccept(0) == 1; ++count) {
        SocketTcp* waiting = listener.acceptConnection();
        if (waiting == nullptr) return;
        if (reset) waiting->resetOnClose();
        waiting->close();
        delete waiting;
    }
}

}  // namespace

bool ServerFtpThread::openPassiveListener(int& port) {
    // The family the client reaches this server in: the control
    // connection's own (behind a balancer the client's may differ), or the
    // listen address's.
    const ControlLocal* local = knownControlLocal();
    int family = local != nullptr ? local->family : AF_UNSPEC;
    if (!network_.listenAddress.empty()) family = WinSock::isIpv6Text(network_.listenAddress) ? AF_INET6 : AF_INET;
    if (family != AF_INET && family != AF_INET6) family = isIpv6Session() ? AF_INET6 : AF_INET;
    const PortRange range = portRangeOf(network_);
    dataChoice.passiveOffered = false;
    // A data connection is never kept open between commands.
    replaceDataSocket(nullptr);
    // Only closeSockets stops a listener held here from listening (it marks
    // the session closed first): no need to ask the socket.
    if (passiveListener != nullptr && passiveFamily == family && passiveRangeFirst == range.first &&
        passiveRangeLast == range.last && !socketsClosed) {
        refuseWaiting(*passiveListener, true);
        port = passivePort;
        if (port > 0 && !socketsClosed) {
            dataChoice.mode = DefineFtp::MODE_PASSIVE;
            dataChoice.passiveOffered = true;
            return true;
        }
    }
    closePassiveListener();
    SocketTcp* listener = new SocketTcp();
    listener->setListenFamily(family);
    listener->setListenAddress(network_.listenAddress);
    EnterCriticalSection(&dataLock);
    passiveListener = listener;
    LeaveCriticalSection(&dataLock);
    // A random first port: a fixed one would be easy to foresee, and every
    // closed data connection would leave its TIME_WAIT on that one port,
    // which the system then scans at each bind, slower the longer the
    // server runs. The search steps on through the range, wrapping.
    // One engine per thread, seeded once from the system's random source.
    thread_local std::mt19937 engine(std::random_device{}());
    const int first = static_cast<int>(engine() % static_cast<unsigned>(range.count));
    port = 0;
    for (int step = 0; step < range.count; ++step) {
        const int candidate = range.first + (first + step) % range.count * range.step;
        if (listener->listen(candidate, PASSIVE_BACKLOG)) {
            port = candidate;
            break;
        }
    }
    // The accept is tried before any wait (a client mostly connects before
    // it sends its command): one that would wait must fail instead.
    if (port == 0 || WinSock::setWaiting(listener->getListener(), false) != 0) {
        closePassiveListener();
        return false;
    }
    passiveFamily = family;
    passivePort = port;
    passiveRangeFirst = range.first;
    passiveRangeLast = range.last;
    dataChoice.mode = DefineFtp::MODE_PASSIVE;
    dataChoice.passiveOffered = true;
    return true;
}

void ServerFtpThread::withdrawPassiveOffer() {
    dataChoice.passiveOffered = false;
    if (passiveListener != nullptr) refuseWaiting(*passiveListener, false);
    closePassiveListener();
}

void ServerFtpThread::closePassiveListener() {
    EnterCriticalSection(&dataLock);
    SocketTcp* old = passiveListener;
    passiveListener = nullptr;
    LeaveCriticalSection(&dataLock);
    if (old != nullptr) {
        old->close();
        delete old;
    }
    passiveFamily = AF_UNSPEC;
}

bool ServerFtpThread::acceptPassiveConnection() {
    SocketTcp* listener = passiveListener;
    // One data connection per PASV or EPSV, as before the listener was kept.
    if (!dataChoice.passiveOffered || listener == nullptr || listener->getListener() == INVALID_SOCKET) {
        return false;
    }
    dataChoice.passiveOffered = false;
    const std::string peer = socket != nullptr ? socket->getPeerAddress() : std::string();
    // Only the control connection's peer may take the data connection, and
    // only within the wait limit: a client that never connects must not
    // hold the session. Its ABOR, or its leaving, ends the wait at once.
    const int limit = clientWaitLimit();
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        int remaining = -1;
        if (limit >= 0) {
            // Once the limit is spent, a connection already waiting is
            // still taken (a limit of 0 takes only such a one).
            const ULONGLONG spent = GetTickCount64() - start;
            remaining = spent >= static_cast<ULONGLONG>(limit)
                            ? 0
                            : static_cast<int>(static_cast<ULONGLONG>(limit) - spent);
        }
        // A connection already waiting is taken first: the client made it
        // before whatever line followed its command, which then ends the
        // transfer instead. The listener does not wait, so the accept
        // itself asks.
        if (socketsClosed) return false;
        SocketTcp* accepted = listener->acceptConnection();
        if (accepted == nullptr) {
            if (WSAGetLastError() != WSAEWOULDBLOCK ||
                controlWatch.wait(listener->getListener(), POLLIN, remaining) != ControlWatch::Woke::READY) {
                return false;
            }
            continue;
        }
        // Behind a balancer the connection names its client in a header
        // first; one that does not settle is refused like a stranger's.
        const ProxyHeaderReader::Outcome header = takeDataProxyHeader(*accepted, remaining);
        if (controlWatch.tookLine() || controlWatch.sawEnd() || socketsClosed) {
            accepted->close();
            delete accepted;
            return false;
        }
        if (header != ProxyHeaderReader::Outcome::REFUSED && header != ProxyHeaderReader::Outcome::ENDED &&
            header != ProxyHeaderReader::Outcome::TIMED_OUT && accepted->getPeerAddress() == peer) {
            replaceDataSocket(accepted);
            // A stop that came meanwhile did not see this connection to
            // shut it down: the caller closes it.
            return !socketsClosed;
        }
        accepted->close();
        delete accepted;
    }
}

}  // namespace orva3::net
