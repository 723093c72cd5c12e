// The Winsock calls whose Win32 behaviour differs from the BSD call of the
// same name. Each one reaches the system's call through a pointer of its
// exact type, so no overload of ours is picked by accident.
#include <win32/winsock.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SocketErrors.h"

using win32::net::failFromErrno;
using win32::net::failWith;

// Win32 numbers the directions of shutdown as Linux does; the library maps
// its own kinds onto these names.
static_assert(SD_RECEIVE == SHUT_RD && SD_SEND == SHUT_WR && SD_BOTH == SHUT_RDWR,
              "shutdown directions must map one to one");
static_assert(INVALID_SOCKET == -1 && SOCKET_ERROR == -1);

namespace {

ssize_t (*const systemSend)(int, const void*, size_t, int) = ::send;
ssize_t (*const systemRecv)(int, void*, size_t, int) = ::recv;
int (*const systemBind)(int, const sockaddr*, socklen_t) = ::bind;
int (*const systemConnect)(int, const sockaddr*, socklen_t) = ::connect;
int (*const systemGetSockName)(int, sockaddr*, socklen_t*) = ::getsockname;
int (*const systemGetPeerName)(int, sockaddr*, socklen_t*) = ::getpeername;
int (*const systemSetSockOpt)(int, int, int, const void*, socklen_t) = ::setsockopt;
int (*const systemGetSockOpt)(int, int, int, void*, socklen_t*) = ::getsockopt;

// A blocking call that gives up with EAGAIN has met its SO_RCVTIMEO or
// SO_SNDTIMEO limit, which Win32 reports as a time-out. A call that asked
// not to wait (MSG_DONTWAIT) would have blocked: WSAEWOULDBLOCK.
int failAfterBlockingCall(SOCKET s, int flags = 0) {
    int error = errno;
    if ((error == EAGAIN || error == EWOULDBLOCK) && (flags & MSG_DONTWAIT) == 0) {
        int flags = fcntl(s, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) == 0) error = ETIMEDOUT;
    }
    return failWith(error);
}

bool isTimeoutOption(int level, int optname) {
    return level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO);
}

using NameCall = int (*)(int, sockaddr*, socklen_t*);

int nameOf(NameCall call, SOCKET s, sockaddr* name, int* namelen) {
    if (name == nullptr || namelen == nullptr || *namelen < 0) return failWith(EFAULT);
    socklen_t length = static_cast<socklen_t>(*namelen);
    if (call(s, name, &length) != 0) return failFromErrno();
    *namelen = static_cast<int>(length);
    return 0;
}

