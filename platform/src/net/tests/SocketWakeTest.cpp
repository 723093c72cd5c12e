// A thread blocked in accept, recv or send must be releasable from another
// thread: that is how every owner stops its socket threads. On Linux close()
// alone does not release it; shutdown() and closesocket() do.
#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <atomic>
#include <vector>
#include <win32/thread.h>
#include <win32/winsock.h>

#include "Loopback.h"

namespace {

struct Blocked {
    SOCKET socket = INVALID_SOCKET;
    std::atomic<DWORD> tid{0};
    std::atomic<int> result{12345};
};

DWORD WINAPI acceptOnce(LPVOID parameter) {
    auto* b = static_cast<Blocked*>(parameter);
    b->tid = loopback::currentTid();
    SOCKADDR_IN peer{};
    int length = sizeof(peer);
    b->result = accept(b->socket, reinterpret_cast<sockaddr*>(&peer), &length);
    return 0;
}

DWORD WINAPI recvOnce(LPVOID parameter) {
    auto* b = static_cast<Blocked*>(parameter);
    b->tid = loopback::currentTid();
    char buffer[64];
    b->result = recv(b->socket, buffer, sizeof(buffer), 0);
    return 0;
}

DWORD WINAPI sendMuch(LPVOID parameter) {
    auto* b = static_cast<Blocked*>(parameter);
    std::vector<char> bytes(16 << 20, 'x');  // far more than both buffers hold
    b->tid = loopback::currentTid();
    b->result = send(b->socket, bytes.data(), static_cast<int>(bytes.size()), 0);
    return 0;
}

// Starts `body` on a thread, waits until it sleeps in `call`, runs `wake`
// and answers whether the thread then ended.
template <class Wake>
bool wakesFrom(LPTHREAD_START_ROUTINE body, Blocked& blocked, long call, Wake wake) {
    HANDLE thread = CreateThread(nullptr, 0, body, &blocked, 0, nullptr);
    if (thread == nullptr) return false;
    bool blockedSeen = loopback::waitUntilBlocked(blocked.tid, call);
    EXPECT_TRUE(blockedSeen) << "the thread never blocked";
    wake();
    // No limit that a slow machine could hit: the thread must end by itself.
    DWORD waited = WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return blockedSeen && waited == WAIT_OBJECT_0;
}

}  // namespace

TEST(shutdown, WakesAThreadBlockedInAccept) {
    for (int how : {SD_RECEIVE, SD_BOTH}) {
        Blocked blocked;
        blocked.socket = loopback::listenAnywhere();
        ASSERT_NE(blocked.socket, INVALID_SOCKET);
        EXPECT_TRUE(wakesFrom(acceptOnce, blocked, SYS_accept4, [&] { shutdown(blocked.socket, how); }));
        EXPECT_EQ(blocked.result.load(), INVALID_SOCKET) << how;
        closesocket(blocked.socket);
    }
}

TEST(shutdown, WakesAThreadBlockedInRecvWhichThenAnswersZero) {
    for (int how : {SD_RECEIVE, SD_BOTH}) {
        loopback::Pair pair;
        ASSERT_TRUE(pair.ok());
        Blocked blocked;
        blocked.socket = pair.server;
        EXPECT_TRUE(wakesFrom(recvOnce, blocked, SYS_recvfrom, [&] { shutdown(pair.server, how); }));
        EXPECT_EQ(blocked.result.load(), 0) << how;
    }
}

TEST(shutdown, WakesAThreadBlockedInSendWhichThenFails) {
    for (int how : {SD_SEND, SD_BOTH}) {
        loopback::Pair pair;  // the client never reads
        ASSERT_TRUE(pair.ok());
        Blocked blocked;
        blocked.socket = pair.server;
        EXPECT_TRUE(wakesFrom(sendMuch, blocked, SYS_sendto, [&] { shutdown(pair.server, how); }));
        // Part may have gone out before the shutdown; the call still ends.
        EXPECT_NE(blocked.result.load(), 16 << 20) << how;
    }
}

TEST(closesocket, WakesThreadsBlockedInAcceptAndRecvAsOnWin32) {
    Blocked inAccept;
    inAccept.socket = loopback::listenAnywhere();
    ASSERT_NE(inAccept.socket, INVALID_SOCKET);
    EXPECT_TRUE(wakesFrom(acceptOnce, inAccept, SYS_accept4, [&] { EXPECT_EQ(closesocket(inAccept.socket), 0); }));
    EXPECT_EQ(inAccept.result.load(), INVALID_SOCKET);

    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    Blocked inRecv;
    inRecv.socket = pair.server;
    EXPECT_TRUE(wakesFrom(recvOnce, inRecv, SYS_recvfrom, [&] { EXPECT_EQ(closesocket(pair.server), 0); }));
    pair.server = INVALID_SOCKET;
    EXPECT_LE(inRecv.result.load(), 0);
}

TEST(shutdown, SendDirectionGivesThePeerEndOfDataWhileReceivingGoesOn) {
    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    ASSERT_EQ(shutdown(pair.server, SD_SEND), 0);
    char buffer[8];
    EXPECT_EQ(recv(pair.client, buffer, sizeof(buffer), 0), 0);  // end of data
    EXPECT_EQ(send(pair.client, "ok", 2, 0), 2);
    EXPECT_EQ(recv(pair.server, buffer, sizeof(buffer), 0), 2);
    EXPECT_EQ(send(pair.server, "no", 2, 0), SOCKET_ERROR);
}

namespace {

void setHardClose(SOCKET s) {
    linger hard{};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard)), 0);
}

}  // namespace

TEST(closesocket, WithAZeroLingerTimeResetsTheConnection) {
    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    setHardClose(pair.server);
    Blocked inRecv;
    inRecv.socket = pair.client;
    EXPECT_TRUE(wakesFrom(recvOnce, inRecv, SYS_recvfrom, [&] { EXPECT_EQ(closesocket(pair.server), 0); }));
    pair.server = INVALID_SOCKET;
    EXPECT_EQ(inRecv.result.load(), SOCKET_ERROR);
}

TEST(closesocket, WithAZeroLingerTimeResetsAlsoAConnectionShutDownForSending) {
    // The peer has seen the orderly end of data and goes on sending; the
    // hard close is what tells it that nobody reads.
    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    ASSERT_EQ(shutdown(pair.server, SD_BOTH), 0);
    char buffer[8];
    EXPECT_EQ(recv(pair.client, buffer, sizeof(buffer), 0), 0);
    setHardClose(pair.server);
    EXPECT_EQ(closesocket(pair.server), 0);
    pair.server = INVALID_SOCKET;
    EXPECT_EQ(send(pair.client, "more", 4, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}
