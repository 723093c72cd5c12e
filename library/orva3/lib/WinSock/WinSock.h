#pragma once
// Windows Sockets as the library uses it: start-up and clean-up, and one
// wrapper per socket call, each answering what the call answers (-1 for a
// failure, also for an invalid socket, which never reaches the system).
//
// Names resolve through getaddrinfo (thread-safe), IPv4 only; an IPv6
// literal ("::1") is taken as it is written. Addresses are text in their
// usual form: dotted for IPv4, RFC 5952's for IPv6; an IPv4 peer seen
// through an IPv6 socket (::ffff:a.b.c.d) is given as its IPv4 text, so
// nothing above can tell a dual-stack listener from an IPv4 one. Nothing
// here starts a thread, takes a lock or retries; a send is one send call.
//
// Module state: the started flag and the start-up record, written once while
// static objects are built (StaticInitializer<WinSock> calls initialize(2, 2),
// StaticFinalizer<WinSock> calls shutdown() at exit).
#include <poll.h>

#include <string>
#include <vector>

#include <win32/winsock.h>

#include "orva3/type/Binary.h"

namespace orva3::lib {

class WinSock {
public:
    WinSock() = delete;

    // WSAStartup with the version (major in the low byte); 0 on success. Once
    // started, further calls answer 0 and do nothing.
    static int initialize(unsigned char major, unsigned char minor);
    // WSACleanup when a start-up succeeded; nothing otherwise.
    static void shutdown();
    // high := the minor version (high byte), low := the major version.
    static void getVersion(DWORD& high, DWORD& low);

    // The local host name; empty when gethostname fails.
    static std::string getHostName();
    // The first IPv4 address of the local host name, dotted; empty when the
    // name does not resolve.
    static std::string getHostAddress();

    // For an AF_INET address: text := dotted address, port := host byte
    // order, answer 1. Any other family: 0, outputs untouched.
    static int toAddressText(const SOCKADDR_IN& address, std::string& text, int& port);
    // The same for an AF_INET or AF_INET6 address (a mapped IPv4 one given
    // as its IPv4 text); 0, outputs untouched, for any other family.
    static int toAddressText(const sockaddr* address, std::string& text, int& port);
    // True when the text is an IPv6 address literal (no scope, no port).
    static bool isIpv6Text(const std::string& text);
    // True when both texts are IPv6 literals of the same address, however
    // each is written ("::1", "0:0:0:0:0:0:0:1"); false otherwise.
    static bool isSameIpv6(const std::string& first, const std::string& second);
    // The usual form of an IPv6 literal (lower case, the longest run of
    // zeros shortened); an unparsable text is given back unchanged.
    static std::string normalIpv6Text(const std::string& text);
    // "%d.%d.%d.%d" of four bytes; empty for null.
    static std::string formatAddress(const unsigned char* bytes);
    // formatAddress of the first IPv4 entry of a resolver answer; empty
    // when there is none.
    static std::string getFirstAddress(const ADDRINFOA* entries);

    static SOCKET createSocket(int family, int type, int protocol);
    // Binds to INADDR_ANY and the port.
    static int bind(SOCKET socket, int port);
    // Binds a socket of the family (AF_INET or AF_INET6) to every local
    // address of that family and the port.
    static int bind(SOCKET socket, int family, int port);
    // Binds to one local address (an IPv4 or IPv6 literal, of the socket's
    // family) and the port; -1 with WSAEADDRNOTAVAIL for a text that is no
    // address.
    static int bind(SOCKET socket, const std::string& address, int port);
    // IPV6_V6ONLY of an AF_INET6 socket, set before bind: on, it takes IPv6
    // alone; off, IPv4 peers too (as mapped addresses). 0 or -1.
    static int setIpv6Only(SOCKET socket, bool only);
    // The family of the socket's own address (AF_INET for a mapped IPv4
    // one), or AF_UNSPEC when it has none.
    static int getLocalFamily(SOCKET socket);
    // True while the socket is listening (SO_ACCEPTCONN).
    static bool isListening(SOCKET socket);
    static int listen(SOCKET socket, int backlog);
    // The accepted socket (-1 on failure); address and port of an IPv4 or
    // IPv6 peer go to the outputs (see toAddressText), which stay as they
    // were for any other peer.
    static SOCKET accept(SOCKET socket, std::string& address, int& port);
    // Resolves the host (a name, a dotted IPv4 address, or an IPv6 literal
    // for an AF_INET6 socket) and connects; 0 connected, -1 otherwise (also
    // when the host does not resolve: then no connect is tried).
    static int connect(SOCKET socket, const std::string& host, int port);

