/*
 * Exercises the socket layer over real loopback TCP connections, plus the address helpers that
 * need no connection. The usual path is to listen on port 0, read back the port the system chose,
 * connect a client to it and accept the server side. loopback::Connection does these steps in its
 * constructor, so ok() must be asserted before its server pointer is used. Bytes sent on one side
 * are then checked on the other, where a receive gives a byte count, 0 for an orderly end and -1
 * for a failure. The tests share no sockets, so none depends on another having run.
 */
#include <gtest/gtest.h>
#include "Ipv6Loopback.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <win32/sync.h>

#include "SocketTcpLoopback.h"
#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/type/Binary.h"

using orva3::lib::WinSock;
using orva3::net::Socket;
using orva3::net::SocketTcp;

TEST(SocketTcpTest, WinSockIsStartedAtProgramStartWithVersionTwoTwo) {
    DWORD high = 0;
    DWORD low = 0;
    // Read before this test's own initialize call, so the 2 and 2 must come from a start made
    // earlier.
    WinSock::getVersion(high, low);
    EXPECT_EQ(high, 2u);
    EXPECT_EQ(low, 2u);
    EXPECT_EQ(WinSock::initialize(2, 2), 0);  // already started: nothing more
    SocketTcp socket;
    EXPECT_EQ(socket.getKind(), Socket::KIND_TCP);
}

TEST(SocketTcpTest, AddressHelpersFormatIpv4Only) {
    // Parts above 127 show that the bytes are formatted as unsigned: 192 and 255 must not come out
    // negative.
    const unsigned char bytes[4] = {192, 168, 0, 255};
    EXPECT_EQ(WinSock::formatAddress(bytes), "192.168.0.255");
    const unsigned char least[4] = {0, 0, 0, 0};
    EXPECT_EQ(WinSock::formatAddress(least), "0.0.0.0");
    const unsigned char widest[4] = {255, 255, 255, 255};
    EXPECT_EQ(WinSock::formatAddress(widest), "255.255.255.255");
    EXPECT_EQ(WinSock::formatAddress(nullptr), "");

    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    // The port is stored in network byte order, 2121 being 0x0849, so toAddressText has to convert
    // it back to give 2121.
    address.sin_port = htons(2121);
    address.sin_addr.s_addr = inet_addr("10.0.0.5");
    std::string text = "keep";
    int port = 7;
    EXPECT_EQ(WinSock::toAddressText(address, text, port), 1);
    EXPECT_EQ(text, "10.0.0.5");
    EXPECT_EQ(port, 2121);

    // The family alone changes now. The preset "keep" and 7 show that a refused family leaves both
    // output arguments as they were, so a caller must look at the result before using them.
    address.sin_family = AF_INET6;
    text = "keep";
    port = 7;
    EXPECT_EQ(WinSock::toAddressText(address, text, port), 0);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(port, 7);
}

