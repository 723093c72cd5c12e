// PORT, PASV and the data connection they lead to.
#include "ServerFtpThreadFixture.h"

using namespace session_test;

TEST_F(ServerFtpThreadTest, PortTakesOnlySixBytesNamingTheClientItself) {
    root.write("f.txt", "payload");
    auto client = loggedInClient();
    ActiveListener listener;
    EXPECT_EQ(OKAY, client->ask("PORT " + listener.portArgument()));
    for (const char* bad :
         {"PORT 10,0,0,5,4,1", "PORT 300,1,1,1,0,21", "PORT 127,0,0,1,4", "PORT 127,0,0,1,4,1,9",
          "PORT 127,0,0,1,256,1", "PORT 127,0,0,1,-1,1", "PORT", "PORT a,b,c,d,e,f",
          "PORT 127.0.0.1.4.1",
          // the client's own privileged ports: 1, 21, 25, 1023
          "PORT 127,0,0,1,0,1", "PORT 127,0,0,1,0,21", "PORT 127,0,0,1,0,25", "PORT 127,0,0,1,3,255"}) {
        EXPECT_EQ(SYNTAX, client->ask(bad)) << bad;
    }
    // The refused PORTs left the good one in force, for any number of
    // transfers.
    client->ask("TYPE I");
    for (int round = 0; round < 2; ++round) {
        client->send("RETR f.txt");
        const int data = listener.accept();
        ASSERT_GE(data, 0);
        EXPECT_EQ("150 Opening BINARY mode data connection for f.txt.", client->line());
        EXPECT_EQ("payload", readToEnd(data));
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line());
    }
    // 1024 is the first port a client may name.
    EXPECT_EQ(OKAY, client->ask("PORT 127,0,0,1,4,0"));
}

TEST_F(ServerFtpThreadTest, PasvAnnouncesTheControlAddressAndServesOneTransfer) {
    root.write("a.txt", "1");
    root.dir("sub");
    auto client = loggedInClient();
    EXPECT_EQ(CANNOT_OPEN, client->ask("NLST"));  // neither PORT nor PASV yet
    const std::string answer = client->ask("PASV");
    int numbers[6];
    ASSERT_EQ(6, std::sscanf(answer.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).",
                             &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4],
                             &numbers[5]))
        << answer;
    EXPECT_EQ(127, numbers[0]);
    EXPECT_EQ(0, numbers[1]);
    EXPECT_EQ(0, numbers[2]);
    EXPECT_EQ(1, numbers[3]);
    const int dataPort = numbers[4] * 256 + numbers[5];
    EXPECT_GE(dataPort, ServerFtpThread::PASSIVE_PORT_BASE);
    EXPECT_EQ(0, (dataPort - ServerFtpThread::PASSIVE_PORT_BASE) % ServerFtpThread::PASSIVE_PORT_STEP);
    const int data = connectTo(dataPort);
    ASSERT_GE(data, 0);
    client->send("NLST");
    const std::string opening = client->line();
    const std::string listing = readToEnd(data);
    ::close(data);
    EXPECT_EQ("150 Opening ASCII mode data connection for NLST (" + std::to_string(listing.size()) +
                  " bytes).",
              opening);
    EXPECT_NE(std::string::npos, listing.find("a.txt\r\n"));
    EXPECT_NE(std::string::npos, listing.find("sub\r\n"));
    EXPECT_EQ(COMPLETE, client->line());
    // The PASV was used up.
    EXPECT_EQ(CANNOT_OPEN, client->ask("NLST"));
}

TEST_F(ServerFtpThreadTest, PassiveConnectionIsTakenOnlyFromTheControlPeer) {
    root.write("a.txt", "1");
    auto client = loggedInClient();
    const std::string answer = client->ask("PASV");
    int numbers[6];
    ASSERT_EQ(6, std::sscanf(answer.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).",
                             &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4],
                             &numbers[5]));
    const int dataPort = numbers[4] * 256 + numbers[5];
    const int stranger = connectTo(dataPort, "127.0.0.2");
    ASSERT_GE(stranger, 0);
    client->send("NLST a.txt");
    const int data = connectTo(dataPort);
    ASSERT_GE(data, 0);
    EXPECT_EQ("150 Opening ASCII mode data connection for NLST (7 bytes).", client->line());
    EXPECT_EQ("a.txt\r\n", readToEnd(data));
    EXPECT_EQ("", readToEnd(stranger));
    ::close(data);
    ::close(stranger);
    EXPECT_EQ(COMPLETE, client->line());
}

TEST_F(ServerFtpThreadTest, DataTimeoutZeroStillTakesAWaitingPassiveConnection) {
    // The settings take any number; with 0 the accept does not wait, but a
    // client that connected before its command is served.
    server.dataTimeout = 0;
    root.write("a.txt", "1");
    auto client = loggedInClient();
    const int data = client->passive();
    ASSERT_GE(data, 0);
    client->send("NLST a.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for NLST (7 bytes).", client->line());
    EXPECT_EQ("a.txt\r\n", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    EXPECT_EQ(CANNOT_OPEN, client->ask("NLST"));  // nobody waiting: no wait either
}

TEST_F(ServerFtpThreadTest, PassivePortsSpreadOverTheRangeAndNeverRepeatOneStillListening) {
    const auto portOf = [](const std::string& answer) {
        int n[6];
        if (std::sscanf(answer.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).", &n[0],
                        &n[1], &n[2], &n[3], &n[4], &n[5]) != 6) {
            return -1;
        }
        return n[4] * 256 + n[5];
    };
    // Many sessions, each holding its listener.
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<int> held;
    for (int index = 0; index < 40; ++index) {
        clients.push_back(loggedInClient());
        held.push_back(portOf(clients.back()->ask("PASV")));
    }
    for (int port : held) {
        EXPECT_GE(port, ServerFtpThread::PASSIVE_PORT_BASE);
        EXPECT_LT(port, ServerFtpThread::PASSIVE_PORT_LIMIT);
        EXPECT_EQ(0, (port - ServerFtpThread::PASSIVE_PORT_BASE) % ServerFtpThread::PASSIVE_PORT_STEP);
    }
    std::vector<int> distinct = held;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(held.size(), distinct.size());
    // Random starts: forty of them all within a quarter of the range would
    // mean a fixed start (the odds otherwise are nil).
    const int range = ServerFtpThread::PASSIVE_PORT_LIMIT - ServerFtpThread::PASSIVE_PORT_BASE;
    EXPECT_GT(distinct.back() - distinct.front(), range / 4);
    // One session asking again and again keeps the listener it has: no
    // new port bound at each PASV (the kept listener's own test is in
    // ServerFtpThreadPassiveTest.cpp).
    for (int round = 0; round < 5; ++round) EXPECT_EQ(held.front(), portOf(clients.front()->ask("PASV")));
}
