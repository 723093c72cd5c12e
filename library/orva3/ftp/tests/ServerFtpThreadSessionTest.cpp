// The session as a whole: greeting, login, QUIT, unknown commands, the hooks,
// the time-outs and the end of a session.
#include "ServerFtpThreadFixture.h"

using namespace session_test;

TEST_F(ServerFtpThreadTest, GreetingIsTheBannerBoxAsAMultiLine220) {
    Client client(port);
    ASSERT_TRUE(client.ok());
    const std::string frame = "//" + std::string(68, '-');
    const std::vector<std::string> expected = {
        "220-" + padded(frame),
        "220-" + padded("/**"),
        "220-" + padded(" *    Ftp Server created by Tessaly."),
        "220-" + padded(" *"),
        "220-" + padded(" */"),
        "220-" + padded(frame),
        "220 Service ready for new user.",
    };
    EXPECT_EQ(expected, client.reply());
}

TEST_F(ServerFtpThreadTest, SessionOverTheLimitIsGreetedWith421AndClosed) {
    server.setMaxSessions(0);
    Client client(port);
    EXPECT_EQ(std::vector<std::string>{"421 Service not available, closing control connection."},
              client.reply());
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerFtpThreadTest, LoginAcceptsOnlyTheAnonymousUserAndUserLogsOut) {
    Client client(port);
    client.reply();
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("PASS nobody"));  // no USER yet
    EXPECT_EQ("331 User name okay, need password.", client.ask("USER AnonYmous"));
    EXPECT_EQ("230 User logged in, proceed.", client.ask("PASS"));
    EXPECT_EQ(OKAY, client.ask("NOOP"));
    // A new name ends the login at once, before any PASS.
    EXPECT_EQ("331 User name okay, need password.", client.ask("USER someone"));
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("NOOP"));
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("PASS secret"));
    // The argument is taken as sent: a second blank becomes part of the name.
    client.ask("USER  anonymous");
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("PASS x"));
    client.ask("user anonymous");
    EXPECT_EQ("230 User logged in, proceed.", client.ask("pass x@y"));
    EXPECT_EQ(OKAY, client.ask("NoOp"));
}

TEST_F(ServerFtpThreadTest, QuitSaysGoodbyeOnThreeLinesAndEndsTheSession) {
    Client client(port);
    client.reply();
    const std::vector<std::string> expected = {
        "221-Thank you, used ORVA Ftp Server.",
        "221-So long, Good-by!.",
        "221 Service closing control connection.",
    };
    EXPECT_EQ(expected, client.command("QUIT"));
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerFtpThreadTest, UnknownCommandsGet500AndAnAborOutsideATransfer226) {
    Client client(port);
    client.reply();
    // A word that merely holds ABOR is no abort.
    for (const char* line : {"STOU x", "SITE CHMOD", "XYZZY", "XABORX now", "XABORT", "FOOABORBAR", "abort"}) {
        EXPECT_EQ("500 Syntax error, command unrecognized.", client.ask(line)) << line;
    }
    // Nothing to abort, and said so, also behind Telnet's interrupt and
    // "Synch" (IAC IP IAC DM).
    for (const char* line : {"ABOR", "abor", "\xff\xf4\xff\xf2" "ABOR"}) {
        EXPECT_EQ(COMPLETE, client.ask(line)) << line;
    }
    EXPECT_EQ(std::vector<std::string>{NOT_LOGGED_IN}, client.command("noop"));
}

// The replies RFC 959, 1123 and 3659 require, as a table: MODE S and STRU F
// are served (before a login too), other modes and structures are not; a
// name with a control byte is never made.
TEST_F(ServerFtpThreadTest, ModeStruAndNamesWithControlBytesAnswerAsTheRfcsSay) {
    root.write("a.txt", "a");
    auto client = loggedInClient();
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"MODE S", "200 Command okay."},
        {"mode s", "200 Command okay."},
        {"STRU F", "200 Command okay."},
        {"MODE B", "504 Command not implemented for that parameter."},
        {"MODE C", "504 Command not implemented for that parameter."},
        {"STRU R", "504 Command not implemented for that parameter."},
        {"STRU P", "504 Command not implemented for that parameter."},
        {"MODE", SYNTAX.c_str()},
        {"STRU FF", SYNTAX.c_str()},
        {"MKD bad\tname", "553 Requested action not taken."},
        {"MKD esc\x1b[31mred", "553 Requested action not taken."},
        {"XMKD del\x7f", "553 Requested action not taken."},
        {"STOR tab\there.txt", "553 Requested action not taken."},
        {"APPE bell\a.txt", "553 Requested action not taken."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reply, client->ask(c.line)) << c.line;
    EXPECT_EQ("350 Requested file action pending further information.", client->ask("RNFR a.txt"));
    EXPECT_EQ("553 Requested action not taken.", client->ask("RNTO b\tc.txt"));
    // Nothing was made, and a clean name still is.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(std::vector<std::string>({"a.txt"}), names);
    EXPECT_EQ(0u, client->ask("MKD plain").find("257 "));
}