TEST(SocketTcpTest, Ipv6AddressesAreShownInTheirUsualFormAndMappedIpv4AsDotted) {
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    six.sin6_port = htons(990);
    std::string text;
    int port = 0;
    // The third address has two zero runs of equal length. The first one is shortened, which gives
    // 2001:db8::1:0:0:1, and the letters become lower case.
    const struct {
        const char* written;
        const char* shown;
    } cases[] = {
        {"::1", "::1"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"::ffff:192.0.2.7", "192.0.2.7"},  // an IPv4 peer of a dual-stack listener
    };
    for (const auto& item : cases) {
        // Asserted, because a text that fails to parse would leave the previous case's address in
        // place and the checks below would test that one.
        ASSERT_EQ(inet_pton(AF_INET6, item.written, &six.sin6_addr), 1) << item.written;
        EXPECT_EQ(WinSock::toAddressText(reinterpret_cast<const sockaddr*>(&six), text, port), 1);
        EXPECT_EQ(text, item.shown) << item.written;
        EXPECT_EQ(port, 990);
    }
    // Equality is judged by the address and not by its spelling: leading zeros, written-out zero
    // groups and letter case make no difference.
    EXPECT_TRUE(WinSock::isSameIpv6("::1", "0:0:0:0:0:0:0:01"));
    EXPECT_TRUE(WinSock::isSameIpv6("FE80::A", "fe80::a"));
    EXPECT_FALSE(WinSock::isSameIpv6("::1", "::2"));
    EXPECT_FALSE(WinSock::isSameIpv6("127.0.0.1", "127.0.0.1"));  // IPv6 only
    // A zone suffix makes the comparison fail, even though the part before the % is the same
    // address.
    EXPECT_FALSE(WinSock::isSameIpv6("::1%lo", "::1"));
    EXPECT_EQ(WinSock::normalIpv6Text("2001:DB8::0001"), "2001:db8::1");
    // Text that is no IPv6 address comes back unchanged, so the result alone does not tell whether
    // the input was valid.
    EXPECT_EQ(WinSock::normalIpv6Text("not an address"), "not an address");
    EXPECT_TRUE(WinSock::isIpv6Text("::1"));
    EXPECT_FALSE(WinSock::isIpv6Text("127.0.0.1"));
    EXPECT_FALSE(WinSock::isIpv6Text("[::1]"));
}

TEST(SocketTcpTest, ListenerOfBothFamiliesShowsEachPeerInItsOwnForm) {
    if (!hasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this host";
    SocketTcp listener;
    // The family has to be chosen before listen, which creates the socket that the setting applies
    // to.
    listener.setListenFamily(AF_UNSPEC);
    ASSERT_TRUE(listener.listen(0, 4));
    const int port = loopback::listenerPort(listener);
    ASSERT_GT(port, 0);
    const struct {
        const char* host;
        int family;
    } clients[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6}};
    for (const auto& item : clients) {
        SocketTcp client;
        ASSERT_TRUE(client.connect(item.host, port)) << item.host;
        std::unique_ptr<SocketTcp> server(listener.acceptConnection());
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(server->getPeerAddress(), item.host);
        std::string local;
        int localPort = 0;
        ASSERT_EQ(server->getLocalAddress(local, localPort), 1);
        EXPECT_EQ(local, item.host);
        EXPECT_EQ(localPort, port);
        EXPECT_EQ(WinSock::getLocalFamily(server->getConnection()), item.family);
        ASSERT_EQ(client.sendText("x"), 1);
        std::string text;
        EXPECT_EQ(server->receiveText(text, 16), 1);
    }
    // One family alone: an IPv6 listener leaves IPv4 clients out.
    SocketTcp sixOnly;
    sixOnly.setListenFamily(AF_INET6);
    ASSERT_TRUE(sixOnly.listen(0, 4));
    SocketTcp refused;
    EXPECT_FALSE(refused.connect("127.0.0.1", loopback::listenerPort(sixOnly)));
    // The listener is still up, so the failed connect above comes from the family and not from a
    // listener that had gone.
    EXPECT_TRUE(WinSock::isListening(sixOnly.getListener()));
    EXPECT_FALSE(WinSock::isListening(refused.getConnection()));
}

