// EPSV and EPRT.
#include "ServerFtpThreadFixture.h"

using namespace session_test;

TEST_F(ServerFtpThreadTest, EpsvListensLikePasvForTheControlPeerOnly) {
    root.write("a.txt", "1");
    auto client = loggedInClient();
    // The bare form, the form naming protocol 1 (IPv4) and a lower-case command all have to open a
    // listener.
    for (const char* line : {"EPSV", "EPSV 1", "epsv"}) {
        const int dataPort = extendedPassivePort(client->ask(line));
        ASSERT_GE(dataPort, ServerFtpThread::PASSIVE_PORT_BASE) << line;
        // PASV's own listener: a stranger's connection is passed over.
        const int stranger = connectTo(dataPort, "127.0.0.2");
        // The stranger connected first and so is ahead in the listener's queue; the listing must
        // still go to the second connection, and the stranger reads nothing before its end.
        expectOneNameListed(*client, connectTo(dataPort));
        EXPECT_EQ("", readToEnd(stranger));
        ::close(stranger);
    }
    // Protocol 2 is IPv6, a valid number that this IPv4 session can't serve, hence 522; "x" is no
    // number at all, hence 501.
    EXPECT_EQ(UNSUPPORTED, client->ask("EPSV 2"));
    EXPECT_EQ(SYNTAX, client->ask("EPSV x"));
}

TEST_F(ServerFtpThreadTest, EprtTakesOnlyTheClientItselfAndKeepsTheLastGoodAddress) {
    root.write("f.txt", "payload");
    auto client = loggedInClient();
    ActiveListener listener;
    const std::string port = std::to_string(listener.port());
    // Port 4000 is accepted but then replaced by the next EPRT, so the transfer at the end must
    // reach the listener's port.
    EXPECT_EQ(OKAY, client->ask("EPRT |1|127.0.0.1|4000|"));
    // Any printable delimiter that is no digit.
    EXPECT_EQ(OKAY, client->ask("EPRT !1!127.0.0.1!" + port + "!"));
    // The 501 cases are foreign addresses, ports outside 1024 to 65535, a missing or surplus
    // delimiter, a digit as delimiter, and hosts not written as four numbers. 522 is kept for a
    // well-formed argument whose protocol is not 1.
    const struct {
        const char* argument;
        const std::string& reply;
    } refusals[] = {
        {"|1|10.0.0.5|4000|", SYNTAX},     {"|1|127.0.0.2|4000|", SYNTAX},
        {"|1|127.0.0.1|1023|", SYNTAX},    {"|1|127.0.0.1|21|", SYNTAX},
        {"|1|127.0.0.1|65536|", SYNTAX},   {"|1|127.0.0.1|0|", SYNTAX},
        {"|1|127.0.0.1|x|", SYNTAX},       {"|1|127.0.0.1|4000", SYNTAX},
        {"|1|127.0.0.1|", SYNTAX},         {"|1|127.1|4000|", SYNTAX},
        {"|1|localhost|4000|", SYNTAX},    {"1127.0.0.114000|", SYNTAX},
        {"|1|127.0.0.1|4000||", SYNTAX},   {"", SYNTAX},
        {"|2|::1|4000|", UNSUPPORTED},     {"|3|127.0.0.1|4000|", UNSUPPORTED},
    };
    for (const auto& item : refusals) {
        EXPECT_EQ(item.reply, client->ask(std::string("EPRT ") + item.argument)) << item.argument;
    }
    // The refusals left the good address in force.
    client->ask("TYPE I");
    client->send("RETR f.txt");
    // In active mode the server connects to the client, so the accept comes after RETR. Had a
    // refused address or port 4000 taken over, no connection would arrive and accept would give
    // -1.
    const int data = listener.accept();
    ASSERT_GE(data, 0);
    EXPECT_EQ("150 Opening BINARY mode data connection for f.txt.", client->line());
    EXPECT_EQ("payload", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
}

TEST_F(ServerFtpThreadTest, EpsvAllLeavesEpsvTheOnlyWayToADataConnection) {
    root.write("a.txt", "1");
    auto client = loggedInClient();
    ActiveListener listener;
    EXPECT_EQ("200 EPSV ALL accepted: only EPSV opens data connections now.",
              client->ask("EPSV ALL"));
    // PORT and EPRT name a real listener on the client's own address, so they would be accepted
    // without the EPSV ALL before them.
    for (const std::string& line : {"PORT " + listener.portArgument(), std::string("PASV"),
                                    "EPRT |1|127.0.0.1|" + std::to_string(listener.port()) + "|"}) {
        EXPECT_EQ(EPSV_ONLY, client->ask(line)) << line;
    }
    EXPECT_EQ(CANNOT_OPEN, client->ask("NLST"));  // nothing was set up
    expectOneNameListed(*client, connectTo(extendedPassivePort(client->ask("EPSV"))));
}
