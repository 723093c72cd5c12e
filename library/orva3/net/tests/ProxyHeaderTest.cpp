// The PROXY protocol header as ProxyHeader reads it: what a balancer sends
// is taken with its client, every malformed header is refused with its
// fault, a header's beginning waits for more, and a client's own first
// bytes are no header.
#include "orva3/net/ProxyHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orva3::net::ProxyHeader;
using Fault = ProxyHeader::Fault;
using State = ProxyHeader::State;

namespace {

// The length is given because a NUL sits at index 4: built from the bare literal, the string would
// end after the first four bytes instead of holding all 12.
const std::string V2_SIGNATURE("\r\n\r\n\0\r\nQUIT\n", 12);

// Copying by iterator carries NULs along, and unsigned elements keep a byte such as 0xC0 at 192
// rather than a negative number.
std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A version 2 header: signature, version and command, family and
// transport, the block's length as given (or the block's own), the block.
std::string v2(unsigned char versionCommand, unsigned char familyTransport, const std::string& block, int length = -1) {
    // A negative length means the block's true size. A given one is announced even if it is false:
    // with 0xFFFF the header claims 65535 bytes while 12 follow, so the parser must refuse it by
    // the number alone.
    const int announced = length < 0 ? static_cast<int>(block.size()) : length;
    std::string header = V2_SIGNATURE;
    // The high half is the version and the low half the command: 0x21 is version 2 with PROXY,
    // 0x20 version 2 with LOCAL.
    header += static_cast<char>(versionCommand);
    // Split the same way: 0x11 is IPv4 over TCP, 0x21 IPv6 over TCP, 0x12 IPv4 over UDP.
    header += static_cast<char>(familyTransport);
    // High byte first, as the protocol wants: a block of 36 bytes is announced as 00 24.
    header += static_cast<char>(announced >> 8);
    header += static_cast<char>(announced & 0xFF);
    return header + block;
}

// Source 192.0.2.7:50312, destination 198.51.100.1:21.
const std::string INET_BLOCK("\xC0\x00\x02\x07\xC6\x33\x64\x01\xC4\x88\x00\x15", 12);
// Source 2001:db8::5:40000, destination 2001:db8::1:21.
const std::string INET6_BLOCK(
    "\x20\x01\x0d\xb8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05"
    "\x20\x01\x0d\xb8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01"
    "\x9c\x40\x00\x15",
    36);
// ::ffff:192.0.2.9 port 1025 to ::1 port 21.
const std::string MAPPED_BLOCK(
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\xc0\x00\x02\x09"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01"
    "\x04\x01\x00\x15",
    36);

// One input to ProxyHeader::parse with the outcome expected of it. Rows are filled by position, so
// the order of the fields matters.
struct Case {
    const char* name;
    std::string bytes;
    State state;
    // NONE in each row whose state is not BAD.
    Fault fault;
    // DONE: the client (empty with local) and the header's length.
    const char* address;
    int port;
    std::size_t length;
};

// The lengths of the finished version 2 rows add up from 16 fixed bytes (12 of signature, 4 after
// it) and the block: 16 + 12 = 28 for IPv4, 16 + 36 = 52 for IPv6, and 28 + 8 = 36 with two TLVs
// of 5 and 3 bytes. The version 2 rows cut in the fixed part and in the block stop one byte short,
// at 15 and 27.
std::vector<Case> cases() {
    const std::string after = "USER x\r\n";
    // 44 bytes with its CRLF; the first row adds the eight of after, and the length must still
    // come out as 44.
    const std::string tcp4 = "PROXY TCP4 192.0.2.7 198.51.100.1 50312 21\r\n";
    // The overlong line is 11 + 100 = 111 bytes without a line end, past the 107 at which waiting
    // stops. A TLV is a type, a two-byte length and a value: the row with 04 00 lacks a byte of
    // that head, and the one with 04 00 05 claims five bytes where two are left.
    return {
        // What balancers send.
        {"v1 TCP4, the client's bytes after it", tcp4 + after, State::DONE, Fault::NONE, "192.0.2.7", 50312, tcp4.size()},
        {"v1 TCP6", "PROXY TCP6 2001:db8::5 2001:db8::1 40000 21\r\n", State::DONE, Fault::NONE, "2001:db8::5", 40000, 45},
        {"v1 UNKNOWN with addresses", "PROXY UNKNOWN ffff:f::1 ffff:f::2 1 2\r\n", State::DONE, Fault::NONE, "", 0, 39},
        {"v1 UNKNOWN alone", "PROXY UNKNOWN\r\n", State::DONE, Fault::NONE, "", 0, 15},
        {"v1 ports 0 and 65535", "PROXY TCP4 192.0.2.7 198.51.100.1 0 65535\r\n", State::DONE, Fault::NONE, "192.0.2.7", 0, 43},
        {"v2 PROXY TCP over IPv4, TLS hello after it", v2(0x21, 0x11, INET_BLOCK) + "\x16\x03\x01", State::DONE, Fault::NONE,
         "192.0.2.7", 50312, 28},
        {"v2 PROXY TCP over IPv6", v2(0x21, 0x21, INET6_BLOCK), State::DONE, Fault::NONE, "2001:db8::5", 40000, 52},
        {"v2 an IPv4-mapped client shows dotted", v2(0x21, 0x21, MAPPED_BLOCK), State::DONE, Fault::NONE, "192.0.2.9", 1025, 52},
        {"v2 with TLVs", v2(0x21, 0x11, INET_BLOCK + std::string("\x04\x00\x02xy\x20\x00\x00", 8)), State::DONE, Fault::NONE,
         "192.0.2.7", 50312, 36},
        {"v2 LOCAL (a health check)", v2(0x20, 0x00, ""), State::DONE, Fault::NONE, "", 0, 16},
        {"v2 LOCAL with a block it need not read", v2(0x20, 0x11, INET_BLOCK), State::DONE, Fault::NONE, "", 0, 28},

        // Not yet decided: a header's beginning.
        {"nothing", "", State::INCOMPLETE, Fault::NONE, "", 0, 0},
        {"v1 signature's start", "PROX", State::INCOMPLETE, Fault::NONE, "", 0, 0},
        {"v1 without its line end yet", "PROXY TCP4 192.0.2.7 198.51.100.1 50312 2", State::INCOMPLETE, Fault::NONE, "", 0, 0},
        {"v1 CR without LF yet", "PROXY TCP4 192.0.2.7 198.51.100.1 50312 21\r", State::INCOMPLETE, Fault::NONE, "", 0, 0},
        {"v2 signature's start", std::string("\r\n\r\n\0", 5), State::INCOMPLETE, Fault::NONE, "", 0, 0},
        {"v2 fixed part cut", v2(0x21, 0x11, INET_BLOCK).substr(0, 15), State::INCOMPLETE, Fault::NONE, "", 0, 0},
        {"v2 block cut", v2(0x21, 0x11, INET_BLOCK).substr(0, 27), State::INCOMPLETE, Fault::NONE, "", 0, 0},

        // A client's own first bytes.
        {"an FTP command", "USER anonymous\r\n", State::NOT_HEADER, Fault::NONE, "", 0, 0},
        {"a command that starts like PROXY", "PROT P\r\n", State::NOT_HEADER, Fault::NONE, "", 0, 0},
        {"lower case proxy", "proxy TCP4 192.0.2.7 198.51.100.1 1 2\r\n", State::NOT_HEADER, Fault::NONE, "", 0, 0},
        {"a TLS hello", "\x16\x03\x01\x02\x00", State::NOT_HEADER, Fault::NONE, "", 0, 0},
        {"an empty line and a command", "\r\nUSER x\r\n", State::NOT_HEADER, Fault::NONE, "", 0, 0},

        // Malformed version 1.
        {"v1 no line end within 107 bytes", "PROXY TCP4 " + std::string(100, '1'), State::BAD, Fault::LINE_TOO_LONG, "", 0, 0},
        {"v1 LF without CR", "PROXY TCP4 192.0.2.7 198.51.100.1 50312 21\n", State::BAD, Fault::LINE_FORM, "", 0, 0},
        {"v1 empty", "PROXY \r\n", State::BAD, Fault::LINE_FORM, "", 0, 0},
        {"v1 unknown protocol", "PROXY UDP4 192.0.2.7 198.51.100.1 50312 21\r\n", State::BAD, Fault::LINE_FORM, "", 0, 0},
        {"v1 two spaces", "PROXY TCP4  192.0.2.7 198.51.100.1 50312 21\r\n", State::BAD, Fault::LINE_FORM, "", 0, 0},
        {"v1 a tab", "PROXY TCP4\t192.0.2.7 198.51.100.1 50312 21\r\n", State::BAD, Fault::LINE_FORM, "", 0, 0},
        {"v1 a port missing", "PROXY TCP4 192.0.2.7 198.51.100.1 50312\r\n", State::BAD, Fault::LINE_FORM, "", 0, 0},
        {"v1 a word too many", "PROXY TCP4 192.0.2.7 198.51.100.1 50312 21 x\r\n", State::BAD, Fault::LINE_FORM, "", 0, 0},
        {"v1 a trailing space", "PROXY TCP4 192.0.2.7 198.51.100.1 50312 21 \r\n", State::BAD, Fault::LINE_FORM, "", 0, 0},
        {"v1 IPv6 as TCP4", "PROXY TCP4 2001:db8::5 198.51.100.1 50312 21\r\n", State::BAD, Fault::ADDRESS, "", 0, 0},
        {"v1 IPv4 as TCP6", "PROXY TCP6 192.0.2.7 2001:db8::1 50312 21\r\n", State::BAD, Fault::ADDRESS, "", 0, 0},
        {"v1 a leading zero in the address", "PROXY TCP4 192.0.2.07 198.51.100.1 50312 21\r\n", State::BAD, Fault::ADDRESS, "", 0, 0},
        {"v1 a host name", "PROXY TCP4 client.example 198.51.100.1 50312 21\r\n", State::BAD, Fault::ADDRESS, "", 0, 0},
        {"v1 a zone suffix", "PROXY TCP6 fe80::1%eth0 2001:db8::1 50312 21\r\n", State::BAD, Fault::ADDRESS, "", 0, 0},
        {"v1 port above 65535", "PROXY TCP4 192.0.2.7 198.51.100.1 65536 21\r\n", State::BAD, Fault::PORT, "", 0, 0},
        {"v1 port with a leading zero", "PROXY TCP4 192.0.2.7 198.51.100.1 050312 21\r\n", State::BAD, Fault::PORT, "", 0, 0},
        {"v1 port with a sign", "PROXY TCP4 192.0.2.7 198.51.100.1 +1 21\r\n", State::BAD, Fault::PORT, "", 0, 0},
        {"v1 port not a number", "PROXY TCP4 192.0.2.7 198.51.100.1 ftp 21\r\n", State::BAD, Fault::PORT, "", 0, 0},

        // Malformed version 2.
        {"v2 version 1", v2(0x11, 0x11, INET_BLOCK), State::BAD, Fault::VERSION, "", 0, 0},
        {"v2 version 3", v2(0x31, 0x11, INET_BLOCK), State::BAD, Fault::VERSION, "", 0, 0},
        {"v2 command 2", v2(0x22, 0x11, INET_BLOCK), State::BAD, Fault::COMMAND, "", 0, 0},
        {"v2 PROXY for no family", v2(0x21, 0x00, ""), State::BAD, Fault::FAMILY, "", 0, 0},
        {"v2 PROXY over UDP", v2(0x21, 0x12, INET_BLOCK), State::BAD, Fault::FAMILY, "", 0, 0},
        {"v2 PROXY of a UNIX socket", v2(0x21, 0x31, std::string(216, 'a')), State::BAD, Fault::FAMILY, "", 0, 0},
        {"v2 unknown family", v2(0x21, 0x41, INET_BLOCK), State::BAD, Fault::FAMILY, "", 0, 0},
        {"v2 IPv4 block too short", v2(0x21, 0x11, INET_BLOCK.substr(0, 11)), State::BAD, Fault::LENGTH, "", 0, 0},
        {"v2 IPv6 block too short", v2(0x21, 0x21, INET_BLOCK), State::BAD, Fault::LENGTH, "", 0, 0},
        {"v2 a block over the bound, refused before it comes", v2(0x21, 0x11, INET_BLOCK, 0xFFFF), State::BAD,
         Fault::LENGTH, "", 0, 0},
        {"v2 a TLV cut in its head", v2(0x21, 0x11, INET_BLOCK + std::string("\x04\x00", 2)), State::BAD,
         Fault::EXTENSION, "", 0, 0},
        {"v2 a TLV longer than the block", v2(0x21, 0x11, INET_BLOCK + std::string("\x04\x00\x05xy", 5)), State::BAD,
         Fault::EXTENSION, "", 0, 0},
    };
}

}  // namespace

