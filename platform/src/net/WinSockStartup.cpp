// Start-up, clean-up and error codes of the socket layer.
#include <win32/winsock.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "SocketErrors.h"

namespace {

// Successful starts not yet cleaned up. Nothing depends on it but
// WSACleanup's answer: BSD sockets need no start-up.
std::atomic<int> startCount{0};

struct ErrorPair {
    int errnoValue;
    int wsaCode;
};

// The first pair with a code is the one WSASetLastError turns back into errno.
constexpr ErrorPair kErrors[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {ENOTSOCK, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},  // the peer has gone, or this side shut sending down
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {EHOSTDOWN, WSAEHOSTUNREACH},
};

// No errno value reaches this; a WSA code without an errno counterpart is
// kept in errno as itself.
constexpr int kFirstWsaCode = 10000;

}  // namespace

namespace win32::net {

int wsaCodeOf(int errnoValue) {
    if (errnoValue == 0) return 0;
    if (errnoValue >= kFirstWsaCode) return errnoValue;
    for (const ErrorPair& pair : kErrors) {
        if (pair.errnoValue == errnoValue) return pair.wsaCode;
    }
    return WSAEINVAL;
}

int failWith(int errnoValue) {
    errno = errnoValue;
    SetLastError(static_cast<DWORD>(wsaCodeOf(errnoValue)));
    return SOCKET_ERROR;
}

int failFromErrno() { return failWith(errno); }

}  // namespace win32::net

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    const WORD highest = MAKEWORD(2, 2);
    if (lpWSAData == nullptr) return WSAEFAULT;
    std::memset(lpWSAData, 0, sizeof(*lpWSAData));
    lpWSAData->wHighVersion = highest;
    std::strcpy(lpWSAData->szDescription, "BSD sockets");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    unsigned major = LOBYTE(wVersionRequested);
    unsigned minor = HIBYTE(wVersionRequested);
    if (major < 1 || (major == 1 && minor < 1)) {
        lpWSAData->wVersion = highest;
        return WSAVERNOTSUPPORTED;
    }
    lpWSAData->wVersion = (major > 2 || (major == 2 && minor > 2)) ? highest : wVersionRequested;
    ++startCount;
    return 0;
}

int WSACleanup() {
    int count = startCount.load();
    while (count > 0 && !startCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0) return win32::net::failWith(WSANOTINITIALISED);
    return 0;
}

int WSAGetLastError() { return win32::net::wsaCodeOf(errno); }

void WSASetLastError(int iError) {
    for (const ErrorPair& pair : kErrors) {
        if (pair.wsaCode == iError) {
            errno = pair.errnoValue;
            return;
        }
    }
    errno = iError;
}
