#pragma once
// An IPv4 or IPv6 address, or a network given by a prefix ("192.0.2.0/24",
// "2001:db8::/32"), as the defender's allow list, its bans and the failure
// rules name them. An IPv4 client that reaches an IPv6 socket
// ("::ffff:192.0.2.1") is the IPv4 address it is.
#include <string>

class AddressPrefix {
public:
    AddressPrefix() = default;

    // An address (the whole of it) or an address and a prefix length; the
    // bits past the prefix are dropped. False when the text is neither.
    static bool parse(const std::string& text, AddressPrefix& prefix);
    // Whether the text is a prefix (has a "/"), not a single address.
    static bool isPrefixText(const std::string& text);

    // Whether the address (a client's, as the socket names it) lies within.
    bool contains(const std::string& address) const;
    // The canonical text: "192.0.2.5", "192.0.2.0/24", "2001:db8:1:2::/64".
    std::string text() const;
    bool isValid() const { return family != 0; }

    // The key a client scores and is banned under: an IPv4 address itself,
    // an IPv6 address by its prefix of ipv6Length bits (128: itself).
    // Empty when the text is no address.
    static std::string keyOf(const std::string& address, int ipv6Length);

private:
    int family = 0;  // AF_INET, AF_INET6; 0: none
    int length = 0;
    unsigned char bytes[16] = {};

    // The address's bytes, IPv4-mapped IPv6 made IPv4; false: no address.
    static bool bytesOf(const std::string& address, int& family, unsigned char* bytes);
    void clearHostBits();
};
