/*
 * Decides whether a login's address and date meet an account's conditions. isAllowedFrom turns the
 * client's address and each listed prefix into bytes through the same parser and compares their
 * leading bits. The expiry date is read in two ways: hasExpired compares it as text with a given
 * day, expiryMoment turns it into a local time.
 */
#include "AccountAdmission.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "../records/SettingRow.h"

namespace AccountAdmission {

namespace {

// The address's bytes and family; IPv4-mapped IPv6 counts as IPv4.
bool addressBytes(const std::string& text, unsigned char (&bytes)[16], int& bits)
{
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        bits = 32;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return false;
    static const unsigned char MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(bytes, MAPPED, sizeof MAPPED) == 0) {
        std::memmove(bytes, bytes + 12, 4);
        bits = 32;
        return true;
    }
    bits = 128;
    return true;
}

bool inPrefix(const unsigned char (&address)[16], int addressBits, const std::string& prefix)
{
    const std::size_t slash = prefix.find('/');
    unsigned char network[16] = {};
    int bits = 0;
    if (!addressBytes(prefix.substr(0, slash), network, bits) || bits != addressBits) return false;
    int length = bits;
    if (slash != std::string::npos) {
        const std::string digits = prefix.substr(slash + 1);
        // At most three digits, so std::stoi can neither throw nor overflow; 999 gets past this
        // and fails the range test.
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        length = std::stoi(digits);
        if (length > bits) return false;
    }
    for (int bit = 0; bit < length; ++bit) {
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (bit % 8));
        if ((address[bit / 8] & mask) != (network[bit / 8] & mask)) return false;
    }
    return true;
}

}  // namespace

bool isAllowedFrom(const std::string& address, const std::string& prefixes)
{
    const std::vector<std::string> items = SettingRows::splitList(prefixes);
    if (items.empty()) return true;
    unsigned char bytes[16] = {};
    int bits = 0;
    if (!addressBytes(address, bytes, bits)) return false;
    for (const std::string& item : items)
        if (inPrefix(bytes, bits, item)) return true;
    return false;
}

// The expiry day itself still passes: "2024-06-30" is not above itself, "2024-07-01" is.
bool hasExpired(const std::string& expires, const std::string& day)
{
    // Both in one fixed form: text order is date order.
    return !expires.empty() && day > expires;
}

std::time_t expiryMoment(const std::string& expires)
{
    int year = 0;
    int month = 0;
    int day = 0;
    char rest = 0;
    // The %c catches trailing text: it would make the result 4, and the date counts as malformed.
    if (std::sscanf(expires.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3) return 0;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day + 1;  // normalised by mktime: the day after, at 00:00
    // With -1 mktime works out daylight saving itself. "2024-01-31" gives day 32 of January, so 1
    // February 00:00.
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    return moment == static_cast<std::time_t>(-1) ? 0 : moment;
}

std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace AccountAdmission
