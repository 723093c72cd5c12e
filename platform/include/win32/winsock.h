#pragma once
// Windows Sockets 2.2 subset of our Win32 stand-in, on BSD sockets.
//
// SOCKET is the descriptor itself (an int), INVALID_SOCKET and SOCKET_ERROR
// are -1, and the address types, socket(), listen(), htons() and friends,
// inet_addr(), inet_ntoa(), gethostname() and getaddrinfo() are the system's
// own (use sin_addr.s_addr; resolve names with getaddrinfo, not
// gethostbyname, which is not thread-safe). The calls below take the Win32
// argument types (const char* buffers, int lengths) and add what Win32 callers
// rely on and Linux does not give by itself:
//
// - send never raises SIGPIPE (MSG_NOSIGNAL on every send): a peer that went
//   away is a failed send (WSAECONNRESET / EPIPE), not a dead process. A send,
//   recv or accept interrupted by a signal is restarted.
// - closesocket wakes every thread blocked in accept, recv, send or connect
//   on that socket, as on Win32: it shuts the socket down before closing it
//   (close() alone leaves such a thread blocked on Linux). Still, the number
//   is free for reuse the moment closesocket returns, and a woken thread that
//   called again with it could reach someone else's socket. The safe order
//   for an owner: shutdown(), wait for the thread, then closesocket().
// - SO_LINGER on with a zero time makes closesocket a hard close, as on
//   Win32: the connection is reset (the peer's next recv or send fails with
//   WSAECONNRESET), even when it was shut down for sending before.
// - shutdown(SD_RECEIVE or SD_BOTH) on a listening socket makes a blocked
//   accept fail at once; on a connection it makes a blocked recv answer 0
//   (Win32 answers SOCKET_ERROR there; treat both as the end).
//   shutdown(SD_SEND or SD_BOTH) makes a blocked send fail.
// - bind sets SO_REUSEADDR on TCP sockets first, so a server that restarts can
//   listen again on a port whose old connections are in TIME_WAIT (Win32
//   allows it). A port on which another socket listens still cannot be
//   listened on (bind or listen fails with WSAEADDRINUSE).
// - setsockopt takes SO_RCVTIMEO and SO_SNDTIMEO as a DWORD of milliseconds,
//   as Win32 does (getsockopt reads them back rounded to the kernel's tick);
//   a call that runs out of time fails with WSAETIMEDOUT. On Linux a receive
//   time-out also bounds accept.
// - send and recv also take Linux's MSG_DONTWAIT (Win32 has no such flag; a
//   non-blocking socket is its way): a call that would block fails at once
//   with WSAEWOULDBLOCK, and the socket itself stays blocking for others.
// - WSAStartup / WSACleanup only count: BSD sockets work without them.
// - WSAGetLastError answers the WSAE* code of the calling thread's last failed
//   socket call.
// - select's first argument counts on Linux (Win32 ignores it): pass the
//   highest descriptor + 1.
// - Accepted sockets are close-on-exec; socket() is the system's own call.
// - The calls take the Win32 forms (and any pointer / integer length, such
//   as sizeof); only a call written with exactly the system's own types
//   (const void* buffer with a size_t length, a socklen_t length) reaches the
//   system's call and misses the above. Win32 code never writes those.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <type_traits>
#include <win32/types.h>

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct sockaddr_in* LPSOCKADDR_IN;
typedef struct in_addr IN_ADDR;
typedef struct addrinfo ADDRINFOA;

#ifndef MAKEWORD
#define MAKEWORD(low, high) \
    (static_cast<WORD>((static_cast<unsigned>(low) & 0xFFu) | ((static_cast<unsigned>(high) & 0xFFu) << 8)))
#endif
// Spelled exactly as <win32/user.h> spells them, so either header may come first.
#ifndef LOBYTE
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xFF))
#endif
#ifndef HIBYTE
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xFF))
#endif

// The how of shutdown. Win32 and Linux happen to number them alike; the
// asserts in the implementation keep it so.
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

// Error codes answered by WSAGetLastError.
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
    WORD wVersion;      // the version the caller will use: low byte major, high byte minor
    WORD wHighVersion;  // the highest this layer offers (2.2)
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

// Starts the layer for this process. 0 on success (wVersion is the requested
// version, at most 2.2); WSAVERNOTSUPPORTED for a request below 1.1, with
// wHighVersion still filled in. Each successful start needs one WSACleanup.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);

// 0, or SOCKET_ERROR with WSANOTINITIALISED when nothing was started.
int WSACleanup();