// A connect cut short by a signal goes on in the background; wait for its
// outcome as a blocking Win32 connect would have.
int finishInterruptedConnect(SOCKET s) {
    pollfd entry{s, POLLOUT, 0};
    int ready;
    do {
        ready = poll(&entry, 1, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return failFromErrno();
    int error = 0;
    socklen_t length = sizeof(error);
    if (systemGetSockOpt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return failFromErrno();
    return error == 0 ? 0 : failWith(error);
}

}  // namespace

int closesocket(SOCKET s) {
    // Three calls: the linger setting, read first, also tells a socket from
    // any other descriptor (ENOTSOCK, EBADF), which is left open.
    linger lingering{};
    socklen_t length = sizeof(lingering);
    if (systemGetSockOpt(s, SOL_SOCKET, SO_LINGER, &lingering, &length) != 0) {
        return failWith(ENOTSOCK);
    }
    if (lingering.l_onoff != 0 && lingering.l_linger == 0) {
        // A zero linger time asks for a hard close: Win32 resets the
        // connection, also one already shut down for sending. Disconnecting
        // does that here and wakes any thread blocked on the socket; close()
        // alone would wait for those calls and could end in order.
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        systemConnect(s, &unspecified, sizeof(unspecified));
    } else {
        // Wakes any thread blocked on the socket (close() alone would not);
        // fails harmlessly on a socket that was never connected.
        ::shutdown(s, SHUT_RDWR);
    }
    if (::close(s) != 0 && errno != EINTR) return failFromErrno();
    return 0;
}

int send(SOCKET s, const char* buf, int len, int flags) {
    if (len < 0 || (buf == nullptr && len > 0)) return failWith(EFAULT);
    ssize_t sent;
    do {
        sent = systemSend(s, buf, static_cast<size_t>(len), flags | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return failAfterBlockingCall(s, flags);
    return static_cast<int>(sent);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    if (len < 0 || (buf == nullptr && len > 0)) return failWith(EFAULT);
    ssize_t received;
    do {
        received = systemRecv(s, buf, static_cast<size_t>(len), flags);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return failAfterBlockingCall(s, flags);
    return static_cast<int>(received);
}

SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
    if ((addr == nullptr) != (addrlen == nullptr) || (addrlen != nullptr && *addrlen < 0)) {
        failWith(EFAULT);
        return INVALID_SOCKET;
    }
    socklen_t length = addrlen ? static_cast<socklen_t>(*addrlen) : 0;
    int accepted;
    do {
        accepted = accept4(s, addr, addrlen ? &length : nullptr, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) {
        failAfterBlockingCall(s);
        return INVALID_SOCKET;
    }
    if (addrlen) *addrlen = static_cast<int>(length);
    return accepted;
}

int bind(SOCKET s, const struct sockaddr* name, int namelen) {
    if (name == nullptr || namelen < 0) return failWith(EFAULT);
    int type = 0;
    socklen_t typeLength = sizeof(type);
    if (systemGetSockOpt(s, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM) {
        int on = 1;
        systemSetSockOpt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    }
    if (systemBind(s, name, static_cast<socklen_t>(namelen)) != 0) return failFromErrno();
    return 0;
}

int connect(SOCKET s, const struct sockaddr* name, int namelen) {
    if (name == nullptr || namelen < 0) return failWith(EFAULT);
    if (systemConnect(s, name, static_cast<socklen_t>(namelen)) == 0) return 0;
    if (errno == EINTR) return finishInterruptedConnect(s);
    return failFromErrno();
}

int getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
    return nameOf(systemGetSockName, s, name, namelen);
}

int getpeername(SOCKET s, struct sockaddr* name, int* namelen) {
    return nameOf(systemGetPeerName, s, name, namelen);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    if (optlen < 0 || (optval == nullptr && optlen > 0)) return failWith(EFAULT);
    if (isTimeoutOption(level, optname) && optlen == static_cast<int>(sizeof(DWORD))) {
        // Win32 gives these time-outs in milliseconds; 0 means none.
        DWORD milliseconds;
        std::memcpy(&milliseconds, optval, sizeof(milliseconds));
        timeval limit{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
        if (systemSetSockOpt(s, level, optname, &limit, sizeof(limit)) != 0) return failFromErrno();
        return 0;
    }
    if (systemSetSockOpt(s, level, optname, optval, static_cast<socklen_t>(optlen)) != 0) return failFromErrno();
    return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    if (optval == nullptr || optlen == nullptr || *optlen < 0) return failWith(EFAULT);
    if (isTimeoutOption(level, optname) && *optlen == static_cast<int>(sizeof(DWORD))) {
        timeval limit{};
        socklen_t length = sizeof(limit);
        if (systemGetSockOpt(s, level, optname, &limit, &length) != 0) return failFromErrno();
        DWORD milliseconds = static_cast<DWORD>(limit.tv_sec * 1000 + limit.tv_usec / 1000);
        std::memcpy(optval, &milliseconds, sizeof(milliseconds));
        return 0;
    }
    socklen_t length = static_cast<socklen_t>(*optlen);
    if (systemGetSockOpt(s, level, optname, optval, &length) != 0) return failFromErrno();
    *optlen = static_cast<int>(length);
    if (level == SOL_SOCKET && optname == SO_ERROR && length >= sizeof(int)) {
        // Win32 reports a pending error as a WSA code.
        int error;
        std::memcpy(&error, optval, sizeof(error));
        error = win32::net::wsaCodeOf(error);
        std::memcpy(optval, &error, sizeof(error));
    }
    return 0;
}
