/*
 * Decides from a connection's first bytes whether a proxy header stands there, and reads out the
 * client it names. The entry point compares the bytes with both signatures and hands a complete
 * match to the text or the binary parser. Each parser answers INCOMPLETE while bytes are lacking,
 * BAD with the first fault it meets, or DONE with the header's length, which tells the caller
 * where the connection's own bytes begin. Both put the source address through one formatter; the
 * destination is never reported.
 */
#include "orva3/net/ProxyHeader.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "orva3/lib/WinSock/WinSock.h"

namespace orva3::net {

namespace {

using Parsed = ProxyHeader::Parsed;
using State = ProxyHeader::State;
using Fault = ProxyHeader::Fault;

constexpr char V1_SIGNATURE[] = "PROXY ";
// sizeof counts the closing null too; without the subtraction no header would match.
constexpr std::size_t V1_SIGNATURE_LENGTH = sizeof V1_SIGNATURE - 1;
constexpr unsigned char V2_SIGNATURE[] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
constexpr std::size_t V2_SIGNATURE_LENGTH = sizeof V2_SIGNATURE;

// Version 2's command, family and transport nibbles.
constexpr unsigned char V2_VERSION = 0x2;
constexpr unsigned char COMMAND_LOCAL = 0x0;
constexpr unsigned char COMMAND_PROXY = 0x1;
constexpr unsigned char FAMILY_INET = 0x1;
constexpr unsigned char FAMILY_INET6 = 0x2;
constexpr unsigned char TRANSPORT_STREAM = 0x1;
// Source and destination addresses, then the two ports.
constexpr std::size_t INET_BLOCK = 4 + 4 + 2 + 2;
constexpr std::size_t INET6_BLOCK = 16 + 16 + 2 + 2;
// A TLV's type and length.
constexpr std::size_t TLV_HEAD = 3;

// The length stays 0, so a refused header gives the caller no count of bytes to take.
Parsed bad(Fault fault) {
    Parsed parsed;
    parsed.state = State::BAD;
    parsed.fault = fault;
    return parsed;
}

Parsed state(State value) {
    Parsed parsed;
    parsed.state = value;
    return parsed;
}

// True while the bytes agree with the signature as far as both go.
bool agrees(const unsigned char* bytes, std::size_t count, const unsigned char* signature, std::size_t length) {
    // Only the shared part is compared, so "PRO" agrees with the text signature. The caller must
    // check the count itself before it treats the signature as complete.
    const std::size_t common = count < length ? count : length;
    return std::memcmp(bytes, signature, common) == 0;
}

// Plain decimal 0-65535: digits only, no leading zero but "0" itself.
bool readPort(std::string_view text, int& port) {
    // At most five digits keeps the value within 99999, so the sum below cannot overflow before
    // the range check. port is written only on success.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    port = value;
    return true;
}

// The address as every other address of the server is shown.
bool showAddress(int family, const void* raw, int port, std::string& shown) {
    // Zeroed, so the fields not set below, such as the IPv6 scope, hold no stray values.
    sockaddr_in6 six{};
    sockaddr_in four{};
    const sockaddr* address = nullptr;
    if (family == AF_INET) {
        four.sin_family = AF_INET;
        // Copied, as raw points into plain bytes that need not be aligned for an address
        // structure.
        std::memcpy(&four.sin_addr, raw, 4);
        four.sin_port = htons(static_cast<unsigned short>(port));
        address = reinterpret_cast<const sockaddr*>(&four);
    } else {
        six.sin6_family = AF_INET6;
        std::memcpy(&six.sin6_addr, raw, 16);
        six.sin6_port = htons(static_cast<unsigned short>(port));
        address = reinterpret_cast<const sockaddr*>(&six);
    }
    int shownPort = 0;
    return orva3::lib::WinSock::toAddressText(address, shown, shownPort) == 1;
}

Parsed parseV1(const unsigned char* bytes, std::size_t count) {
    // A line end beyond the limit is not looked for, so a longer line is refused even when it has
    // arrived whole.
    const std::size_t scanned = count < ProxyHeader::V1_MAX ? count : ProxyHeader::V1_MAX;
    const void* found = std::memchr(bytes, '\n', scanned);
    if (found == nullptr) {
        // Below the limit the line end may still come; at 107 bytes without one it can no longer
        // be in range.
        return count >= ProxyHeader::V1_MAX ? bad(Fault::LINE_TOO_LONG) : state(State::INCOMPLETE);
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes);
    if (end == 0 || bytes[end - 1] != '\r') return bad(Fault::LINE_FORM);
    // The subtraction cannot wrap: the signature holds no line feed and ends in a space, so a CR
    // before the LF lies after all six of its bytes.
    const std::string_view line(reinterpret_cast<const char*>(bytes) + V1_SIGNATURE_LENGTH,
                                end - 1 - V1_SIGNATURE_LENGTH);
    // Single spaces between printable words: no tabs, no control bytes.
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // Runs one step past the end to store the last word, so words has at least one entry, perhaps
    // empty. Two spaces in a row leave an empty word, refused further down. The byte check covers
    // the whole line, also what follows UNKNOWN.
    for (std::size_t at = 0; at <= line.size(); ++at) {
        if (at == line.size() || line[at] == ' ') {
            words.push_back(line.substr(start, at - start));
            start = at + 1;
        } else if (static_cast<unsigned char>(line[at]) < 0x21 || static_cast<unsigned char>(line[at]) > 0x7E) {
            return bad(Fault::LINE_FORM);
        }
    }
    Parsed parsed;
    // Counts the line feed: in "PROXY UNKNOWN" with CR LF it stands at index 14, so the length is
    // 15.
    parsed.length = end + 1;
    // UNKNOWN names no client, whatever follows it on the line.
    if (words[0] == "UNKNOWN") {
        parsed.state = State::DONE;
        parsed.local = true;
        return parsed;
    }
    if (words.size() != 5 || (words[0] != "TCP4" && words[0] != "TCP6")) return bad(Fault::LINE_FORM);
    for (const std::string_view word : words)
        if (word.empty()) return bad(Fault::LINE_FORM);
    const int family = words[0] == "TCP4" ? AF_INET : AF_INET6;
    // Sixteen bytes hold either family; an IPv4 address fills the first four.
    unsigned char source[16] = {};
    unsigned char destination[16] = {};
    // inet_pton needs a terminated string, which a view into the line is not.
    const std::string sourceText(words[1]);
    const std::string destinationText(words[2]);
    // inet_pton takes one form only: dotted decimal with no leading zeros
    // for IPv4; a zone suffix or brackets are no IPv6 address.
    if (inet_pton(family, sourceText.c_str(), source) != 1 ||
        inet_pton(family, destinationText.c_str(), destination) != 1) {
        return bad(Fault::ADDRESS);
    }
    int sourcePort = 0;
    int destinationPort = 0;
    // The destination port is read only to check it; a bad one refuses the header as a bad source
    // port does.
    if (!readPort(words[3], sourcePort) || !readPort(words[4], destinationPort)) return bad(Fault::PORT);
    if (!showAddress(family, source, sourcePort, parsed.address)) return bad(Fault::ADDRESS);
    parsed.port = sourcePort;
    parsed.state = State::DONE;
    return parsed;
}

Parsed parseV2(const unsigned char* bytes, std::size_t count) {
    // The fields below are at offsets 12 to 15, so all 16 fixed bytes must be there first.
    if (count < ProxyHeader::V2_FIXED) return state(State::INCOMPLETE);
    const unsigned char versionCommand = bytes[12];
    const unsigned char familyTransport = bytes[13];
    // High byte first: 0x01 0x02 is 258.
    const std::size_t block = static_cast<std::size_t>(bytes[14]) << 8 | bytes[15];
    if ((versionCommand >> 4) != V2_VERSION) return bad(Fault::VERSION);
    const unsigned char command = versionCommand & 0x0F;
    if (command != COMMAND_LOCAL && command != COMMAND_PROXY) return bad(Fault::COMMAND);
    // Comes before the wait for the block, so an oversized announcement is refused at once instead
    // of asking the caller for bytes it has no room for.
    if (block > ProxyHeader::V2_MAX_BLOCK) return bad(Fault::LENGTH);
    if (count < ProxyHeader::V2_FIXED + block) return state(State::INCOMPLETE);
    Parsed parsed;
    parsed.length = ProxyHeader::V2_FIXED + block;
    if (command == COMMAND_LOCAL) {
        // The balancer's own connection (a health check): its block, if
        // any, is not read.
        parsed.state = State::DONE;
        parsed.local = true;
        return parsed;
    }
    // 0x11 is a stream over IPv4 and 0x21 a stream over IPv6.
    const unsigned char family = familyTransport >> 4;
    const unsigned char transport = familyTransport & 0x0F;
    if ((family != FAMILY_INET && family != FAMILY_INET6) || transport != TRANSPORT_STREAM) {
        return bad(Fault::FAMILY);
    }
    const std::size_t addresses = family == FAMILY_INET ? INET_BLOCK : INET6_BLOCK;
    // Keeps the address and port reads below inside the block.
    if (block < addresses) return bad(Fault::LENGTH);
    const unsigned char* body = bytes + ProxyHeader::V2_FIXED;
    // The rest of the block is type-length-value entries, each whole.
    std::size_t at = addresses;
    // at never passes block, so the unsigned differences cannot wrap. For an IPv4 block of 20, at
    // starts at 12 with 8 bytes left: an entry with a value of 5 ends exactly at 20, while one of
    // 6 is refused.
    while (at < block) {
        if (block - at < TLV_HEAD) return bad(Fault::EXTENSION);
        const std::size_t value = static_cast<std::size_t>(body[at + 1]) << 8 | body[at + 2];
        if (block - at - TLV_HEAD < value) return bad(Fault::EXTENSION);
        at += TLV_HEAD + value;
    }
    const std::size_t addressLength = family == FAMILY_INET ? 4 : 16;
    // The ports follow both addresses, at offset 8 for IPv4 or 32 for IPv6, source port first.
    const unsigned char* ports = body + 2 * addressLength;
    const int sourcePort = ports[0] << 8 | ports[1];
    if (!showAddress(family == FAMILY_INET ? AF_INET : AF_INET6, body, sourcePort, parsed.address)) {
        return bad(Fault::ADDRESS);
    }
    parsed.port = sourcePort;
    parsed.state = State::DONE;
    return parsed;
}

}  // namespace

ProxyHeader::Parsed ProxyHeader::parse(const unsigned char* bytes, std::size_t count) {
    // No bytes would agree with both signatures, so this case is settled before comparing.
    if (count == 0) return state(State::INCOMPLETE);
    const bool v1 = agrees(bytes, count, reinterpret_cast<const unsigned char*>(V1_SIGNATURE), V1_SIGNATURE_LENGTH);
    const bool v2 = agrees(bytes, count, V2_SIGNATURE, V2_SIGNATURE_LENGTH);
    // The signatures differ in their first byte, so at most one of v1 and v2 is true.
    if (v1) return count < V1_SIGNATURE_LENGTH ? state(State::INCOMPLETE) : parseV1(bytes, count);
    if (v2) return count < V2_SIGNATURE_LENGTH ? state(State::INCOMPLETE) : parseV2(bytes, count);
    return state(State::NOT_HEADER);
}

// Also has texts for UNTRUSTED, MISSING and INCOMPLETE, which the parsers here do not set but a
// caller may. The last return serves a value outside the enum.
const char* ProxyHeader::faultText(Fault fault) {
    switch (fault) {
    case Fault::NONE: return "";
    case Fault::LINE_TOO_LONG: return "PROXY行が107バイト以内に終わらない";
    case Fault::LINE_FORM: return "PROXY行の形式が正しくない";
    case Fault::ADDRESS: return "アドレスが正しくない";
    case Fault::PORT: return "ポートが正しくない";
    case Fault::VERSION: return "バージョンが2でない";
    case Fault::COMMAND: return "コマンドが正しくない";
    case Fault::FAMILY: return "TCPのIPv4またはIPv6でない";
    case Fault::LENGTH: return "長さが正しくない";
    case Fault::EXTENSION: return "拡張(TLV)がヘッダを越える";
    case Fault::UNTRUSTED: return "信頼するプロキシでないアドレスからのヘッダ";
    case Fault::MISSING: return "信頼するプロキシからの接続にヘッダがない";
    case Fault::INCOMPLETE: return "ヘッダが途中で終わった";
    }
    return "";
}

}  // namespace orva3::net