    // One send each; the count sent or -1.
    static int sendText(SOCKET socket, const std::string& text, int flags);
    static int sendBytes(SOCKET socket, const void* bytes, int length, int flags);
    static int sendVector(SOCKET socket, const std::vector<unsigned char>& bytes, int flags);
    static int sendBinary(SOCKET socket, const orva3::type::Binary& bytes, int flags);

    // One receive each: the count, 0 when the peer has closed, -1 on failure.
    // receiveText asks for size - 1 bytes and appends them up to the first
    // zero byte; receiveVector appends exactly the count; receiveBinary
    // empties the buffer first, then holds exactly the count.
    static int receiveText(SOCKET socket, std::string& text, int size, int flags);
    static int receiveBytes(SOCKET socket, void* buffer, int size, int flags);
    static int receiveVector(SOCKET socket, std::vector<unsigned char>& bytes, int size, int flags);
    static int receiveBinary(SOCKET socket, orva3::type::Binary& bytes, int size, int flags);

    // how 1 stops sending, 2 receiving, anything else both.
    static int shutdownSocket(SOCKET socket, int how);
    static int closeSocket(SOCKET socket);
    // Closes a connection whose sending side was shut down in order, with no
    // zero linger time asked and no other thread on it: one close, without
    // closeSocket's look at the linger setting and its shutdown, which only
    // wakes other threads (and fails once the peer has ended as well).
    static int closeEndedSocket(SOCKET socket);

    // Waits at most milliseconds (negative: without limit) until the socket
    // has something to read (data, the peer's close, a pending connection
    // on a listener, a failure or a shutdown). 1 ready, 0 time passed,
    // -1 failure or invalid socket.
    static int waitReadable(SOCKET socket, int milliseconds);
    // The same wait on a socket and a wake socket together: 1 when the
    // socket is ready (checked first), 2 when only the wake socket is, 0 time
    // passed, -1 failure or an invalid socket.
    static int waitReadable(SOCKET socket, SOCKET wake, int milliseconds);
    // The same wait on several sockets at once (an invalid one is passed
    // over): ready[i] tells which are readable. The count of ready ones,
    // 0 time passed, -1 failure.
    static int waitReadable(const std::vector<SOCKET>& sockets, std::vector<bool>& ready, int milliseconds);
    // Waits at most milliseconds (negative: without limit) until a send on
    // the socket would not block (room in its buffer, or a failure or
    // shutdown that makes it fail at once). 1 ready, 0 time passed, -1
    // failure or invalid socket.
    static int waitWritable(SOCKET socket, int milliseconds);
    // One send that never waits: the count sent, 0 when it would have
    // blocked (no room), -1 on failure.
    static int sendBytesNow(SOCKET socket, const void* bytes, int length, int flags);
    // One receive that never waits, for a caller that waits itself (the TLS
    // layer): the count, 0 when the peer has closed, WOULD_BLOCK when nothing
    // is there yet, -1 on failure.
    static constexpr int WOULD_BLOCK = -2;
    static int receiveBytesNow(SOCKET socket, void* buffer, int size);
    // false: every call on the socket that would wait fails at once instead
    // (the kernel's sendfile has no per-call flag for it); true: back to
    // waiting. 0, or -1 on failure.
    static int setWaiting(SOCKET socket, bool waiting);
    // One wait on several sockets for what each asks (POLLIN, POLLOUT): the
    // number ready (each entry's revents says what), 0 when the time passed,
    // -1 on failure. A signal restarts the wait with the whole time.
    static int waitAny(pollfd* entries, int count, int milliseconds);
    // The socket's own (local) address and port (see toAddressText); 1, or
    // 0 when the socket has none.
    static int getLocalAddress(SOCKET socket, std::string& address, int& port);

    // A wake socket lets one thread end another's waitReadable at once: a
    // loopback datagram socket connected to itself, so that what sendWake
    // writes becomes readable on it. -1 when none can be made.
    static SOCKET createWakeSocket();
    // One byte on the wake socket; what wakes a waiter.
    static int sendWake(SOCKET wake);
    // Reads every byte waiting on the wake socket, without blocking.
    static void drainWake(SOCKET wake);
    // Takes one wake byte if one is waiting (one call, never waits).
    static void takeWake(SOCKET wake);
    // True when the connection's peer has ended its sending and nothing is
    // left to read (a receive would answer 0); never waits.
    static bool isReceiveEnded(SOCKET socket);
    // Asks the next close of a connection to reset it (a zero linger
    // time) instead of ending it in order: a peer still sending then fails
    // at once, whatever it still has on the way.
    static int setResetOnClose(SOCKET socket);

private:
    static bool started;
    static WSADATA startupData;
};

}  // namespace orva3::lib
