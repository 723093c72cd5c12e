/*
 * Wraps the socket calls one by one, turning host names and binary addresses into each other and
 * bytes into the library's buffer types. The functions that take an address share toAddressText
 * and formatAddress, so accept and getLocalAddress show a peer or a local end in the same form.
 * The waits are built on poll and start again after a signal; a caller waits first, then sends or
 * receives, or uses the variants that never block and waits when told there was no room or no
 * data. The state kept here is the started flag and the start-up record, filled by the static
 * initializer at the bottom before other static objects may need a socket.
 */
#include "orva3/lib/WinSock/WinSock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "orva3/define/InitOrder.h"
#include "orva3/define/StaticFinalizer.h"
#include "orva3/define/StaticInitializer.h"

namespace orva3::lib {

// Constant-initialized, so it already holds false when winSockInitializer, a dynamically built
// object, calls initialize.
bool WinSock::started = false;
WSADATA WinSock::startupData{};

namespace {

// Looks up an IPv4 address of a host name or dotted text. A text of digits
// and dots only is an address or nothing: no name is made of those alone,
// and asking the resolver about "300.1.1.1" would only wait on a server.
bool resolve(const std::string& host, in_addr& address) {
    // An empty text would pass the loop below as numeric, so it is turned away first.
    if (host.empty()) return false;
    bool numeric = true;
    for (char c : host) {
        if (c != '.' && (c < '0' || c > '9')) {
            numeric = false;
            break;
        }
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (numeric) hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool ok = false;
    // The first IPv4 entry wins and later ones are not looked at. The output is written only here,
    // so a failed lookup leaves the caller's address as it was.
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
            ok = true;
            break;
        }
    }
    // The address was copied by value above, so nothing points into the list once it is freed.
    freeaddrinfo(found);
    return ok;
}

}  // namespace

int WinSock::initialize(unsigned char major, unsigned char minor) {
    if (started) return 0;
    // The flag is set on success alone, so a failed start can be tried again and leaves shutdown
    // with nothing to clean up.
    int result = WSAStartup(MAKEWORD(major, minor), &startupData);
    if (result == 0) started = true;
    return result;
}

void WinSock::shutdown() {
    if (started) WSACleanup();
}

void WinSock::getVersion(DWORD& high, DWORD& low) {
    // The major version sits in the low byte: a wVersion of 0x0102 is version 2.1 and gives high
    // 1, low 2.
    high = HIBYTE(startupData.wVersion);
    low = LOBYTE(startupData.wVersion);
}

std::string WinSock::getHostName() {
    char name[2048];
    if (gethostname(name, sizeof(name)) != 0) return std::string();
    // gethostname may cut a long name without ending it, so the last byte is forced to zero before
    // the array is read as a string.
    name[sizeof(name) - 1] = '\0';
    return std::string(name);
}

std::string WinSock::getHostAddress() {
    std::string name = getHostName();
    if (name.empty()) return std::string();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::string();
    // The text is a copy of its own, which is why the list can be freed before it is returned.
    std::string text = getFirstAddress(found);
    freeaddrinfo(found);
    return text;
}

int WinSock::toAddressText(const sockaddr* address, std::string& text, int& port) {
    if (address == nullptr) return 0;
    // The family field says which structure really lies behind the pointer, so it is checked
    // before each cast.
    if (address->sa_family == AF_INET) return toAddressText(*reinterpret_cast<const SOCKADDR_IN*>(address), text, port);
    if (address->sa_family != AF_INET6) return 0;
    const sockaddr_in6* six = reinterpret_cast<const sockaddr_in6*>(address);
    port = ntohs(six->sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) {
        // An IPv4 client on a dual-stack listener looks as it always did.
        text = formatAddress(six->sin6_addr.s6_addr + 12);
        return 1;
    }
    char shown[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, &six->sin6_addr, shown, sizeof shown) == nullptr) return 0;
    text = shown;
    return 1;
}

