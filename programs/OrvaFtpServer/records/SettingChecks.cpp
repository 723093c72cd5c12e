/*
 * Decides whether a setting's text may be used: addresses, networks, paths, numbers and names each
 * have a predicate that returns true or false and keeps no state between calls. The stricter
 * checks are built from the looser ones, so a change to isAbsolutePath or isAddress reaches every
 * check that calls it. Where a number is needed, length and digits are tested before the
 * conversion, so std::stoi and std::stoll cannot throw on the text they get.
 */
#include "SettingChecks.h"

#include "AccountMounts.h"
#include "StorageChoice.h"

#include <string_view>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <win32/path.h>

#include "orva3/UtilityFile.h"
#include "orva3/define/DefineFtp.h"

namespace SettingChecks {

bool isIpv4OrEmpty(const std::string& text)
{
    in_addr address{};
    // inet_pton takes the dotted-decimal form only: no octal, no short forms.
    return text.empty() || inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isAddress(const std::string& text)
{
    in6_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 || inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

bool isAddressOrEmpty(const std::string& text)
{
    return text.empty() || isAddress(text);
}

bool isPrefixOrEmpty(const std::string& text)
{
    return text.empty() || isPrefix(text);
}

bool isPrefix(const std::string& text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return isAddress(text);
    const std::string address = text.substr(0, slash);
    const std::string length = text.substr(slash + 1);
    // Sixteen bytes hold an IPv6 address; an IPv4 address fills just the first four, and bits
    // keeps the loop below within them.
    unsigned char bytes[16] = {};
    int bits = 0;
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1)
        bits = 32;
    else if (inet_pton(AF_INET6, address.c_str(), bytes) == 1)
        bits = 128;
    else
        return false;
    // At most three digits keeps std::stoi in range. A leading zero is accepted: "08" reads as 8.
    if (length.empty() || length.size() > 3 || length.find_first_not_of("0123456789") != std::string::npos) return false;
    const int prefix = std::stoi(length);
    if (prefix > bits) return false;
    // No bit of the host part may be set: "10.0.0.1/8" names no network.
    for (int bit = prefix; bit < bits; ++bit)
        if ((bytes[bit / 8] & (0x80 >> (bit % 8))) != 0) return false;
    return true;
}

bool isAbsolutePath(const std::string& text)
{
    return !text.empty() && orva3::UtilityFile::hasDrive(text) && !orva3::UtilityFile::isRelative(text);
}

bool isAbsolutePathOrEmpty(const std::string& text)
{
    return text.empty() || isAbsolutePath(text);
}

bool isServedRoot(const std::string& text)
{
    // The search below starts at index 2, past the drive letter and its colon, so it relies on
    // this test having passed.
    if (!isAbsolutePath(text)) return false;
    // "C:", "C:\" and "C:\\" are all the file system's root.
    return text.find_first_not_of("\\/", 2) != std::string::npos;
}

bool isExistingFolder(const std::string& text)
{
    return isAbsolutePath(text) && orva3::UtilityFile::isDirectory(text);
}

bool isEnterableFolder(const std::string& text)
{
    std::string onDisk;
    if (!isExistingFolder(text) || !win32::toLinuxPath(text, onDisk)) return false;
    // AT_EACCESS asks with the effective user and group, where a plain access() would use the real
    // ones. On a folder, X_OK is the right to search it.
    return faccessat(AT_FDCWD, onDisk.c_str(), X_OK, AT_EACCESS) == 0;
}

bool isBelowRoot(const std::string& text)
{
    // A colon is refused at any position, not just after a drive letter.
    if (text.find(':') != std::string::npos) return false;
    std::string step;
    // The loop runs one past the end so that the last step is compared too: "a\.." has no
    // separator after its "..". Only a whole step counts, so "a..b" passes.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\\' || text[i] == '/') {
            if (step == "..") return false;
            step.clear();
        } else {
            step += text[i];
        }
    }
    return true;
}

bool isNotEmpty(const std::string& text)
{
    return !text.empty();
}

bool isBanSeconds(const std::string& text)
{
    // The upper limit, 31536000, has eight digits itself, so the length test turns away no value
    // in range unless it is padded with zeros.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long value = std::stoll(text);
    return value >= 1 && value <= 365LL * 86400;
}

bool isReplyCode(const std::string& text)
{
    return text.size() == 3 && text.find_first_not_of("0123456789") == std::string::npos &&
           orva3::define::DefineFtp::responseMessages.count(std::stoi(text)) == 1;
}

bool isNodeNameOrEmpty(const std::string& text)
{
    // An empty text passes because the loop then has nothing to refuse.
    if (text.size() > 100) return false;
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter && std::string_view("._-@:[]*").find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool isAccountStorage(const std::string& text)
{
    return StorageChoice::isValid(text);
}

bool isAccountMounts(const std::string& text)
{
    return AccountMounts::isValid(text);
}

}  // namespace SettingChecks

bool SettingChecks::isSha256HexOrEmpty(const std::string& text)
{
    if (text.empty()) return true;
    if (text.size() != 64) return false;
    // Upper-case digits are refused, so a digest that passes has one spelling.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