TEST(SocketTcpTest, CallsWithoutASocketFailWithoutTouchingTheSystem) {
    SocketTcp socket;
    // Preset so that the check after the failed receive can show that the text was left alone, in
    // contrast to the Binary below, which is emptied.
    std::string text = "kept";
    std::vector<unsigned char> bytes;
    orva3::type::Binary binary(16);
    binary.append("x", 1);
    char buffer[8];
    EXPECT_EQ(socket.receiveText(text, 2048), -1);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(socket.receiveBytes(buffer, 8), -1);
    EXPECT_EQ(socket.receiveVector(bytes, 8), -1);
    EXPECT_EQ(socket.receiveBinary(binary, 8), -1);
    EXPECT_EQ(binary.getLength(), 0);  // emptied even so
    EXPECT_EQ(socket.sendText("abc"), -1);
    EXPECT_EQ(socket.sendBytes("abc", 3), -1);
    EXPECT_EQ(socket.shutdown(Socket::SHUTDOWN_BOTH), -1);
    EXPECT_EQ(socket.shutdownListener(), -1);
    EXPECT_FALSE(socket.accept());
    EXPECT_EQ(socket.acceptConnection(), nullptr);
    EXPECT_EQ(socket.waitReceive(0), -1);
    // Closing with nothing open gives 0 and not -1, so the close calls can be repeated without
    // being taken for failures.
    EXPECT_EQ(socket.close(), 0);
    EXPECT_EQ(socket.closeListener(), 0);
    EXPECT_EQ(socket.closeConnection(), 0);
}

TEST(SocketTcpTest, ReceiveTextTakesAtMostSizeLessOneAndStopsAtAZeroByte) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(c.client.sendText("USER a\r\n"), 8);
    // The "<" already there must survive, because receiveText appends to its argument.
    std::string line = "<";
    EXPECT_EQ(c.server->receiveText(line, 2048), 8);
    EXPECT_EQ(line, "<USER a\r\n");

    // Sent with an explicit length, since the zero byte in the middle would end the data for a
    // function that measures a C string.
    ASSERT_EQ(c.client.sendBytes("ab\0cd", 5), 5);
    std::string piece;
    // The result counts the bytes taken from the socket, not the characters appended: 5 are
    // consumed, "ab" is delivered, and "cd" cannot be received again.
    EXPECT_EQ(c.server->receiveText(piece, 2048), 5);
    EXPECT_EQ(piece, "ab");

    const std::string big(3000, 'z');
    ASSERT_EQ(c.client.sendText(big), 3000);
    ASSERT_EQ(c.server->waitReceive(60000), 1);
    std::string first;
    // TCP may hand over the 3000 bytes in pieces, so the exact count is open. What holds is the
    // upper bound, 2048 - 1 = 2047, and that the text grows by the count when there is no zero
    // byte.
    const int count = c.server->receiveText(first, 2048);
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 2047);
    EXPECT_EQ(static_cast<int>(first.size()), count);
}

TEST(SocketTcpTest, ReceiveBinaryReplacesAndReceiveVectorAppends) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    const std::string ten = "0123456789";
    ASSERT_EQ(c.client.sendText(ten), 10);
    orva3::type::Binary binary(16);
    binary.append("old bytes", 9);
    EXPECT_EQ(c.server->receiveBinary(binary, 51200), 10);
    // Asserted before the copy, which expects 10 bytes to be there. The 9 old bytes must be gone,
    // or the length would be 19.
    ASSERT_EQ(binary.getLength(), 10);
    char out[10];
    binary.copyTo(out, 10);
    EXPECT_EQ(std::string(out, 10), ten);

    ASSERT_EQ(c.client.sendBinary(binary), 10);
    // The two bytes put in first must stay in front: 2 + 10 = 12, which is also the count the next
    // send has to report.
    std::vector<unsigned char> vector = {'>', '>'};
    EXPECT_EQ(c.server->receiveVector(vector, 51200), 10);
    EXPECT_EQ(std::string(vector.begin(), vector.end()), ">>" + ten);

    ASSERT_EQ(c.client.sendVector(vector), 12);
    char raw[64];
    EXPECT_EQ(c.server->receiveBytes(raw, sizeof(raw)), 12);
}

TEST(SocketTcpTest, PeerClosingGivesZeroAndShutdownWakesBothSides) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    // how 7 is "both": the peer sees the end, and our own sends fail.
    EXPECT_EQ(c.client.shutdown(7), 0);
    std::string text;
    EXPECT_EQ(c.server->receiveText(text, 2048), 0);
    EXPECT_EQ(c.client.sendText("late"), -1);
    EXPECT_EQ(c.client.waitReceive(60000), 1);  // shut down counts as readable
}