bool WinSock::isIpv6Text(const std::string& text) {
    // Every IPv6 literal has a colon, so host names and dotted IPv4 texts are ruled out without
    // parsing.
    in6_addr parsed{};
    return text.find(':') != std::string::npos && inet_pton(AF_INET6, text.c_str(), &parsed) == 1;
}

bool WinSock::isSameIpv6(const std::string& first, const std::string& second) {
    in6_addr a{};
    in6_addr b{};
    if (first.find(':') == std::string::npos || second.find(':') == std::string::npos) return false;
    if (inet_pton(AF_INET6, first.c_str(), &a) != 1 || inet_pton(AF_INET6, second.c_str(), &b) != 1) return false;
    // The parsed sixteen bytes are compared, not the spelling, so "FE80::1" equals "fe80:0::1". A
    // mapped literal and its plain IPv4 text are not equal here, since the latter has no colon.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string WinSock::normalIpv6Text(const std::string& text) {
    in6_addr parsed{};
    // Parsing and printing again gives each address one spelling: "2001:DB8:0:0:0:0:0:1" becomes
    // "2001:db8::1". A host name or an IPv4 text passes through, so the caller need not check
    // first.
    if (text.find(':') == std::string::npos || inet_pton(AF_INET6, text.c_str(), &parsed) != 1) return text;
    char shown[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, &parsed, shown, sizeof shown) == nullptr) return text;
    return shown;
}

int WinSock::toAddressText(const SOCKADDR_IN& address, std::string& text, int& port) {
    if (address.sin_family != AF_INET) return 0;
    port = ntohs(address.sin_port);
    // s_addr is in network order, so its bytes already lie in memory in the order they are
    // written, on any host; the port is a number and needs ntohs.
    text = formatAddress(reinterpret_cast<const unsigned char*>(&address.sin_addr.s_addr));
    return 1;
}

std::string WinSock::formatAddress(const unsigned char* bytes) {
    if (bytes == nullptr) return std::string();
    // Every data connection's and session's address: without the printf
    // family, which costs several times what the digits do.
    char text[16];
    char* end = text;
    for (int i = 0; i < 4; ++i) {
        // The dot goes before each byte but the first, so none trails: 10, 0, 0, 7 gives "10",
        // ".0", ".0", ".7".
        if (i > 0) *end++ = '.';
        end = std::to_chars(end, text + sizeof text, bytes[i]).ptr;
    }
    return std::string(text, end);
}

std::string WinSock::getFirstAddress(const ADDRINFOA* entries) {
    for (const ADDRINFOA* entry = entries; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            return formatAddress(reinterpret_cast<const unsigned char*>(&address->sin_addr.s_addr));
        }
    }
    return std::string();
}

SOCKET WinSock::createSocket(int family, int type, int protocol) {
    return ::socket(family, type, protocol);
}

int WinSock::bind(SOCKET socket, int port) {
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose a free port, which getLocalAddress can read back afterwards.
    address.sin_port = htons(static_cast<unsigned short>(port));
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), static_cast<int>(sizeof(address)));
}

int WinSock::bind(SOCKET socket, int family, int port) {
    // Any family other than AF_INET6, AF_UNSPEC included, takes the IPv4 path.
    if (family != AF_INET6) return bind(socket, port);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(static_cast<unsigned short>(port));
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), static_cast<int>(sizeof(address)));
}

int WinSock::bind(SOCKET socket, const std::string& text, int port) {
    sockaddr_in6 six{};
    sockaddr_in four{};
    // The text is tried as IPv4, then as IPv6, and never looked up: "localhost" matches neither
    // and ends at the error below.
    if (inet_pton(AF_INET, text.c_str(), &four.sin_addr) == 1) {
        four.sin_family = AF_INET;
        four.sin_port = htons(static_cast<unsigned short>(port));
        return ::bind(socket, reinterpret_cast<const sockaddr*>(&four), static_cast<int>(sizeof(four)));
    }
    if (inet_pton(AF_INET6, text.c_str(), &six.sin6_addr) == 1) {
        six.sin6_family = AF_INET6;
        six.sin6_port = htons(static_cast<unsigned short>(port));
        return ::bind(socket, reinterpret_cast<const sockaddr*>(&six), static_cast<int>(sizeof(six)));
    }
    // inet_pton reports an unparsable text by its answer alone, so the error is set by hand for a
    // caller that asks for the last error after the -1.
    WSASetLastError(WSAEADDRNOTAVAIL);
    return -1;
}

