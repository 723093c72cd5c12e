// The session's network: IPv6 sessions beside IPv4 ones, the passive port
// range and the address PASV names, and the passive listener a session
// keeps across PASV and EPSV.
#include "ServerFtpThreadFixture.h"
#include "../../net/tests/Ipv6Loopback.h"

using namespace session_test;

namespace {

const std::string USE_IPV6 = "522 Network protocol not supported, use (2)";
const std::string USE_IPV4 = "522 Network protocol not supported, use (1)";

// The address and port a 227 reply names; port -1 when it is no such reply.
struct Announced {
    std::string address;
    int port = -1;
};

Announced announced(const std::string& answer) {
    int n[6];
    if (std::sscanf(answer.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).", &n[0], &n[1], &n[2], &n[3],
                    &n[4], &n[5]) != 6) {
        return {};
    }
    return {std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
                std::to_string(n[3]),
            n[4] * 256 + n[5]};
}

// True when the peer closed (or reset) the connection without sending.
bool closedWithoutData(int fd) { return readToEnd(fd).empty(); }

}  // namespace

TEST_F(ServerFtpThreadTest, Ipv6SessionMovesDataThroughEpsvAndEprtOnly) {
    if (!hasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this host";
    root.write("f.txt", "payload");
    auto client = Client::on(connectTo6(port));
    ASSERT_TRUE(client->ok());
    client->reply();
    client->login();
    client->ask("TYPE I");

    // EPSV: a listener of the session's own family.
    for (const char* line : {"EPSV", "EPSV 2"}) {
        const int dataPort = extendedPassivePort(client->ask(line));
        ASSERT_GT(dataPort, 0) << line;
        const int data = connectTo6(dataPort);
        ASSERT_GE(data, 0) << line;
        client->send("RETR f.txt");
        EXPECT_EQ("150 Opening BINARY mode data connection for f.txt.", client->line());
        EXPECT_EQ("payload", readToEnd(data));
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line());
    }

    // EPRT |2|: the client itself, however it writes its address.
    ActiveListener listener(AF_INET6);
    const std::string port6 = std::to_string(listener.port());
    for (const std::string& own : {std::string("::1"), std::string("0:0:0:0:0:0:0:1")}) {
        EXPECT_EQ(OKAY, client->ask("EPRT |2|" + own + "|" + port6 + "|")) << own;
        client->send("RETR f.txt");
        const int data = listener.accept();
        ASSERT_GE(data, 0) << own;
        EXPECT_EQ("150 Opening BINARY mode data connection for f.txt.", client->line());
        EXPECT_EQ("payload", readToEnd(data));
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line());
    }

    // The other family, PASV and PORT (IPv4 alone), another host, a
    // privileged port: refused, the good address kept.
    const struct {
        std::string line;
        std::string reply;
    } refusals[] = {
        {"EPSV 1", USE_IPV6},
        {"EPRT |1|127.0.0.1|" + port6 + "|", USE_IPV6},
        {"EPRT |3|::1|" + port6 + "|", USE_IPV6},
        {"EPRT |2|::2|" + port6 + "|", SYNTAX},
        {"EPRT |2|::ffff:127.0.0.1|" + port6 + "|", SYNTAX},
        {"EPRT |2|::1|1023|", SYNTAX},
        {"EPRT |2|::1%lo|" + port6 + "|", SYNTAX},
        {"PASV", "425 Can't open data connection: PASV names IPv4 addresses only, use EPSV."},
        {"PORT 127,0,0,1,15,160", "501 PORT names IPv4 addresses only, use EPRT."},
    };
    for (const auto& item : refusals) EXPECT_EQ(item.reply, client->ask(item.line)) << item.line;
    client->send("RETR f.txt");
    const int data = listener.accept();
    ASSERT_GE(data, 0);
    EXPECT_EQ("150 Opening BINARY mode data connection for f.txt.", client->line());
    EXPECT_EQ("payload", readToEnd(data));
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
}