TEST(SocketTcpTest, AcceptedConnectionKnowsItsPeerAndOutlivesTheListener) {
    // Held by pointer so that the listener can be destroyed in mid-test while the accepted
    // connection lives on.
    auto listener = std::make_unique<SocketTcp>();
    ASSERT_TRUE(listener->listen(0, 4));
    const int port = loopback::listenerPort(*listener);
    SocketTcp client;
    ASSERT_TRUE(client.connect("127.0.0.1", port));
    EXPECT_EQ(client.getHost(), "127.0.0.1");
    EXPECT_EQ(client.getPort(), port);
    std::unique_ptr<SocketTcp> server(listener->acceptConnection());
    ASSERT_NE(server, nullptr);
    // acceptConnection passes the new connection to the object it returns, which the caller owns,
    // and keeps nothing in the listener. accept() instead stores it in the listening object
    // itself.
    EXPECT_EQ(listener->getConnection(), INVALID_SOCKET);

    std::string localAddress;
    int clientPort = 0;
    ASSERT_EQ(client.getLocalAddress(localAddress, clientPort), 1);
    EXPECT_EQ(server->getPeerAddress(), "127.0.0.1");
    // The client's local port was picked by the system, so a match shows that the server sees this
    // very client.
    EXPECT_EQ(server->getPeerPort(), clientPort);

    std::string serverAddress;
    int serverPort = 0;
    ASSERT_EQ(server->getLocalAddress(serverAddress, serverPort), 1);
    EXPECT_EQ(serverAddress, "127.0.0.1");
    EXPECT_EQ(serverPort, port);

    EXPECT_EQ(listener->close(), 0);  // the listener only: no connection of its own
    listener.reset();
    ASSERT_EQ(client.sendText("still here"), 10);
    std::string text;
    EXPECT_EQ(server->receiveText(text, 2048), 10);
    EXPECT_EQ(text, "still here");
}

TEST(SocketTcpTest, AcceptKeepsTheConnectionBesideTheListener) {
    SocketTcp data;
    ASSERT_TRUE(data.listen(0, 1));
    const int port = loopback::listenerPort(data);
    SocketTcp client;
    ASSERT_TRUE(client.connect("127.0.0.1", port));
    // Waiting first means that accept finds a client already queued and need not block.
    EXPECT_EQ(data.waitAccept(60000), 1);
    ASSERT_TRUE(data.accept());
    EXPECT_NE(data.getListener(), INVALID_SOCKET);
    EXPECT_NE(data.getConnection(), INVALID_SOCKET);
    EXPECT_EQ(data.getPeerAddress(), "127.0.0.1");
    // The result is 1 although two sockets are closed: it tells of the connection, and closing a
    // listener alone gives 0.
    EXPECT_EQ(data.close(), 1);
    EXPECT_EQ(data.getListener(), INVALID_SOCKET);
    EXPECT_EQ(data.getConnection(), INVALID_SOCKET);
}

TEST(SocketTcpTest, WaitAcceptTimesOutWithoutAClient) {
    SocketTcp data;
    ASSERT_TRUE(data.listen(0, 1));
    // A time-out of 0 looks once and returns, while 20 really waits. Both give 0, which is
    // distinct from the -1 of a failure.
    EXPECT_EQ(data.waitAccept(0), 0);
    EXPECT_EQ(data.waitAccept(20), 0);
}

