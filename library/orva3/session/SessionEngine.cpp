/*
 * Joins a connection's thread to its session and lets other threads cut its waits short.
 * requestEnd sets a flag and rings the wake socket, closeSockets rings it after the base's close,
 * and awaitPace watches both between a transfer's steps.
 */
#include "orva3/session/SessionEngine.h"

#include <algorithm>
#include <utility>

#include "orva3/lib/WinSock/WinSock.h"

namespace orva3::session {

using orva3::lib::WinSock;

SessionEngine::SessionEngine(net::SocketTcp* connection, std::string protocol, Wake wake)
    : net::SocketServerThread(connection),
      Session(std::move(protocol)),
      wake_(wake == Wake::OWN ? WinSock::createWakeSocket() : INVALID_SOCKET)
{
}

SessionEngine::~SessionEngine()
{
    if (wake_ != INVALID_SOCKET) WinSock::closeSocket(wake_);
}

bool SessionEngine::isRunning() { return !isEnded() && getExitCode() == STILL_ACTIVE; }

void SessionEngine::disconnect() { closeSockets(); }

void SessionEngine::closeSockets()
{
    net::SocketServerThread::closeSockets();
    if (wake_ != INVALID_SOCKET) WinSock::sendWake(wake_);
}

bool SessionEngine::requestEnd()
{
    // The exchange lets one caller through: later requests get false and ring nothing.
    if (endRequested_.exchange(true)) return false;
    if (wake_ != INVALID_SOCKET) WinSock::sendWake(wake_);
    return true;
}

void SessionEngine::setNetwork(net::SessionNetwork settings) { network_ = std::move(settings); }

void SessionEngine::beginFiles(std::unique_ptr<storage::Storage> storage, SessionPolicy policy)
{
    // setStorage guards the new storage by the policy held so far; setPolicy then guards it by the
    // account's own. getStorage stays null until the flag is set.
    files_.setStorage(std::move(storage));
    files_.setPolicy(std::move(policy));
    loggedInFiles_ = true;
}

bool SessionEngine::awaitPace(net::TransferPace& pace)
{
    while (pace.allowance() <= 0) {
        // The wake (the session's end asked for) cuts the pause short.
        const int pause = std::max(1, pace.pause());
        // Zero means the pause ran out, so the allowance is asked again; any other result stops
        // the transfer, even with no end requested.
        if (WinSock::waitReadable(wake_, pause) != 0 || endRequested_.load()) return false;
    }
    return true;
}

}  // namespace orva3::session
