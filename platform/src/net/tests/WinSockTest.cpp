// Conformance of the socket calls the library's socket layer makes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <win32/winsock.h>

#include "Loopback.h"

// Counts starts against cleanups: 2.2 and 3.0 are granted, 1.0 is refused and adds nothing, so two
// cleanups succeed and the third fails. This needs a process in which no other start is
// outstanding.
TEST(WSAStartup, GrantsVersionTwoTwoAndCleanupBalancesEachStart) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(LOBYTE(data.wVersion), 2);
    EXPECT_EQ(HIBYTE(data.wVersion), 2);
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);  // more than offered: 2.2
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);

    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(send, NeverRaisesSigpipeOnAConnectionThePeerHasClosed) {
    const loopback::DefaultSigpipe standard;
    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    closesocket(pair.client);
    // The descriptor is already closed, so the pair must not go on holding a number the system can
    // hand out again.
    pair.client = INVALID_SOCKET;
    const char text[] = "226 Transfer complete.\r\n";
    int result = 0;
    // The peer's reset arrives some time after the first send, so early sends may succeed; the
    // loop goes on until one fails.
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) {
        result = send(pair.server, text, static_cast<int>(std::strlen(text)), 0);
    }
    EXPECT_EQ(result, SOCKET_ERROR);
    // Linux can report a broken connection as EPIPE as well as ECONNRESET; callers are to see this
    // one Winsock code.
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);

    // Written with a byte pointer and a size_t length it is still ours.
    const unsigned char bytes[4] = {1, 2, 3, 4};
    // These argument types could also pick the system's own send, which would raise SIGPIPE on
    // this broken connection and, with the default action in force, end the test run.
    EXPECT_EQ(send(pair.server, bytes, sizeof(bytes), 0), SOCKET_ERROR);
}

TEST(accept, FillsThePeerAddressAndGivesACloseOnExecSocket) {
    SOCKET listener = loopback::listenAnywhere();
    ASSERT_NE(listener, INVALID_SOCKET);
    // The kernel completes the connection in the listener's queue, so connecting before accept
    // does not block this single thread.
    SOCKET client = loopback::connectTo(loopback::portOf(listener));
    ASSERT_NE(client, INVALID_SOCKET);

    SOCKADDR_IN peer{};
    // Goes in as the room available and comes back as the size of the address written.
    int length = sizeof(peer);
    SOCKET server = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    ASSERT_NE(server, INVALID_SOCKET);
    EXPECT_EQ(length, static_cast<int>(sizeof(SOCKADDR_IN)));
    EXPECT_EQ(peer.sin_family, AF_INET);
    EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
    // The peer the server sees is the client's own end, so the port must be the client's local
    // one; sin_port is in network byte order.
    EXPECT_EQ(ntohs(peer.sin_port), loopback::portOf(client));
    // With close-on-exec set, a program started later does not inherit the connection and keep it
    // open.
    EXPECT_NE(fcntl(server, F_GETFD) & FD_CLOEXEC, 0);

    SOCKADDR_IN seen{};
    int seenLength = sizeof(seen);
    ASSERT_EQ(getpeername(client, reinterpret_cast<sockaddr*>(&seen), &seenLength), 0);
    EXPECT_EQ(ntohs(seen.sin_port), loopback::portOf(listener));

    // Zeroed, so the 8 bytes received are followed by a terminator for the string comparison.
    char buffer[16] = {};
    EXPECT_EQ(send(client, "USER a\r\n", 8, 0), 8);
    EXPECT_EQ(recv(server, buffer, sizeof(buffer), 0), 8);
    EXPECT_STREQ(buffer, "USER a\r\n");
    for (SOCKET s : {listener, client, server}) EXPECT_EQ(closesocket(s), 0);
}