TEST_F(ServerFtpThreadTest, EveryCommandThatNeedsALoginAnswers530First) {
    root.write("a", "content");
    Client client(port);
    client.reply();
    for (const char* line :
         {"PWD", "XPWD", "CWD /", "XCWD /", "CDUP", "MKD m", "XMKD m", "RMD a", "XRMD a", "DELE a",
          "RNFR a", "RNTO b", "PORT 127,0,0,1,4,1", "PASV", "LIST", "NLST", "RETR a", "STOR s",
          "APPE s", "SIZE a", "MDTM a", "NOOP", "REST 1", "MLSD", "MLST a", "EPSV", "EPSV ALL",
          "EPRT |1|127.0.0.1|4000|"}) {
        EXPECT_EQ(std::vector<std::string>{NOT_LOGGED_IN}, client.command(line)) << line;
    }
    EXPECT_TRUE(root.exists("a"));
    EXPECT_FALSE(root.exists("m"));
    EXPECT_FALSE(root.exists("s"));
}

TEST_F(ServerFtpThreadTest, ServerStopEndsSessionsBlockedOnTheirDataConnections) {
    server.dataTimeout = -1;  // nothing but the stop may end these waits
    root.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    auto sending = loggedInClient();
    const int data = sending->passive();
    sending->send("RETR big.bin");
    EXPECT_EQ("150 Opening ASCII mode data connection for big.bin.", sending->line());
    // A second session waits for a passive connection that never comes.
    auto waiting = loggedInClient();
    EXPECT_EQ(0, waiting->ask("PASV").find("227 "));
    waiting->send("NLST");
    // Stopping shuts both sessions' sockets down: the blocked send and the
    // pending accept return, and both threads end.
    server.stop(-1);
    EXPECT_EQ(0, server.getSessionCount());
    EXPECT_TRUE(waiting->closedByServer());
    ::close(data);
}

TEST_F(ServerFtpThreadTest, HooksSeeEveryCommandAndReplyAndMayDropOrEnd) {
    Client client(port);
    client.reply();
    EXPECT_EQ(NOT_LOGGED_IN, client.ask("NoOp"));
    client.send("QUIT drop");  // dropped: no reply, and the session goes on
    EXPECT_EQ("215 UNIX Type: L8", client.ask("syst"));
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        server.hooks.holdOkay = true;
    }
    client.send("TYPE I");  // its 200 is kept back by the hook
    EXPECT_EQ(SYNTAX, client.ask("TYPE x"));
    client.send("BYE");
    EXPECT_TRUE(client.closedByServer());
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ((std::vector<std::string>{"NoOp", "QUIT", "syst", "TYPE", "TYPE", "BYE"}),
              server.hooks.received);
    EXPECT_EQ((std::vector<int>{220, 530, 215, 200, 501}), server.hooks.sent);
}

// A client that sends commands and never reads the replies fills the
// connection; the session must not wait on it longer than its time-out.
TEST_F(ServerFtpThreadTest, ClientThatNeverReadsItsRepliesIsCutAtTheControlTimeout) {
    server.setSessionTimeout(300);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // Commands until the server stops taking them (its replies fill both
    // buffers) or the connection fails (it gave up on the client).
    const std::string help = "HELP\r\n";
    for (;;) {
        // Until the connection fails: the server gave up on the client (the
        // safety net aside, nothing else ends this).
        pollfd entry{fd, POLLOUT, 0};
        if (::poll(&entry, 1, CLIENT_WAIT) != 1 || (entry.revents & (POLLERR | POLLHUP)) != 0) break;
        if (::send(fd, help.data(), help.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN && errno != EWOULDBLOCK) {
            break;
        }
    }
    // The session ends by itself.
    EXPECT_TRUE(server.sessionsLeaveByThemselves());
    ::close(fd);
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(1, server.hooks.responseTimeouts);
}

TEST_F(ServerFtpThreadTest, EndedSessionsAreReleasedWithoutANewConnection) {
    root.write("a.txt", "1");
    for (int index = 0; index < 5; ++index) {
        auto client = loggedInClient();
        const int data = client->passive();
        client->send("RETR a.txt");
        EXPECT_EQ("1", readToEnd(data));
        ::close(data);
        EXPECT_EQ("150 Opening ASCII mode data connection for a.txt.", client->line());
        EXPECT_EQ(COMPLETE, client->line());
        client->ask("QUIT");
        EXPECT_TRUE(client->closedByServer());
    }
    EXPECT_TRUE(server.sessionsLeaveByThemselves());
}