TEST(SocketTcpTest, ConnectToAnAddressThatCannotBeFailsAndStoresNothing) {
    SocketTcp socket;
    // The first part, 300, is above the 255 that a part of a dotted address can hold. Host and
    // port are kept for a connect that succeeds, so both stay at their empty values.
    EXPECT_FALSE(socket.connect("300.1.1.1", 21));
    EXPECT_EQ(socket.getHost(), "");
    EXPECT_EQ(socket.getPort(), 0);
    // The unconnected socket stays held until closed.
    EXPECT_NE(socket.getConnection(), INVALID_SOCKET);
    EXPECT_EQ(socket.close(), 1);
    EXPECT_FALSE(socket.connect("", 21));
}

TEST(SocketTcpTest, ConnectToAClosedPortFails) {
    // Listening briefly and closing again yields a port number that was just free and now has no
    // listener behind it.
    SocketTcp probe;
    ASSERT_TRUE(probe.listen(0, 1));
    const int port = loopback::listenerPort(probe);
    probe.closeListener();
    SocketTcp socket;
    EXPECT_FALSE(socket.connect("127.0.0.1", port));
}

TEST(SocketTcpTest, ConnectGivesUpAfterItsTimeoutWhenThePeerNeverAnswers) {
    // A listener that never accepts, with its backlog filled: further
    // connection requests go unanswered.
    SocketTcp silent;
    ASSERT_TRUE(silent.listen(0, 1));
    const int port = loopback::listenerPort(silent);
    std::vector<std::unique_ptr<SocketTcp>> filling;
    // The results of these connects are ignored, because the first may succeed and later ones time
    // out. The sockets stay in the vector so that they remain open and keep their places in the
    // backlog. With 200 ms for each connect, filling takes about 800 ms at worst.
    for (int i = 0; i < 4; ++i) {
        auto client = std::make_unique<SocketTcp>();
        client->setConnectTimeout(200);
        client->connect("127.0.0.1", port);
        filling.push_back(std::move(client));
    }
    SocketTcp socket;
    socket.setConnectTimeout(200);
    EXPECT_FALSE(socket.connect("127.0.0.1", port));
}

TEST(SocketTcpTest, ListenAgainAfterCloseAndRefusesABusyPort) {
    SocketTcp first;
    ASSERT_TRUE(first.listen(0, 4));
    const int port = loopback::listenerPort(first);
    SocketTcp second;
    EXPECT_FALSE(second.listen(port, 4));
    EXPECT_NE(second.getListener(), INVALID_SOCKET);  // kept until closed
    // Closing the first listener releases the port, which is what lets the second listen succeed.
    EXPECT_EQ(first.closeListener(), 1);
    EXPECT_TRUE(second.listen(port, 4));  // the failed socket is closed first
    // The connect succeeds without an accept, as the system completes it into the backlog, so it
    // proves that the second socket really listens.
    SocketTcp client;
    EXPECT_TRUE(client.connect("127.0.0.1", port));
}

TEST(SocketTcpTest, ShutdownListenerWakesABlockedAccept) {
    SocketTcp listener;
    ASSERT_TRUE(listener.listen(0, 4));
    // Starts at a value the thread does not store, so that 0 can only mean an accept that returned
    // null.
    std::atomic<int> result{-2};
    std::thread acceptor([&] {
        SocketTcp* accepted = listener.acceptConnection();
        result.store(accepted == nullptr ? 0 : 1);
        // An accepted socket would belong to this thread; deleting null does nothing.
        delete accepted;
    });
    Sleep(50);  // let it block; the test holds either way
    // Shut down and not closed: the descriptor stays valid while the other thread may still be
    // inside accept. It is closed after the join, and the 1 given there shows that it was still
    // held.
    EXPECT_EQ(listener.shutdownListener(), 0);
    acceptor.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(listener.closeListener(), 1);
}

TEST(SocketTcpTest, HostNameAndAddressOfThisMachine) {
    const std::string name = WinSock::getHostName();
    EXPECT_FALSE(name.empty());
    const std::string address = WinSock::getHostAddress();
    // A machine whose name does not resolve answers empty; otherwise a
    // dotted address.
    if (!address.empty()) {
        // inet_addr gives INADDR_NONE for text it cannot read as a dotted address.
        EXPECT_NE(inet_addr(address.c_str()), INADDR_NONE);
    }
}