TEST(ProxyHeader, ParsesWhatBalancersSendAndRefusesEveryMalformedHeader) {
    for (const Case& c : cases()) {
        const std::vector<unsigned char> bytes = bytesOf(c.bytes);
        // For the empty row the count is 0 and data() may be null, so parse must not touch the
        // pointer then.
        const ProxyHeader::Parsed parsed = ProxyHeader::parse(bytes.data(), bytes.size());
        // Compared as int so that a failure prints plain numbers; EXPECT goes on after it, so one
        // wrong row does not hide the others.
        EXPECT_EQ(static_cast<int>(c.state), static_cast<int>(parsed.state)) << c.name;
        EXPECT_EQ(static_cast<int>(c.fault), static_cast<int>(parsed.fault)) << c.name;
        if (c.state == State::BAD) {
            EXPECT_STRNE("", ProxyHeader::faultText(parsed.fault)) << c.name;
        }
        // The other states have no client and no length to check; their rows hold fillers there.
        if (c.state != State::DONE) continue;
        EXPECT_EQ(c.length, parsed.length) << c.name;
        // An empty address in the table marks a header that names no client, from LOCAL or
        // UNKNOWN; parsed.local must say the same.
        EXPECT_EQ(std::string(c.address).empty(), parsed.local) << c.name;
        EXPECT_EQ(c.address, parsed.address) << c.name;
        // Port 0 alone does not mean local: one version 1 row has a client at port 0.
        EXPECT_EQ(c.port, parsed.port) << c.name;
    }
}

