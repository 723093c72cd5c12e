#include "orva3/net/ProxyHeaderReader.h"

#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include <win32/time.h>

namespace orva3::net {

namespace {

using Outcome = ProxyHeaderReader::Outcome;
using Fault = ProxyHeader::Fault;

constexpr std::size_t MOST = ProxyHeader::V2_FIXED + ProxyHeader::V2_MAX_BLOCK;

ProxyHeaderReader::Result outcome(Outcome value, Fault fault = Fault::NONE) {
    ProxyHeaderReader::Result result;
    result.outcome = value;
    result.fault = fault;
    return result;
}

// What poll counts as readable: at least this many bytes (or the end).
void setLowWater(SOCKET connection, int bytes) {
    setsockopt(connection, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
}

// Takes count bytes that a peek has already seen.
bool consume(SOCKET connection, std::size_t count) {
    unsigned char sink[256];
    while (count > 0) {
        const std::size_t step = count < sizeof sink ? count : sizeof sink;
        const ssize_t taken = ::recv(connection, sink, step, MSG_DONTWAIT);
        if (taken <= 0) return false;
        count -= static_cast<std::size_t>(taken);
    }
    return true;
}

}  // namespace

ProxyHeaderReader::Result ProxyHeaderReader::read(SOCKET connection, bool trusted, int limit, const Wait& wait) {
    std::vector<unsigned char> seen;
    seen.reserve(MOST);
    // Bytes of the header already consumed (the front of seen).
    std::size_t taken = 0;
    int lowWater = 1;
    // The longest prefix seen unconsumed: a wake that brings nothing more
    // is the connection's end (a peer's close still leaves its bytes to
    // peek).
    std::size_t waiting = 0;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        int remaining = -1;
        if (limit >= 0) {
            const ULONGLONG spent = GetTickCount64() - start;
            remaining = spent >= static_cast<ULONGLONG>(limit) ? 0 : static_cast<int>(limit - spent);
        }
        const bool ready = wait(remaining);
        if (lowWater != 1) {
            lowWater = 1;
            setLowWater(connection, 1);
        }
        if (!ready) return outcome(Outcome::TIMED_OUT, taken == 0 && waiting == 0 ? Fault::MISSING : Fault::INCOMPLETE);
        seen.resize(MOST);
        const ssize_t peeked = ::recv(connection, seen.data() + taken, MOST - taken, MSG_PEEK | MSG_DONTWAIT);
        if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            seen.resize(taken);
            continue;
        }
        if (peeked <= 0) return outcome(Outcome::ENDED, taken == 0 ? Fault::MISSING : Fault::INCOMPLETE);
        seen.resize(taken + static_cast<std::size_t>(peeked));
        ProxyHeader::Parsed parsed = ProxyHeader::parse(seen.data(), seen.size());
        switch (parsed.state) {
        case ProxyHeader::State::NOT_HEADER:
            // Only a settled signature is ever consumed, so nothing of the
            // client's own bytes has gone.
            return taken == 0 ? outcome(Outcome::NONE) : outcome(Outcome::REFUSED, Fault::LINE_FORM);
        case ProxyHeader::State::BAD:
            return outcome(Outcome::REFUSED, trusted ? parsed.fault : Fault::UNTRUSTED);
        case ProxyHeader::State::DONE: {
            if (!trusted) return outcome(Outcome::REFUSED, Fault::UNTRUSTED);
            if (!consume(connection, parsed.length - taken)) return outcome(Outcome::ENDED, Fault::INCOMPLETE);
            Result result = outcome(Outcome::TAKEN);
            result.header = std::move(parsed);
            return result;
        }
        case ProxyHeader::State::INCOMPLETE:
            if (seen.size() >= ProxyHeader::SIGNATURE_SETTLED) {
                if (!trusted) return outcome(Outcome::REFUSED, Fault::UNTRUSTED);
                // Surely the header's: taken, so the next peek sees what
                // follows.
                if (!consume(connection, seen.size() - taken)) return outcome(Outcome::ENDED, Fault::INCOMPLETE);
                taken = seen.size();
            } else {
                // A short prefix that may still be a client's own line:
                // left where it is until one more byte comes.
                if (seen.size() <= waiting) return outcome(Outcome::ENDED, Fault::INCOMPLETE);
                waiting = seen.size();
                lowWater = static_cast<int>(seen.size()) + 1;
                setLowWater(connection, lowWater);
                seen.resize(taken);
            }
            break;
        }
    }
}

}  // namespace orva3::net