TEST(SocketTcpTest, ResetOnCloseMakesAPeerThatStillSendsFailAtOnce) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    // Unread data or not, the peer learns of the end by a reset, not by an
    // orderly end it could mistake for a reader that is only slow.
    ASSERT_EQ(c.client.sendText("pending"), 7);
    // This sets how the later close will end the connection; the reset itself goes out with the
    // close.
    EXPECT_EQ(c.server->resetOnClose(), 0);
    c.server->close();
    std::string text;
    EXPECT_EQ(c.client.receiveText(text, 64), -1);
    // Checked straight after the receive, since a further socket call could replace the stored
    // error.
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    EXPECT_EQ(c.client.sendText("more"), -1);
}

// isReceiveEnded only looks: bytes still unread are no end, an orderly end
// with nothing left is one, and a reset is left for the receive to report
// (taken by the look, the receive would read a plain end instead).
TEST(SocketTcpTest, IsReceiveEndedTellsAnOrderlyEndAndLeavesAResetToTheReceive) {
    loopback::Connection orderly;
    ASSERT_TRUE(orderly.ok());
    ASSERT_EQ(orderly.client.sendText("ab"), 2);
    // How 1 ends the sending side alone, so the 2 bytes already sent still arrive, followed by the
    // end.
    orderly.client.shutdown(1);
    ASSERT_EQ(orderly.server->waitReceive(20000), 1);
    EXPECT_FALSE(orderly.server->isReceiveEnded());
    char bytes[8];
    // Takes exactly the 2 bytes sent, so that what the next wait reports as readable is the end
    // itself.
    ASSERT_EQ(orderly.server->receiveBytes(bytes, 2), 2);
    ASSERT_EQ(orderly.server->waitReceive(20000), 1);
    EXPECT_TRUE(orderly.server->isReceiveEnded());
    // The look above did not use up the end: the receive still reports it as 0.
    EXPECT_EQ(orderly.server->receiveBytes(bytes, 8), 0);

    loopback::Connection reset;
    ASSERT_TRUE(reset.ok());
    // Has to come before the close, or the server would see an orderly end in place of a reset.
    reset.client.resetOnClose();
    reset.client.close();
    ASSERT_EQ(reset.server->waitReceive(20000), 1);
    EXPECT_FALSE(reset.server->isReceiveEnded());
    EXPECT_EQ(reset.server->receiveBytes(bytes, 8), -1);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST(SocketTcpTest, WakeSocketEndsAWaitOnAnotherSocket) {
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    SOCKET wake = WinSock::createWakeSocket();
    ASSERT_NE(wake, INVALID_SOCKET);
    SOCKET server = c.server->getConnection();
    // Nothing is ready on either socket, so a time-out of 0 gives 0. Later results name the
    // socket: 1 for the first argument, 2 for the wake socket.
    EXPECT_EQ(WinSock::waitReadable(server, wake, 0), 0);
    ASSERT_EQ(WinSock::sendWake(wake), 1);
    EXPECT_EQ(WinSock::waitReadable(server, wake, 60000), 2);
    // The connection is looked at first; the wake stays until drained.
    ASSERT_EQ(c.client.sendText("x"), 1);
    EXPECT_EQ(WinSock::waitReadable(server, wake, 60000), 1);
    // Without the drain, the last wait would find the wake still pending and give 2 instead of 0.
    // The byte from the client has to be received for the same reason, or that wait would give 1.
    WinSock::drainWake(wake);
    std::string text;
    ASSERT_EQ(c.server->receiveText(text, 8), 1);
    EXPECT_EQ(WinSock::waitReadable(server, wake, 0), 0);
    EXPECT_EQ(WinSock::closeSocket(wake), 0);
}
