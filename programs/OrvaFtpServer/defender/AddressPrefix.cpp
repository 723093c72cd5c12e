/*
 * Reduces address text to a family, a prefix length and bytes in network order, and compares or
 * prints addresses in that form. Text is converted by one shared helper, which turns IPv4-mapped
 * addresses into IPv4 before anything is compared. Bits past the prefix are cleared on parsing, so
 * different spellings of one network give the same text.
 */
#include "AddressPrefix.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

// The caller's buffer must hold 16 bytes; an IPv4 address fills the first four and leaves the rest
// zero.
bool AddressPrefix::bytesOf(const std::string& address, int& family, unsigned char* bytes)
{
    std::memset(bytes, 0, 16);
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
        family = AF_INET;
        return true;
    }
    unsigned char six[16] = {};
    if (inet_pton(AF_INET6, address.c_str(), six) != 1) return false;
    static const unsigned char MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(six, MAPPED, sizeof MAPPED) == 0) {
        family = AF_INET;
        std::memcpy(bytes, six + 12, 4);
        return true;
    }
    family = AF_INET6;
    std::memcpy(bytes, six, 16);
    return true;
}

void AddressPrefix::clearHostBits()
{
    const int bits = family == AF_INET ? 32 : 128;
    for (int bit = length; bit < bits; ++bit) bytes[bit / 8] &= static_cast<unsigned char>(~(0x80 >> (bit % 8)));
}

bool AddressPrefix::isPrefixText(const std::string& text)
{
    return text.find('/') != std::string::npos;
}

bool AddressPrefix::parse(const std::string& text, AddressPrefix& prefix)
{
    // Built aside, so the caller's prefix is unchanged when the text is refused.
    AddressPrefix made;
    const std::size_t slash = text.find('/');
    if (!bytesOf(text.substr(0, slash), made.family, made.bytes)) return false;
    const int bits = made.family == AF_INET ? 32 : 128;
    made.length = bits;
    if (slash != std::string::npos) {
        const std::string digits = text.substr(slash + 1);
        // Three digits at most keep stoi within range, and signs and blanks are refused.
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        int length = std::stoi(digits);
        // "::ffff:192.0.2.0/120" is the IPv4 network /24.
        if (made.family == AF_INET && text.find(':') != std::string::npos) length -= 96;
        // A mapped length below 96 has gone negative here: /95 gives -1 and is refused.
        if (length < 0 || length > bits) return false;
        made.length = length;
    }
    made.clearHostBits();
    prefix = made;
    return true;
}

bool AddressPrefix::contains(const std::string& address) const
{
    int otherFamily = 0;
    unsigned char other[16];
    // Families never match each other, so even ::/0 holds no IPv4 address. A length of 0 skips the
    // loop and accepts the whole family.
    if (family == 0 || !bytesOf(address, otherFamily, other) || otherFamily != family) return false;
    for (int bit = 0; bit < length; ++bit) {
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (bit % 8));
        if ((bytes[bit / 8] & mask) != (other[bit / 8] & mask)) return false;
    }
    return true;
}

std::string AddressPrefix::text() const
{
    if (family == 0) return std::string();
    char shown[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(family, bytes, shown, sizeof shown) == nullptr) return std::string();
    const int bits = family == AF_INET ? 32 : 128;
    return length == bits ? std::string(shown) : std::string(shown) + "/" + std::to_string(length);
}

std::string AddressPrefix::keyOf(const std::string& address, int ipv6Length)
{
    AddressPrefix prefix;
    if (!bytesOf(address, prefix.family, prefix.bytes)) return std::string();
    // An ipv6Length outside 0 to 128 is clamped. With 64, 2001:db8:1:2::5 yields
    // "2001:db8:1:2::/64".
    prefix.length = prefix.family == AF_INET ? 32 : std::max(0, std::min(128, ipv6Length));
    prefix.clearHostBits();
    return prefix.text();
}
