// Every wait of a command watches the control connection: a client's ABOR
// while the session waits for a data connection (passive accept, active
// connect) is answered at once, a client that leaves meanwhile frees its
// session and listener at once, and what can be refused is refused before
// any wait. The data time-out is off throughout: nothing but what the
// client does may end these waits.
#include "ServerFtpThreadFixture.h"

using namespace session_test;

namespace {

// A client-side listener whose accept queue is full, so that a connect to
// it waits (its SYN is dropped) until the connecting side gives up.
class FullListener {
public:
    FullListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd_, 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // One connection fills a queue of no backlog; the queue is never
        // taken from.
        filler_ = connectTo(port_);
    }
    ~FullListener() {
        if (filler_ >= 0) ::close(filler_);
        ::close(fd_);
    }
    bool ok() const { return filler_ >= 0; }
    std::string portArgument() const {
        return "127,0,0,1," + std::to_string(port_ / 256) + "," + std::to_string(port_ % 256);
    }

private:
    int fd_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

}  // namespace

TEST_F(ServerFtpThreadTest, AborWhileTheDataConnectionIsAwaitedIsAnsweredAtOnce) {
    server.dataTimeout = -1;
    root.write("a.txt", "content");
    FullListener full;
    ASSERT_TRUE(full.ok());
    struct Case {
        const char* name;
        bool active;
        const char* command;
    };
    for (const Case& c : {Case{"passive RETR", false, "RETR a.txt"}, Case{"passive NLST", false, "NLST"},
                          Case{"passive STOR", false, "STOR up.txt"}, Case{"active RETR", true, "RETR a.txt"},
                          Case{"active LIST", true, "LIST"}}) {
        auto client = loggedInClient();
        if (c.active) {
            EXPECT_EQ(OKAY, client->ask("PORT " + full.portArgument())) << c.name;
        } else {
            EXPECT_EQ(0u, client->ask("EPSV").rfind("229 ", 0)) << c.name;
        }
        // No data connection comes; the client gives up on it.
        client->send(c.command);
        client->send("ABOR");
        EXPECT_EQ(ABORTED, client->line()) << c.name;
        EXPECT_EQ(COMPLETE, client->line()) << c.name;
        EXPECT_EQ(OKAY, client->ask("NOOP")) << c.name;
    }
    EXPECT_FALSE(root.exists("up.txt"));
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ((std::vector<std::string>{"RETR a.txt", "NLST ", "STOR up.txt", "RETR a.txt", "LIST "}),
              server.hooks.failed);
}

TEST_F(ServerFtpThreadTest, AClientThatLeavesWhileItsDataConnectionIsAwaitedFreesItsSessionAndListener) {
    server.dataTimeout = -1;
    server.setSessionTimeout(-1);
    root.write("a.txt", "content");
    FullListener full;
    ASSERT_TRUE(full.ok());
    for (const bool active : {false, true}) {
        auto client = loggedInClient();
        int listening = -1;
        if (active) {
            EXPECT_EQ(OKAY, client->ask("PORT " + full.portArgument()));
        } else {
            listening = extendedPassivePort(client->ask("EPSV"));
            ASSERT_GT(listening, 0);
        }
        client->send("RETR a.txt");
        client.reset();
        EXPECT_TRUE(server.sessionsLeaveByThemselves()) << active;
        if (!active) {
            const int refused = connectTo(listening);
            EXPECT_LT(refused, 0) << "the passive listener is gone";
            if (refused >= 0) ::close(refused);
        }
    }
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ((std::vector<std::string>{"RETR a.txt", "RETR a.txt"}), server.hooks.failed);
}

// A missing file, a restart past the end: refused before the data
// connection is awaited (no 150, no wait), and the offer of a passive
// connection goes with the refusal.
TEST_F(ServerFtpThreadTest, WhatCanBeRefusedIsRefusedBeforeTheDataConnectionIsAwaited) {
    server.dataTimeout = -1;
    root.write("a.bin", "12345");
    root.dir("folder");
    auto client = loggedInClient();
    EXPECT_EQ(OKAY, client->ask("TYPE I"));
    const struct {
        const char* restart;
        const char* command;
        const char* reply;
    } cases[] = {
        {nullptr, "RETR missing", NOT_TAKEN.c_str()},
        {nullptr, "RETR folder", NOT_TAKEN.c_str()},
        {"REST 6", "RETR a.bin", INVALID_RESTART.c_str()},
        {"REST 6", "STOR a.bin", INVALID_RESTART.c_str()},
    };
    for (const auto& c : cases) {
        const int port = extendedPassivePort(client->ask("EPSV"));
        ASSERT_GT(port, 0);
        if (c.restart != nullptr) client->ask(c.restart);
        EXPECT_EQ(std::vector<std::string>{c.reply}, client->command(c.command)) << c.command;
        // The listener went with the refusal: nobody waits there.
        const int late = connectTo(port);
        EXPECT_LT(late, 0) << c.command;
        if (late >= 0) ::close(late);
    }
    EXPECT_EQ("12345", root.read("a.bin"));
}