int WSAGetLastError();
void WSASetLastError(int iError);

// Shuts the socket down (waking threads blocked on it) and closes it.
// 0, or SOCKET_ERROR (WSAENOTSOCK for a number that is not open).
int closesocket(SOCKET s);

int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);

// TransmitFile (mswsock), its synchronous form only: no overlapped
// structure, no head or tail buffers (both must be null). Sends
// nNumberOfBytesToWrite bytes of the file (0: up to its end) from the file's
// current position, which it moves past what went out, without copying them
// through the caller (sendfile); it stops early at the end of the file. The
// size per send is the system's. TRUE when every byte asked for (or up to
// the end of the file) went out; FALSE on a failed send (WSAGetLastError) or
// read (GetLastError), with the position past the bytes that did go.
typedef struct _TRANSMIT_FILE_BUFFERS TRANSMIT_FILE_BUFFERS, *LPTRANSMIT_FILE_BUFFERS;  // never used
BOOL TransmitFile(SOCKET hSocket, HANDLE hFile, DWORD nNumberOfBytesToWrite, DWORD nNumberOfBytesPerSend,
                  struct _OVERLAPPED* lpOverlapped, LPTRANSMIT_FILE_BUFFERS lpTransmitBuffers,
                  DWORD dwReserved);
// Not Win32's: one send of TransmitFile's kind on a socket that does not
// wait (a download stepped on its session's thread), which tells what went.
// Up to nNumberOfBytesToWrite bytes of the file from its position, which it
// moves past them; answers the bytes sent (0 at the end of the file), or
// SOCKET_ERROR: WSAEWOULDBLOCK when the connection has no room now, another
// code for a failed send (a peer gone raises no SIGPIPE: the calling
// thread holds that signal back from its first such call on).
int TransmitFileNow(SOCKET hSocket, HANDLE hFile, DWORD nNumberOfBytesToWrite);
SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen);
int bind(SOCKET s, const struct sockaddr* name, int namelen);
int connect(SOCKET s, const struct sockaddr* name, int namelen);
int getsockname(SOCKET s, struct sockaddr* name, int* namelen);
int getpeername(SOCKET s, struct sockaddr* name, int* namelen);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);

// The same calls with other buffer or length types (a byte pointer, a
// sizeof) come here too instead of reaching the system's own, so that no send
// goes out without MSG_NOSIGNAL and no bind without SO_REUSEADDR.
namespace win32::detail {
template <class P, class N>
inline constexpr bool bufferArgs = std::is_pointer_v<P> && std::is_integral_v<N>;
template <class P>
inline const char* asConstChars(P p) { return reinterpret_cast<const char*>(p); }
template <class P>
inline char* asChars(P p) { return reinterpret_cast<char*>(p); }
}  // namespace win32::detail

template <class P, class N, std::enable_if_t<win32::detail::bufferArgs<P, N>, int> = 0>
inline int send(SOCKET s, P buf, N len, int flags) {
    return send(s, win32::detail::asConstChars(buf), static_cast<int>(len), flags);
}
template <class P, class N,
          std::enable_if_t<win32::detail::bufferArgs<P, N> && !std::is_const_v<std::remove_pointer_t<P>>, int> = 0>
inline int recv(SOCKET s, P buf, N len, int flags) {
    return recv(s, win32::detail::asChars(buf), static_cast<int>(len), flags);
}
// accept(s, NULL, NULL) and accept(s, nullptr, nullptr): no peer wanted.
template <class A, class L,
          std::enable_if_t<(std::is_null_pointer_v<A> || std::is_integral_v<A>) &&
                               (std::is_null_pointer_v<L> || std::is_integral_v<L>),
                           int> = 0>
inline SOCKET accept(SOCKET s, A, L) {
    return accept(s, static_cast<struct sockaddr*>(nullptr), static_cast<int*>(nullptr));
}
template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
inline int bind(SOCKET s, const struct sockaddr* name, N namelen) {
    return bind(s, name, static_cast<int>(namelen));
}
template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
inline int connect(SOCKET s, const struct sockaddr* name, N namelen) {
    return connect(s, name, static_cast<int>(namelen));
}
template <class P, class N, std::enable_if_t<win32::detail::bufferArgs<P, N>, int> = 0>
inline int setsockopt(SOCKET s, int level, int optname, P optval, N optlen) {
    return setsockopt(s, level, optname, win32::detail::asConstChars(optval), static_cast<int>(optlen));
}