TEST(bind, ReusesAPortInTimeWaitButNeverOneThatIsListenedOn) {
    SOCKET first = loopback::listenAnywhere();
    ASSERT_NE(first, INVALID_SOCKET);
    unsigned short port = loopback::portOf(first);

    // While it listens, a second listener on the port is refused.
    SOCKET second = socket(AF_INET, SOCK_STREAM, 0);
    SOCKADDR_IN a = loopback::address(port);
    // The refusal may come from bind or from listen; either one counts.
    bool refused = bind(second, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(second, 1) != 0;
    EXPECT_TRUE(refused);
    // Read before closesocket, so that the code is still the one of the refused call.
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    closesocket(second);

    // The server side closes first, leaving its connection in TIME_WAIT.
    SOCKET client = loopback::connectTo(port);
    SOCKET server = accept(first, nullptr, nullptr);
    ASSERT_NE(server, INVALID_SOCKET);
    closesocket(server);
    char byte;
    // A result of 0 shows that the server's close has reached the client. The side that closes
    // first is the one that keeps TIME_WAIT, so the client must still be open here.
    EXPECT_EQ(recv(client, &byte, 1, 0), 0);
    closesocket(first);
    closesocket(client);

    SOCKET restarted = socket(AF_INET, SOCK_STREAM, 0);
    // The address still holds the first listener's port. Without address reuse Linux refuses this
    // bind while the old connection is in TIME_WAIT.
    EXPECT_EQ(bind(restarted, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0) << WSAGetLastError();
    EXPECT_EQ(listen(restarted, 1), 0);
    closesocket(restarted);
}

TEST(setsockopt, TakesReceiveTimeOutsInMillisecondsAndRecvReportsATimeOut) {
    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    // A whole second reads back exactly whatever the kernel's tick.
    DWORD limit = 1000;
    ASSERT_EQ(setsockopt(pair.server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof(limit)),
              0);
    DWORD readBack = 0;
    int length = sizeof(readBack);
    ASSERT_EQ(getsockopt(pair.server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&readBack), &length), 0);
    EXPECT_EQ(readBack, 1000u);
    // Linux itself uses a timeval for this option, so both the value and its length have to be
    // converted back to a DWORD of milliseconds.
    EXPECT_EQ(length, static_cast<int>(sizeof(DWORD)));

    limit = 20;
    ASSERT_EQ(setsockopt(pair.server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof(limit)),
              0);

    char buffer[4];
    EXPECT_EQ(recv(pair.server, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    // Linux reports an expired limit with the same errno as a call that would block. On a socket
    // that waits, the answer must be the time-out code, not WSAEWOULDBLOCK.
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
}

TEST(WSAGetLastError, AnswersWinsockCodesForTheFailuresCallersMeet) {
    // A port nobody listens on: take a free one and let it go.
    SOCKET probe = loopback::listenAnywhere();
    unsigned short port = loopback::portOf(probe);
    closesocket(probe);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    SOCKADDR_IN a = loopback::address(port);
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    // Both calls read the same last error, so callers may use either.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNREFUSED));
    closesocket(s);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    EXPECT_EQ(closesocket(pipeEnds[0]), SOCKET_ERROR);  // not a socket: left open
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // Succeeds only if the refused closesocket above left the pipe's end open.
    EXPECT_EQ(close(pipeEnds[0]), 0);
    close(pipeEnds[1]);
    // Linux tells a closed descriptor (EBADF) from one that is no socket (ENOTSOCK); both come out
    // as WSAENOTSOCK.
    EXPECT_EQ(closesocket(pipeEnds[0]), SOCKET_ERROR);  // no descriptor at all
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

    WSASetLastError(WSAETIMEDOUT);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    // A second, different code shows that the value is replaced, not left over from the first.
    WSASetLastError(WSANOTINITIALISED);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(inet_addr, RefusesADottedTextWithAPartAbove255) {
    EXPECT_EQ(inet_addr("1.2.3.300"), INADDR_NONE);
    // inet_addr answers in network byte order. After ntohl the parts read from the top: 192 is C0,
    // 168 is A8, 1 is 01 and 20 is 14.
    EXPECT_EQ(ntohl(inet_addr("192.168.1.20")), 0xC0A80114u);
}