TEST_F(ServerFtpThreadTest, Ipv4ClientOfTheDualStackListenerIsAnIpv4Session) {
    auto client = loggedInClient();
    // The control peer is 127.0.0.1 as before, not ::ffff:127.0.0.1: PASV
    // names it and EPSV 2 is the other family.
    const Announced offer = announced(client->ask("PASV"));
    EXPECT_EQ("127.0.0.1", offer.address);
    EXPECT_EQ(USE_IPV4, client->ask("EPSV 2"));
    EXPECT_EQ(USE_IPV4, client->ask("EPRT |2|::1|4000|"));
    EXPECT_EQ(OKAY, client->ask("EPRT |1|127.0.0.1|4000|"));
}

TEST_F(ServerFtpThreadTest, PasvNamesTheSettingsAddressAndUsesEveryPortOfASmallRange) {
    const int first = freePortRun(3);
    ASSERT_GT(first, 0);
    orva3::net::SessionNetwork network;
    network.passivePortFirst = first;
    network.passivePortLast = first + 2;
    network.passiveAddress = "203.0.113.7";
    server.setNetwork(network);
    root.write("a.txt", "1");

    // Three sessions, each holding a listener: the three ports of the range.
    std::vector<std::unique_ptr<Client>> clients;
    std::set<int> ports;
    for (int index = 0; index < 3; ++index) {
        clients.push_back(loggedInClient());
        const Announced offer = announced(clients.back()->ask("PASV"));
        EXPECT_EQ("203.0.113.7", offer.address);
        ports.insert(offer.port);
    }
    EXPECT_EQ((std::set<int>{first, first + 1, first + 2}), ports);
    // No port left: 425.
    auto fourth = loggedInClient();
    EXPECT_EQ(CANNOT_OPEN, fourth->ask("PASV"));
    EXPECT_EQ(CANNOT_OPEN, fourth->ask("EPSV"));

    // The named address is the router's; the listener takes the client
    // wherever it comes from, the control peer only.
    const int dataPort = announced(clients.front()->ask("PASV")).port;
    const int stranger = connectTo(dataPort, "127.0.0.2");
    expectOneNameListed(*clients.front(), connectTo(dataPort));
    EXPECT_TRUE(closedWithoutData(stranger));
    ::close(stranger);
    // EPSV names no address, only a port of the range.
    const int extended = extendedPassivePort(clients[1]->ask("EPSV"));
    EXPECT_GE(extended, first);
    EXPECT_LE(extended, first + 2);
}

TEST_F(ServerFtpThreadTest, KeptPassiveListenerServesOneConnectionPerOfferAndRefusesWhatWaited) {
    root.write("a.txt", "1");
    auto client = loggedInClient();
    const int kept = announced(client->ask("PASV")).port;
    ASSERT_GT(kept, 0);
    // Connections made before the next offer: the client's own for an
    // offer it never used, and a stranger's. Neither is the next
    // transfer's; both are refused when the listener is offered again.
    const int stale = connectTo(kept);
    const int stranger = connectTo(kept, "127.0.0.2");
    EXPECT_EQ(kept, announced(client->ask("PASV")).port);
    EXPECT_TRUE(closedWithoutData(stale));
    EXPECT_TRUE(closedWithoutData(stranger));
    ::close(stale);
    ::close(stranger);
    expectOneNameListed(*client, connectTo(kept));

    // One data connection per offer: without a new PASV there is none.
    const int unoffered = connectTo(kept);
    EXPECT_EQ(CANNOT_OPEN, client->ask("NLST a.txt"));
    // PASV and EPSV of one family share the listener, across transfers.
    EXPECT_EQ(kept, extendedPassivePort(client->ask("EPSV")));
    EXPECT_TRUE(closedWithoutData(unoffered));
    ::close(unoffered);
    expectOneNameListed(*client, connectTo(kept));
    EXPECT_EQ(kept, announced(client->ask("PASV")).port);
    expectOneNameListed(*client, connectTo(kept));

    // Active mode closes it: nobody waits where the client will not come.
    ActiveListener listener;
    EXPECT_EQ(OKAY, client->ask("PORT " + listener.portArgument()));
    const int closed = connectTo(kept);
    EXPECT_LT(closed, 0);
    if (closed >= 0) ::close(closed);
}
