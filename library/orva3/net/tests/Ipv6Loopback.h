#pragma once
// Hosts with IPv6 turned off (some containers) have no ::1 to test with:
// the tests that need it are skipped there, the rest still run.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline bool hasIpv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof address)) == 0;
    ::close(fd);
    return bound;
}