int WinSock::setIpv6Only(SOCKET socket, bool only) {
    const int value = only ? 1 : 0;
    return setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &value, sizeof(value));
}

int WinSock::getLocalFamily(SOCKET socket) {
    if (socket == INVALID_SOCKET) return AF_UNSPEC;
    // sockaddr_storage has room for an address of either family, so getsockname does not cut an
    // IPv6 one short.
    sockaddr_storage local{};
    int length = static_cast<int>(sizeof(local));
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return AF_UNSPEC;
    // A connection from an IPv4 client on a dual-stack listener has a mapped local address. It
    // counts as AF_INET, which agrees with the text getLocalAddress gives for it.
    if (local.ss_family == AF_INET6 &&
        IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(&local)->sin6_addr)) {
        return AF_INET;
    }
    return local.ss_family == AF_INET || local.ss_family == AF_INET6 ? local.ss_family : AF_UNSPEC;
}

bool WinSock::isListening(SOCKET socket) {
    if (socket == INVALID_SOCKET) return false;
    int value = 0;
    int length = static_cast<int>(sizeof(value));
    // A failed query answers false, the same as a socket that is not listening.
    return getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&value), &length) == 0 &&
           value != 0;
}

int WinSock::listen(SOCKET socket, int backlog) {
    // Winsock takes a backlog of 0 as a hint and still queues a burst of
    // connections; Linux would keep one waiting and drop the rest, leaving
    // those clients without a greeting until their retries.
    return ::listen(socket, backlog > 0 ? backlog : SOMAXCONN);
}

SOCKET WinSock::accept(SOCKET socket, std::string& address, int& port) {
    if (socket == INVALID_SOCKET) return INVALID_SOCKET;
    sockaddr_storage peer{};
    int length = static_cast<int>(sizeof(peer));
    SOCKET accepted = ::accept(socket, reinterpret_cast<sockaddr*>(&peer), &length);
    // The socket is returned even when the peer's family gives no text, so the caller owns it and
    // has to close it whether or not the outputs changed.
    if (accepted != INVALID_SOCKET) toAddressText(reinterpret_cast<const sockaddr*>(&peer), address, port);
    return accepted;
}

int WinSock::connect(SOCKET socket, const std::string& host, int port) {
    if (isIpv6Text(host)) {
        sockaddr_in6 six{};
        six.sin6_family = AF_INET6;
        six.sin6_port = htons(static_cast<unsigned short>(port));
        // The answer needs no check: isIpv6Text has just parsed the same text.
        inet_pton(AF_INET6, host.c_str(), &six.sin6_addr);
        return ::connect(socket, reinterpret_cast<const sockaddr*>(&six), static_cast<int>(sizeof(six)));
    }
    in_addr resolved{};
    // resolve gives one address, so a name with several is tried at its first IPv4 address and not
    // at the others.
    if (!resolve(host, resolved)) return SOCKET_ERROR;
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr = resolved;
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), static_cast<int>(sizeof(address)));
}

int WinSock::sendText(SOCKET socket, const std::string& text, int flags) {
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    // The system may take fewer bytes than offered. The count is passed on as it is, and sending
    // the rest is the caller's task; this holds for the other sends too.
    return ::send(socket, text.data(), static_cast<int>(text.size()), flags);
}

int WinSock::sendBytes(SOCKET socket, const void* bytes, int length, int flags) {
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    // A null pointer is accepted when the length is 0, as an empty buffer may have no storage.
    if (length < 0 || (bytes == nullptr && length > 0)) return SOCKET_ERROR;
    return ::send(socket, static_cast<const char*>(bytes), length, flags);
}

