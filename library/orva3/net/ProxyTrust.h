#pragma once
// Which peers may name another client with a PROXY protocol header: the
// addresses of the load balancers in front of the server, as prefixes
// ("10.0.0.0/8", "192.0.2.7", "2001:db8::/32"), and whether a connection
// from one of them must bring a header. Without prefixes the protocol is
// off: no connection is read for a header, as before.
//
// An IPv4 peer is matched by IPv4 prefixes only and an IPv6 peer by IPv6
// ones, as the server shows each address (an IPv4 client on a dual-stack
// listener is dotted, never ::ffff:a.b.c.d).
//
// Threads: immutable once made; sessions share one through a shared
// pointer and a reload makes a new one.
#include <array>
#include <string>
#include <vector>

namespace orva3::net {

class ProxyTrust {
public:
    // prefixes: comma-separated; an item that is no prefix is passed over
    // (the settings refuse them before they get here). headerLimit: the
    // milliseconds a trusted peer's header may take, whole, from the
    // connection's start; a peer that sends half a header holds a session
    // thread no longer than that.
    ProxyTrust(const std::string& prefixes, bool required, int headerLimit = DEFAULT_HEADER_LIMIT);

    static constexpr int DEFAULT_HEADER_LIMIT = 5000;

    // True when any prefix is set.
    bool isOn() const;
    bool isRequired() const;
    int headerLimit() const;
    // True when the address (as the server shows it) is within a prefix.
    bool trusts(const std::string& address) const;

private:
    struct Prefix {
        int family;
        std::array<unsigned char, 16> bytes;
        int bits;
    };
    std::vector<Prefix> prefixes;
    bool required;
    int headerMilliseconds;
};

}  // namespace orva3::net
