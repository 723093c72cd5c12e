/*
 * Keeps a clock for each connection in a map keyed by the connection's pointer. The notices and
 * the request's calls reset or extend that clock, and a watch thread compares it with the
 * allowance four times a second. A connection goes through started, then bodyTaken, whole and
 * answered for each request, and at last closed. A late one is only marked and shut down by the
 * watch; its entry stays until closed takes it out.
 */
#include "RequestDeadlines.h"

#include <sys/socket.h>

#include <win32/time.h>

#include "HttpDaemon.h"

namespace {

// How often the watch looks for connections past their deadline.
constexpr int LOOK_MILLISECONDS = 250;

}  // namespace

RequestDeadlines::RequestDeadlines(unsigned int connectionTimeoutSeconds)
    : allowedMilliseconds(2ULL * connectionTimeoutSeconds * 1000)
{
    watcher = std::thread([this] { watch(); });
}

RequestDeadlines::~RequestDeadlines()
{
    {
        // Set under the lock, so the watch cannot test the flag, miss the wake and then sleep on;
        // the lock is let go before the join because the watch needs it to leave its wait.
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    watcher.join();
}

void RequestDeadlines::started(const void* connection, int socket)
{
    std::lock_guard<std::mutex> guard(lock);
    Watched watched;
    watched.socket = socket;
    watched.started = GetTickCount64();
    // Assignment replaces an entry left under the same key, so a reused pointer starts with no
    // body bytes and uncut.
    connections[connection] = watched;
}

void RequestDeadlines::closed(const void* connection)
{
    std::lock_guard<std::mutex> guard(lock);
    connections.erase(connection);
}

void RequestDeadlines::bodyTaken(const void* connection, std::size_t bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = connections.find(connection);
    if (found != connections.end()) found->second.bodyBytes += bytes;
}

void RequestDeadlines::whole(const void* connection)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = connections.find(connection);
    if (found != connections.end()) found->second.whole = true;
}

void RequestDeadlines::answered(const void* connection)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = connections.find(connection);
    if (found == connections.end()) return;
    // The cut mark is left as it is: a connection already shut down must not be counted again.
    found->second.started = GetTickCount64();
    found->second.bodyBytes = 0;
    found->second.whole = false;
}

unsigned long long RequestDeadlines::cutCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return cuts;
}

void RequestDeadlines::onConnection(void* deadlines, MHD_Connection* connection, void**,
                                    MHD_ConnectionNotificationCode code)
{
    auto* self = static_cast<RequestDeadlines*>(deadlines);
    if (self == nullptr) return;
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        self->closed(connection);
        return;
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info != nullptr) self->started(connection, info->connect_fd);
}

void RequestDeadlines::onCompleted(void* deadlines, MHD_Connection* connection, void** state,
                                   MHD_RequestTerminationCode code)
{
    if (deadlines != nullptr) static_cast<RequestDeadlines*>(deadlines)->answered(connection);
    httpDaemon::onCompleted(nullptr, connection, state, code);
}

void RequestDeadlines::watch()
{
    std::unique_lock<std::mutex> held(lock);
    while (!stopping) {
        const unsigned long long now = GetTickCount64();
        for (auto& [connection, watched] : connections) {
            // With a time-out of 30 seconds and 10000 body bytes taken, the cut comes once 60000 +
            // 10000 milliseconds have passed since started. Both times are read under the lock, so
            // the unsigned difference cannot wrap below zero.
            if (watched.whole || watched.cut || now - watched.started < allowedMilliseconds + watched.bodyBytes)
                continue;
            // Woken where it waits, libmicrohttpd's thread ends the
            // connection and tells closed().
            watched.cut = true;
            ++cuts;
            shutdown(watched.socket, SHUT_RDWR);
        }
        // The wait gives up the lock, which lets the notices in between two looks; waking early
        // only means another look.
        wake.wait_for(held, std::chrono::milliseconds(LOOK_MILLISECONDS));
    }
}