int WinSock::sendVector(SOCKET socket, const std::vector<unsigned char>& bytes, int flags) {
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    // The extra byte keeps the allocation from being empty and is not sent. The copy is released
    // on return, whether the send succeeded or not.
    std::unique_ptr<char[]> copy(new char[bytes.size() + 1]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return ::send(socket, copy.get(), static_cast<int>(bytes.size()), flags);
}

int WinSock::sendBinary(SOCKET socket, const orva3::type::Binary& bytes, int flags) {
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    int length = bytes.getLength();
    std::unique_ptr<char[]> copy(new char[static_cast<size_t>(length) + 1]);
    if (length > 0) bytes.copyTo(copy.get(), length);
    return ::send(socket, copy.get(), length, flags);
}

int WinSock::receiveText(SOCKET socket, std::string& text, int size, int flags) {
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    // One byte is kept for the ending zero. With size 1 the receive would ask for 0 bytes, and its
    // answer of 0 would look like the peer's close.
    if (size < 2) return SOCKET_ERROR;
    std::unique_ptr<char[]> piece(new char[static_cast<size_t>(size)]);
    int count = ::recv(socket, piece.get(), size - 1, flags);
    // The answer counts what was received, not what was appended: the five bytes "ab", zero, "cd"
    // append "ab" and answer 5.
    if (count > 0) {
        piece[static_cast<size_t>(count)] = '\0';
        text.append(piece.get());  // up to the first zero byte
    }
    return count;
}

int WinSock::receiveBytes(SOCKET socket, void* buffer, int size, int flags) {
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    // Size 0 is let through here, so an answer of 0 means the peer has closed only if size was
    // above 0.
    if (size < 0 || (buffer == nullptr && size > 0)) return SOCKET_ERROR;
    return ::recv(socket, static_cast<char*>(buffer), size, flags);
}

int WinSock::receiveVector(SOCKET socket, std::vector<unsigned char>& bytes, int size, int flags) {
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    // A receive of 0 bytes would answer 0 and be taken for the peer's close.
    if (size < 1) return SOCKET_ERROR;
    std::unique_ptr<unsigned char[]> piece(new unsigned char[static_cast<size_t>(size)]);
    int count = ::recv(socket, reinterpret_cast<char*>(piece.get()), size, flags);
    // With a count of 0 or -1 the loop does not run, and what the vector held before stays.
    for (int i = 0; i < count; ++i) bytes.push_back(piece[static_cast<size_t>(i)]);
    return count;
}

int WinSock::receiveBinary(SOCKET socket, orva3::type::Binary& bytes, int size, int flags) {
    // Emptied before the checks, so a refused or failed receive cannot leave the bytes of an
    // earlier one to be read as new.
    bytes.clear();
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    if (size < 1) return SOCKET_ERROR;
    std::unique_ptr<char[]> piece(new char[static_cast<size_t>(size)]);
    int count = ::recv(socket, piece.get(), size, flags);
    if (count > 0) bytes.append(piece.get(), count);
    return count;
}

int WinSock::shutdownSocket(SOCKET socket, int how) {
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    // The numbers are this function's own: 2 stops receiving here, while in the usual SD_
    // numbering 2 stands for both directions. Pass the numbers described in the header, not the
    // SD_ constants.
    int direction = SD_BOTH;
    if (how == 1) direction = SD_SEND;
    else if (how == 2) direction = SD_RECEIVE;
    return ::shutdown(socket, direction);
}

int WinSock::closeSocket(SOCKET socket) {
    return closesocket(socket);
}

int WinSock::closeEndedSocket(SOCKET socket) {
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    // EINTR still closed the descriptor: never close it again.
    return ::close(socket) == 0 || errno == EINTR ? 0 : SOCKET_ERROR;
}

namespace {

// One socket, one kind of readiness: 1 ready, 0 time passed, -1 failure.
int waitFor(SOCKET socket, short events, int milliseconds) {
    // poll skips a negative descriptor, so without this check an invalid socket would sit out the
    // whole time, or wait forever with no limit.
    if (socket == INVALID_SOCKET) return -1;
    // poll, not select: a busy server's descriptors pass FD_SETSIZE.
    pollfd entry{socket, events, 0};
    int timeout = milliseconds < 0 ? -1 : milliseconds;
    int ready;
    // A signal starts the wait again with the full time, so the total can be longer than asked.
    do {
        ready = ::poll(&entry, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    // poll counts a descriptor that is not open as ready. Other conditions, such as an error or a
    // hang-up, do answer 1: the next call on the socket then reports them at once.
    if ((entry.revents & POLLNVAL) != 0) return -1;
    return 1;
}

}  // namespace

int WinSock::waitReadable(SOCKET socket, int milliseconds) { return waitFor(socket, POLLIN, milliseconds); }

int WinSock::waitReadable(SOCKET socket, SOCKET wake, int milliseconds) {
    if (socket == INVALID_SOCKET) return -1;
    // Without a wake socket this is the plain wait, which nothing can cut short.
    if (wake == INVALID_SOCKET) return waitReadable(socket, milliseconds);
    pollfd entries[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    int timeout = milliseconds < 0 ? -1 : milliseconds;
    int ready;
    do {
        ready = ::poll(entries, 2, timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    if ((entries[0].revents & POLLNVAL) != 0) return -1;
    if (entries[0].revents != 0) return 1;
    // Something was ready and it was not the socket, so it was the wake socket. Its byte is not
    // read here: until drainWake or takeWake removes it, the next wait answers 2 at once.
    return 2;
}

int WinSock::waitReadable(const std::vector<SOCKET>& sockets, std::vector<bool>& ready, int milliseconds) {
    std::vector<pollfd> entries;
    entries.reserve(sockets.size());
    // poll passes over a negative descriptor: an absent socket is no failure.
    for (SOCKET socket : sockets) entries.push_back({socket, POLLIN, 0});
    // With an empty list the poll is a plain sleep, and an endless one when the time is negative.
    int timeout = milliseconds < 0 ? -1 : milliseconds;
    int count;
    do {
        count = ::poll(entries.data(), static_cast<nfds_t>(entries.size()), timeout);
    } while (count < 0 && errno == EINTR);
    // Sized before the failure check, so ready has one entry per socket even when the answer is
    // -1. For sockets 5, -1 and 7 with data on 7 alone, ready becomes false, false, true and the
    // answer is 1.
    ready.assign(sockets.size(), false);
    if (count < 0) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if ((entries[i].revents & POLLNVAL) != 0) return -1;
        ready[i] = entries[i].revents != 0;
    }
    return count;
}

int WinSock::waitWritable(SOCKET socket, int milliseconds) { return waitFor(socket, POLLOUT, milliseconds); }

int WinSock::sendBytesNow(SOCKET socket, const void* bytes, int length, int flags) {
    if (socket == INVALID_SOCKET) return -1;
    // MSG_DONTWAIT holds for this call alone, so the socket's own mode, and other calls on it,
    // stay as they are.
    const int sent = ::send(socket, static_cast<const char*>(bytes), length, flags | MSG_DONTWAIT);
    if (sent >= 0) return sent;
    // The error is read straight after the send, before another call can replace it.
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

int WinSock::receiveBytesNow(SOCKET socket, void* buffer, int size) {
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    if (size < 0 || (buffer == nullptr && size > 0)) return SOCKET_ERROR;
    const int count = ::recv(socket, static_cast<char*>(buffer), size, MSG_DONTWAIT);
    if (count >= 0) return count;
    // 0 already means the peer has closed, so no data yet needs a value of its own; sendBytesNow
    // can use 0 for no room.
    return WSAGetLastError() == WSAEWOULDBLOCK ? WOULD_BLOCK : SOCKET_ERROR;
}

int WinSock::setWaiting(SOCKET socket, bool waiting) {
    if (socket == INVALID_SOCKET) return -1;
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0) return -1;
    // Only O_NONBLOCK is changed and the other status flags are kept. The mode belongs to the open
    // socket, not to the caller, so every thread and every duplicate of the descriptor sees the
    // change.
    const int wanted = waiting ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (wanted == flags) return 0;
    return ::fcntl(socket, F_SETFL, wanted) == 0 ? 0 : -1;
}

int WinSock::waitAny(pollfd* entries, int count, int milliseconds) {
    int ready;
    do {
        // Unlike the other waits, a descriptor that is not open is no -1 here: it counts as ready
        // with POLLNVAL in its revents, which the caller has to look at.
        ready = ::poll(entries, static_cast<nfds_t>(count), milliseconds < 0 ? -1 : milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

SOCKET WinSock::createWakeSocket() {
    SOCKET wake = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (wake == INVALID_SOCKET) return INVALID_SOCKET;
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = static_cast<int>(sizeof(address));
    // The order matters: bind with port 0 lets the system pick a port, getsockname writes that
    // port into address, and connect then aims the socket at itself. Once connected, it takes
    // datagrams from its own address alone, so other local senders cannot wake the waiter.
    if (::bind(wake, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        getsockname(wake, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(wake, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        closesocket(wake);
        return INVALID_SOCKET;
    }
    return wake;
}

int WinSock::sendWake(SOCKET wake) {
    if (wake == INVALID_SOCKET) return -1;
    const char byte = 1;
    // Each call queues a datagram of its own, so wakes sent before anyone reads add up.
    return ::send(wake, &byte, 1, 0);
}

void WinSock::drainWake(SOCKET wake) {
    char bytes[64];
    // One recv takes one datagram, however large the buffer, so three wakes take three rounds. The
    // zero wait before each keeps recv from blocking, and it answers -1 for an invalid socket,
    // which ends the loop at once.
    while (waitReadable(wake, 0) == 1) {
        if (::recv(wake, bytes, static_cast<int>(sizeof(bytes)), 0) <= 0) return;
    }
}

void WinSock::takeWake(SOCKET wake) {
    if (wake == INVALID_SOCKET) return;
    // One datagram is taken and later ones stay queued, so each can still wake a waiter. The
    // answer is ignored, because finding none is no failure.
    char byte;
    ::recv(wake, &byte, 1, MSG_DONTWAIT);
}

bool WinSock::isReceiveEnded(SOCKET socket) {
    if (socket == INVALID_SOCKET) return false;
    // Asked without a receive: even a peek takes a pending failure (a reset
    // by the peer) off the connection, and the receive after it would then
    // read a plain end, as if the peer had closed in order.
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A pending error answers false and stays on the connection, so the caller's next receive
    // reports it.
    if (ready != 1 || (entry.revents & (POLLERR | POLLNVAL)) != 0) return false;
    if ((entry.revents & POLLRDHUP) == 0) return false;
    // The peer may have ended while its last bytes are still unread: with 10 left, FIONREAD gives
    // 10 and the answer is false until they have been received.
    int waiting = 0;
    return ::ioctl(socket, FIONREAD, &waiting) == 0 && waiting == 0;
}

int WinSock::setResetOnClose(SOCKET socket) {
    if (socket == INVALID_SOCKET) return -1;
    linger value{};
    value.l_onoff = 1;
    // Linger on with a time of 0 makes close drop unsent data and send a reset. Nothing happens
    // until the socket is closed.
    value.l_linger = 0;
    return setsockopt(socket, SOL_SOCKET, SO_LINGER, &value, sizeof(value));
}

int WinSock::getLocalAddress(SOCKET socket, std::string& address, int& port) {
    if (socket == INVALID_SOCKET) return 0;
    sockaddr_storage local{};
    int length = static_cast<int>(sizeof(local));
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return toAddressText(reinterpret_cast<const sockaddr*>(&local), address, port);
}

// Windows Sockets is started before the program's own static objects are
// built and cleaned up after they are destroyed, so a global server may
// open and close its sockets in its constructor and destructor.
static orva3::define::StaticInitializer<WinSock> winSockInitializer ORVA_INIT_ORDER(ORVA_ORDER_WINSOCK_START){2, 2};
// Static objects are destroyed in the reverse order of their construction, so this object's place
// in the order decides which other objects can still close their sockets before shutdown runs.
static orva3::define::StaticFinalizer<WinSock> winSockFinalizer ORVA_INIT_ORDER(ORVA_ORDER_WINSOCK_END);

}  // namespace orva3::lib
