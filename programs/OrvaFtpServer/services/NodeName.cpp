/*
 * Builds the server's node name and holds the current one under a lock. take() is the start's
 * path: it gets the configured name or the fallback, stores it, then labels the metrics with it.
 */
#include "NodeName.h"

#include <unistd.h>

#include <fstream>
#include <mutex>

#include "../metrics/FtpMetrics.h"
#include "../records/DataNetwork.h"

namespace {

// Where systemd (and, before it, D-Bus) keep the host's own identity.
const char* const MACHINE_ID_FILES[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
constexpr std::size_t MACHINE_ID_SHOWN = 8;

std::mutex currentLock;
std::string currentName;

std::string machineId()
{
    for (const char* path : MACHINE_ID_FILES) {
        std::ifstream file(path);
        std::string line;
        // A missing, unreadable or empty file leads on to the next path.
        if (!std::getline(file, line)) continue;
        std::string id;
        for (char c : line)
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) id += c;
        // Too short an id counts as none; if both files fail, the name simply lacks that part.
        if (id.size() >= MACHINE_ID_SHOWN) return id.substr(0, MACHINE_ID_SHOWN);
    }
    return {};
}

std::string hostName()
{
    char host[256] = {};
    // The last byte stays zero, so a name cut to fit is still terminated.
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
    // The name as far as a node name may hold it.
    std::string name;
    // Each byte outside letters, digits, dot and hyphen becomes a hyphen: "my_host" gives
    // "my-host".
    for (const char* c = host; *c != '\0'; ++c)
        name += ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '.' ||
                 *c == '-')
                    ? *c
                    : '-';
    return name;
}

}  // namespace

namespace NodeName {

std::string of(const DataNetwork& network, int port)
{
    const std::string chosen = network.getNodeName();
    return chosen.empty() ? fallback(network.getListenAddress(), port) : chosen;
}

std::string fallback(const std::string& listenAddress, int port)
{
    const std::string id = machineId();
    std::string address = listenAddress.empty() ? "*" : listenAddress;
    // Brackets keep an IPv6 address apart from the port: "::1" on port 21 ends the name with
    // "@[::1]:21".
    if (address.find(':') != std::string::npos) address = "[" + address + "]";
    return hostName() + (id.empty() ? "" : "-" + id) + "@" + address + ":" + std::to_string(port);
}

std::string current()
{
    std::lock_guard<std::mutex> guard(currentLock);
    return currentName;
}

void setCurrent(const std::string& name)
{
    std::lock_guard<std::mutex> guard(currentLock);
    currentName = name;
}

void take(const DataNetwork& network, int port)
{
    const std::string name = of(network, port);
    setCurrent(name);
    FtpMetrics::registry().setConstantLabels({{"node", name}});
}

}  // namespace NodeName