// A header that arrives a byte at a time is undecided until its last byte,
// and then the same as whole: nothing is decided on a prefix.
TEST(ProxyHeader, AHeaderSplitOverReadsIsDecidedOnlyByItsLastByte) {
    const std::string headers[] = {"PROXY TCP4 192.0.2.7 198.51.100.1 50312 21\r\n", v2(0x21, 0x11, INET_BLOCK),
                                   v2(0x21, 0x21, INET6_BLOCK)};
    for (const std::string& header : headers) {
        // The client's next command follows in the same buffer, so a parser that looked past count
        // would find a whole header and answer DONE too early.
        const std::vector<unsigned char> bytes = bytesOf(header + "NOOP\r\n");
        // From 1, as the table already has the empty input, up to one byte short of the header: 43
        // for the first.
        for (std::size_t count = 1; count < header.size(); ++count) {
            EXPECT_EQ(static_cast<int>(State::INCOMPLETE),
                      static_cast<int>(ProxyHeader::parse(bytes.data(), count).state))
                << header.size() << " bytes, seen " << count;
        }
        // From the bare header to the header with all six further bytes, 44 to 50 for the first;
        // the length stays 44 throughout.
        for (std::size_t count = header.size(); count <= bytes.size(); ++count) {
            const ProxyHeader::Parsed parsed = ProxyHeader::parse(bytes.data(), count);
            EXPECT_EQ(static_cast<int>(State::DONE), static_cast<int>(parsed.state));
            EXPECT_EQ(header.size(), parsed.length);
        }
    }
}
