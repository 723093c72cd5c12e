/*
 * Turns a comma-separated list into binary prefixes once, then answers whether a peer's address
 * lies within one of them. Items that cannot be read are dropped one by one, so the rest of the
 * list still counts. The check reads the peer's text with the same function as the list, so both
 * sides are compared as a family and bytes in network order.
 */
#include "orva3/net/ProxyTrust.h"

#include <arpa/inet.h>

namespace orva3::net {

namespace {

// The address's family and bytes; false when it is no address.
bool readAddress(const std::string& text, int& family, std::array<unsigned char, 16>& bytes) {
    bytes.fill(0);
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
        family = AF_INET;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
        family = AF_INET6;
        return true;
    }
    return false;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

ProxyTrust::ProxyTrust(const std::string& list, bool required, int headerLimit)
    : required(required), headerMilliseconds(headerLimit) {
    std::size_t start = 0;
    // With no comma left, start becomes size + 1 and ends the loop. An empty list makes one pass,
    // whose empty item is skipped.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = trimmed(list.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) continue;
        const std::size_t slash = item.find('/');
        Prefix prefix{};
        if (!readAddress(item.substr(0, slash), prefix.family, prefix.bytes)) continue;
        const int width = prefix.family == AF_INET ? 32 : 128;
        prefix.bits = width;
        if (slash != std::string::npos) {
            const std::string length = item.substr(slash + 1);
            // Three digits at most, so stoi cannot throw; the width check then refuses 33 for
            // IPv4. A length of 0 is accepted and matches the whole family.
            if (length.empty() || length.size() > 3 || length.find_first_not_of("0123456789") != std::string::npos)
                continue;
            prefix.bits = std::stoi(length);
            if (prefix.bits > width) continue;
        }
        prefixes.push_back(prefix);
    }
}

bool ProxyTrust::isOn() const { return !prefixes.empty(); }

bool ProxyTrust::isRequired() const { return required; }

int ProxyTrust::headerLimit() const { return headerMilliseconds; }

bool ProxyTrust::trusts(const std::string& address) const {
    int family = 0;
    std::array<unsigned char, 16> bytes{};
    if (!readAddress(address, family, bytes)) return false;
    for (const Prefix& prefix : prefixes) {
        if (prefix.family != family) continue;
        int bit = 0;
        while (bit < prefix.bits && ((bytes[bit / 8] ^ prefix.bytes[bit / 8]) & (0x80 >> (bit % 8))) == 0) ++bit;
        if (bit == prefix.bits) return true;
    }
    return false;
}

}  // namespace orva3::net
