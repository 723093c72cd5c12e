#include "ApiConnectionGuard.h"

#include <netinet/in.h>
// The kernel's own tcp_info: glibc's lacks the bytes received.
#include <linux/tcp.h>
#include <sys/socket.h>

#include <win32/time.h>

#include "../defender/Defender.h"
#include "../metrics/FtpMetrics.h"

namespace {

// How often the watch looks for connections past their head's time.
constexpr int LOOK_MILLISECONDS = 250;

// Whether the peer sent any byte on the connection: the kernel's count of
// what it received, in which the peer's close (its FIN) counts one.
bool receivedAny(int socket)
{
    tcp_info info {};
    socklen_t size = sizeof info;
    return getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_bytes_received > 1;
}

}  // namespace

ApiConnectionGuard::ApiConnectionGuard(int perAddress, int headSeconds)
    : perAddress(perAddress), headMilliseconds(static_cast<unsigned long long>(headSeconds) * 1000)
{
    watcher = std::thread([this] { watch(); });
}

ApiConnectionGuard::~ApiConnectionGuard()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    watcher.join();
}

bool ApiConnectionGuard::admit(const std::string& address)
{
    Defender& defender = Defender::global();
    if (!defender.admit(address)) {
        FtpMetrics::apiRefused("banned");
        return false;
    }
    if (defender.getPolicy().isAllowed(address)) return true;
    std::lock_guard<std::mutex> guard(lock);
    const auto held = perAddressCount.find(address);
    if (held != perAddressCount.end() && held->second >= perAddress) {
        FtpMetrics::apiRefused("per-address-limit");
        return false;
    }
    return true;
}

void ApiConnectionGuard::started(const void* connection, int socket, const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    connections[connection] = Watched{socket, address, GetTickCount64(), false, false};
    ++perAddressCount[address];
}

void ApiConnectionGuard::headIn(const void* connection)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = connections.find(connection);
    if (found != connections.end()) found->second.head = true;
}

void ApiConnectionGuard::closed(const void* connection)
{
    Watched ended;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = connections.find(connection);
        if (found == connections.end()) return;
        ended = found->second;
        connections.erase(found);
        const auto held = perAddressCount.find(ended.address);
        if (held != perAddressCount.end() && --held->second <= 0) perAddressCount.erase(held);
        // The socket is open until this returns: its count is read here.
        if (!ended.head && !ended.cut && !receivedAny(ended.socket)) return;
    }
    if (ended.head) return;
    if (!ended.cut) FtpMetrics::apiRefused("handshake");
    Defender::global().offend(ended.address, Offence::TLS_FAILED);
}

void ApiConnectionGuard::wrongToken(const std::string& address)
{
    FtpMetrics::apiRefused("token");
    Defender::global().offend(address, Offence::FAILED_LOGIN);
}

void ApiConnectionGuard::watch()
{
    std::unique_lock<std::mutex> held(lock);
    while (!stopping) {
        const unsigned long long now = GetTickCount64();
        for (auto& [connection, watched] : connections) {
            if (watched.head || watched.cut || now - watched.started < headMilliseconds) continue;
            // Woken where it waits, libmicrohttpd's thread ends the
            // connection and tells closed().
            watched.cut = true;
            shutdown(watched.socket, SHUT_RDWR);
            FtpMetrics::apiRefused("deadline");
        }
        wake.wait_for(held, std::chrono::milliseconds(LOOK_MILLISECONDS));
    }
}
