// PORT, PASV and the data connection they lead to.
#include "orva3/net/ServerFtpThread.h"

#include <random>
#include <vector>

#include <win32/time.h>

#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

// The four numbers of a dotted IPv4 text, each 0-255; false otherwise.
bool readAddress(const std::string& address, int (&parts)[4]) {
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

}  // namespace

int ServerFtpThread::responsePort(std::string host, int port) {
    if (!useActiveAddress(host, port)) {
        return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    }
    return reply(DefineFtp::CODE_225, standardText(DefineFtp::CODE_225));
}

bool ServerFtpThread::useActiveAddress(const std::string& host, int port) {
    // Only the client itself may be named, and not one of its privileged
    // ports: a PORT to another host, or to a service of the client's own
    // host (mail, a shell), would let the session send files to it, or store
    // what it answers, wherever a client likes.
    int parts[4];
    const std::string peer = socket != nullptr ? socket->getPeerAddress() : std::string();
    if (!readAddress(host, parts) || port < LOWEST_ACTIVE_PORT || port > 65535 || host != peer) {
        return false;
    }
    dataChoice.host = host;
    dataChoice.port = port;
    dataChoice.mode = DefineFtp::MODE_ACTIVE;
    return true;
}

int ServerFtpThread::responsePasv() {
    int parts[4];
    int port = 0;
    if (!openPassiveListener(parts, port)) {
        return reply(DefineFtp::CODE_425, standardText(DefineFtp::CODE_425));
    }
    return reply(DefineFtp::CODE_227,
                 UtilityFormat::format(standardText(DefineFtp::CODE_227).c_str(), parts[0],
                                       parts[1], parts[2], parts[3], port / 256, port % 256));
}

bool ServerFtpThread::openPassiveListener(int (&parts)[4], int& port) {
    // The address the client reached us on is the one it can reach again;
    // the host name's first address may be another network's.
    std::string address;
    int localPort = 0;
    if (socket == nullptr || socket->getLocalAddress(address, localPort) != 1 ||
        !readAddress(address, parts)) {
        return false;
    }
    SocketTcp* passive = new SocketTcp();
    replaceDataSocket(passive);
    // A random first port: a fixed one would be easy to foresee, and every
    // closed data connection would leave its TIME_WAIT on that one port,
    // which the system then scans at each bind, slower the longer the
    // server runs. The search steps on through the range, wrapping.
    const int ports = (PASSIVE_PORT_LIMIT - 1 - PASSIVE_PORT_BASE) / PASSIVE_PORT_STEP + 1;
    // One engine per thread, seeded once from the system's random source.
    thread_local std::mt19937 engine(std::random_device{}());
    const int first = static_cast<int>(engine() % static_cast<unsigned>(ports));
    port = 0;
    bool listening = false;
    for (int step = 0; !listening && step < ports; ++step) {
        const int candidate = PASSIVE_PORT_BASE + (first + step) % ports * PASSIVE_PORT_STEP;
        if (passive->listen(candidate, PASSIVE_BACKLOG)) {
            listening = true;
            port = candidate;
        }
    }
    if (!listening) return false;
    dataChoice.mode = DefineFtp::MODE_PASSIVE;
    return true;
}

bool ServerFtpThread::openDataConnection() {
    if (socketsClosed) return false;
    if (dataChoice.mode == DefineFtp::MODE_ACTIVE) {
        SocketTcp* active = new SocketTcp();
        replaceDataSocket(active);
        if (socketsClosed) return false;
        active->setConnectTimeout(clientWaitLimit());
        return active->connect(dataChoice.host, dataChoice.port);
    }
    SocketTcp* passive = dataSocket;
    if (passive == nullptr || passive->getListener() == INVALID_SOCKET) return false;
    const std::string peer = socket != nullptr ? socket->getPeerAddress() : std::string();
    // Only the control connection's peer may take the data connection, and
    // only within the wait limit: a client that never connects must not
    // hold the session.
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
        if (passive->waitAccept(remaining) != 1 || socketsClosed) return false;
        if (!passive->accept()) return false;
        if (passive->getPeerAddress() == peer) return true;
        passive->closeConnection();
    }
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

void ServerFtpThread::closeDataSocket(bool drain) {
    SocketTcp* data = dataSocket;
    if (data == nullptr) return;
    data->shutdown(Socket::SHUTDOWN_SEND);
    if (drain && data->waitReceive(clientWaitLimit()) == 1) {
        // Normally the client's own close; anything it sends is dropped.
        std::string scratch;
        data->receiveText(scratch, 2048);
    }
    data->shutdown(Socket::SHUTDOWN_BOTH);
    replaceDataSocket(nullptr);
}

}  // namespace orva3::net
