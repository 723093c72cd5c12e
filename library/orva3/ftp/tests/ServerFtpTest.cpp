#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <win32/time.h>

#include "../../net/tests/SocketTcpLoopback.h"
#include "orva3/ftp/ServerFtp.h"
#include "orva3/ftp/ServerFtpThread.h"

using orva3::net::ServerFtp;
using orva3::net::ServerFtpThread;
using orva3::net::SocketServer;
using orva3::net::SocketServerThread;
using orva3::net::SocketTcp;

namespace {

// A ServerFtp on a free loopback port whose root the test can read back.
class ServerFtpOnFreePort : public ServerFtp {
public:
    ServerFtpOnFreePort() { setPort(0); }
    int boundPort() const { return loopback::listenerPort(*static_cast<const SocketTcp*>(listener)); }
};

// Reads one whole reply (through its "code blank" line); empty when the
// connection ends first.
std::string readReply(SocketTcp& socket, std::string& buffer) {
    std::string reply;
    for (;;) {
        const auto lf = buffer.find("\r\n");
        if (lf != std::string::npos) {
            const std::string line = buffer.substr(0, lf + 2);
            buffer.erase(0, lf + 2);
            reply += line;
            if (line.size() >= 4 && line[3] == ' ') return reply;
            continue;
        }
        if (socket.waitReceive(60000) != 1 || socket.receiveText(buffer, 2048) <= 0) return std::string();
    }
}

std::string makeTempRoot() {
    char pattern[] = "/tmp/orva-serverftp-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made == nullptr ? std::string() : std::string(made);
}

}  // namespace

TEST(ServerFtpTest, NewServerUsesPort21AndAnEmptyRoot) {
    ServerFtp server;
    EXPECT_EQ(server.getDefaultPort(), 21);
    EXPECT_EQ(server.getPort(), -1);
    EXPECT_EQ(server.getRootDir(), "");
    EXPECT_EQ(server.getState(), SocketServer::STATE_STOPPED);
    // Port 21 may be taken on this machine; either way the default is kept.
    const int started = server.start();
    EXPECT_EQ(server.getPort(), 21);
    if (started == 1) {
        SocketTcp client;
        EXPECT_TRUE(client.connect("127.0.0.1", 21));
        server.stop(-1);
    }
    EXPECT_EQ(server.getState(), SocketServer::STATE_STOPPED);
}

TEST(ServerFtpTest, CreateSessionMakesAnFtpSessionOnTheConnection) {
    ServerFtp server;
    server.setRootDir("/tmp");
    EXPECT_EQ(server.getRootDir(), "/tmp");
    loopback::Connection c;
    ASSERT_TRUE(c.ok());
    SocketTcp* connection = c.server.release();
    SocketServerThread* session = server.createSession(connection);
    ASSERT_NE(dynamic_cast<ServerFtpThread*>(session), nullptr);
    EXPECT_EQ(session->getSocket(), connection);
    delete session;  // never started: nothing runs
}

TEST(ServerFtpTest, GreetsServesAndStopsWithAClientConnected) {
    const std::string root = makeTempRoot();
    ASSERT_FALSE(root.empty());
    {
        ServerFtpOnFreePort server;
        server.setRootDir(root);
        server.setSessionTimeout(600000);
        ASSERT_EQ(server.start(), 1);
        SocketTcp client;
        ASSERT_TRUE(client.connect("127.0.0.1", server.boundPort()));
        std::string buffer;
        const std::string greeting = readReply(client, buffer);
        ASSERT_GE(greeting.size(), 4u);
        EXPECT_EQ(greeting.substr(greeting.rfind("\r\n", greeting.size() - 3) + 2, 4), "220 ");
        client.sendText("XYZZY\r\n");
        EXPECT_EQ(readReply(client, buffer), "500 Syntax error, command unrecognized.\r\n");
        // A line over the limit is dropped up to its LF and answered 500; the
        // line behind it, sent in the same piece, is answered after it.
        client.sendText(std::string(9000, 'A') + "\r\nSTOU\r\n");
        EXPECT_EQ(readReply(client, buffer), "500 Syntax error, command unrecognized.\r\n");
        EXPECT_EQ(readReply(client, buffer), "500 Syntax error, command unrecognized.\r\n");

        // The session is idle in its receive and the accept thread blocked in
        // accept: stopping must not wait for the session time-out (ten
        // minutes here; the bound is far above any machine's pace).
        const ULONGLONG before = GetTickCount64();
        server.stop(-1);
        EXPECT_LT(GetTickCount64() - before, 60000u);
        EXPECT_EQ(server.getSessionCount(), 0);
        std::string rest;
        EXPECT_EQ(client.waitReceive(60000), 1);
        EXPECT_EQ(client.receiveText(rest, 2048), 0);
    }
    rmdir(root.c_str());
}

TEST(ServerFtpTest, DestroyingARunningServerStopsEverything) {
    const std::string root = makeTempRoot();
    ASSERT_FALSE(root.empty());
    SocketTcp client;
    {
        ServerFtpOnFreePort server;
        server.setRootDir(root);
        ASSERT_EQ(server.start(), 1);
        ASSERT_TRUE(client.connect("127.0.0.1", server.boundPort()));
        std::string buffer;
        EXPECT_FALSE(readReply(client, buffer).empty());
    }
    std::string rest;
    EXPECT_EQ(client.waitReceive(60000), 1);
    EXPECT_EQ(client.receiveText(rest, 2048), 0);
    rmdir(root.c_str());
}
