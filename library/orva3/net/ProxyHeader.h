#pragma once
// The header a load balancer (HAProxy's send-proxy, send-proxy-v2) puts
// before a connection's own bytes to name the client the connection came
// from: the PROXY protocol, version 1 (one text line) or 2 (binary).
//
// Trust model: the header is outside input like any other, read before the
// FTP parser or TLS sees a byte. It is parsed here and only here, strictly:
// a fixed signature, the lengths the protocol sets (a line of at most 107
// bytes ending in CR LF; a binary block of its announced length, which is
// bounded), the families and transports it names (TCP over IPv4 or IPv6;
// anything else is refused), addresses in their one textual form and ports
// without a sign or leading zero. Whether a header is taken at all is the
// caller's (only from trusted proxies, ProxyTrust).
//
// parse looks at the bytes received so far from the connection's start; it
// keeps no state, so a header split over several reads is parsed again
// with the longer prefix. It answers as soon as the bytes settle it: a
// prefix of no header at all is NOT_HEADER after its first differing byte.
#include <cstddef>
#include <string>

namespace orva3::net {

class ProxyHeader {
public:
    enum class State {
        INCOMPLETE,  // a header's beginning: more bytes decide
        NOT_HEADER,  // the bytes begin no header (a client's own first bytes)
        BAD,         // a header's signature with a malformed rest
        DONE,        // a whole header of length bytes
    };
    // Why a header is BAD (or, for a caller, why it was not taken).
    enum class Fault {
        NONE,
        LINE_TOO_LONG,      // version 1: no CR LF within 107 bytes
        LINE_FORM,          // version 1: not "PROXY TCP4|TCP6|UNKNOWN ..." with single spaces
        ADDRESS,            // an address not of the family it is given as
        PORT,               // a port outside 0-65535 or not in plain decimal
        VERSION,            // version 2: a version other than 2
        COMMAND,            // version 2: neither LOCAL nor PROXY
        FAMILY,             // version 2: PROXY for no address, a UNIX socket or UDP
        LENGTH,             // version 2: a block too short for its family, or over the bound
        EXTENSION,          // version 2: a TLV that overruns its block
        UNTRUSTED,          // a header from an address no setting trusts
        MISSING,            // no header where one is required
        INCOMPLETE,         // the connection ended or the time ran out inside the header
    };

    // The longest version 1 line, CR LF included, and the bound on a
    // version 2 block after its 16 fixed bytes (the protocol allows 65535;
    // a balancer's own extensions take a few hundred at most).
    static constexpr std::size_t V1_MAX = 107;
    static constexpr std::size_t V2_FIXED = 16;
    static constexpr std::size_t V2_MAX_BLOCK = 2048;
    // Bytes that always settle whether a header is there (both signatures).
    static constexpr std::size_t SIGNATURE_SETTLED = 16;

    struct Parsed {
        State state = State::INCOMPLETE;
        Fault fault = Fault::NONE;
        // DONE: the header's bytes.
        std::size_t length = 0;
        // DONE: the header names no client (version 1 UNKNOWN, version 2
        // LOCAL, as a balancer's health check sends): the connection's own
        // peer stands.
        bool local = false;
        // DONE and not local: the client's address as the server shows
        // every address (dotted IPv4, an IPv4-mapped IPv6 one as IPv4, the
        // usual IPv6 form) and its port.
        std::string address;
        int port = 0;
    };

    // The header at the start of these bytes.
    static Parsed parse(const unsigned char* bytes, std::size_t count);
    // The log's text of a fault.
    static const char* faultText(Fault fault);
};

}  // namespace orva3::net
