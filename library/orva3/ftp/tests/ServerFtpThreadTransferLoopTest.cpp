// The session moves a transfer's bytes itself: what must hold while the data
// flows (a line or a stop ends it at once), the speed limits it keeps, and
// files past 4 GiB.
#include <fcntl.h>

#include <cstring>
#include <memory>
#include <thread>

#include "ServerFtpThreadFixture.h"
#include "orva3/net/SpeedLimit.h"

#include <win32/time.h>

using namespace session_test;

namespace {

// Waits (bounded by the client's patience) until the test holds.
template <typename Test>
bool waitFor(Test test) {
    const ULONGLONG end = GetTickCount64() + CLIENT_WAIT;
    while (!test()) {
        if (GetTickCount64() > end) return false;
        ::usleep(1000);
    }
    return true;
}

// The client's side of a data connection, on a thread of its own: reads
// everything that comes, or sends until the connection fails.
class DataPeer {
public:
    enum class Role { reader, writer };
    DataPeer(int fd, Role role) : fd_(fd), thread_([this, role] { role == Role::reader ? read() : write(); }) {}
    ~DataPeer() {
        finish();
        ::close(fd_);
    }
    // The thread ends once the server has ended its side of the connection.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    std::int64_t bytes() const { return bytes_.load(); }

private:
    void read() {
        std::unique_ptr<char[]> chunk(new char[1 << 20]);
        for (;;) {
            const ssize_t count = ::recv(fd_, chunk.get(), 1 << 20, 0);
            if (count <= 0) return;
            bytes_ += count;
        }
    }
    void write() {
        const std::string chunk(1 << 16, 'w');
        for (;;) {
            const ssize_t count = ::send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (count <= 0) return;
            bytes_ += count;
        }
    }
    int fd_;
    std::atomic<std::int64_t> bytes_{0};
    std::thread thread_;
};

std::int64_t millisecondsSince(ULONGLONG start) { return static_cast<std::int64_t>(GetTickCount64() - start); }

}  // namespace

TEST_F(ServerFtpThreadTest, LineWhileTheDataFlowsAbortsTheTransferAtOnce) {
    server.dataTimeout = -1;  // only the line may end these transfers
    root.write("big.bin", std::string(64 * 1024 * 1024, 'b'));
    struct Case {
        const char* command;
        DataPeer::Role role;
    };
    for (const Case& c : {Case{"RETR big.bin", DataPeer::Role::reader}, Case{"STOR up.bin", DataPeer::Role::writer}}) {
        auto client = loggedInClient();
        EXPECT_EQ(OKAY, client->ask("TYPE I"));
        const int data = client->passive();
        client->send(c.command);
        EXPECT_EQ(0u, client->line().find("150 ")) << c.command;
        DataPeer peer(data, c.role);
        // Well under way, far from its end.
        EXPECT_TRUE(waitFor([&] { return peer.bytes() > 1024 * 1024; })) << c.command;
        client->send("NOOP");
        EXPECT_EQ(ABORTED, client->line()) << c.command;
        EXPECT_EQ(COMPLETE, client->line()) << c.command;
        EXPECT_EQ("257 \"/\" is current directory.", client->ask("PWD")) << c.command;
        peer.finish();
        if (c.role == DataPeer::Role::reader) {
            EXPECT_LT(peer.bytes(), 64 * 1024 * 1024) << c.command;
        }
    }
}

TEST_F(ServerFtpThreadTest, SpeedLimitsHoldForEachSessionAndForTheServer) {
    server.dataTimeout = -1;
    const std::int64_t size = 2 * 1024 * 1024;
    root.write("two.bin", std::string(size, 't'));
    struct Case {
        const char* name;
        int download, upload, server;  // KiB/s
        const char* command;
    };
    // 2 MiB at 512 KiB/s: four seconds less a bucket's start, never three.
    for (const Case& c : {Case{"session download", 512, 0, 0, "RETR two.bin"},
                          Case{"session upload", 0, 512, 0, "STOR up.bin"},
                          Case{"server-wide", 0, 0, 512, "RETR two.bin"}}) {
        auto limits = std::make_shared<orva3::net::SpeedLimit>();
        limits->set(c.download, c.upload, c.server);
        server.setSpeedLimit(limits);
        auto client = loggedInClient();
        EXPECT_EQ(OKAY, client->ask("TYPE I"));
        const int data = client->passive();
        const ULONGLONG start = GetTickCount64();
        client->send(c.command);
        EXPECT_EQ(0u, client->line().find("150 ")) << c.name;
        if (c.upload != 0) {
            sendAll(data, std::string(size, 'u'));
            ::close(data);
        } else {
            EXPECT_EQ(static_cast<std::size_t>(size), readToEnd(data).size()) << c.name;
            ::close(data);
        }
        EXPECT_EQ(COMPLETE, client->line()) << c.name;
        EXPECT_GE(millisecondsSince(start), 3000) << c.name;
    }
}

TEST_F(ServerFtpThreadTest, TheServerLimitIsSharedByEverySession) {
    server.dataTimeout = -1;
    const std::int64_t size = 1024 * 1024;
    root.write("one.bin", std::string(size, 'o'));
    auto limits = std::make_shared<orva3::net::SpeedLimit>();
    limits->set(0, 0, 512);
    server.setSpeedLimit(limits);
    auto first = loggedInClient();
    auto second = loggedInClient();
    const int firstData = first->passive();
    const int secondData = second->passive();
    const ULONGLONG start = GetTickCount64();
    first->send("RETR one.bin");
    second->send("RETR one.bin");
    DataPeer firstPeer(firstData, DataPeer::Role::reader);
    DataPeer secondPeer(secondData, DataPeer::Role::reader);
    EXPECT_EQ(0u, first->line().find("150 "));
    EXPECT_EQ(0u, second->line().find("150 "));
    EXPECT_EQ(COMPLETE, first->line());
    EXPECT_EQ(COMPLETE, second->line());
    firstPeer.finish();
    secondPeer.finish();
    EXPECT_EQ(size, firstPeer.bytes());
    EXPECT_EQ(size, secondPeer.bytes());
    // 2 MiB in all at 512 KiB/s, whichever session moved them.
    EXPECT_GE(millisecondsSince(start), 3000);
}

// A transfer that waits for its speed limit still gives way at once: to a
// line from its client, and to the server's stop.
TEST_F(ServerFtpThreadTest, ATransferWaitingForItsLimitEndsAtALineOrAStop) {
    server.dataTimeout = -1;
    root.write("big.bin", std::string(8 * 1024 * 1024, 'b'));
    auto limits = std::make_shared<orva3::net::SpeedLimit>();
    limits->set(16, 16, 0);
    server.setSpeedLimit(limits);
    {
        auto client = loggedInClient();
        const int data = client->passive();
        client->send("RETR big.bin");
        EXPECT_EQ(0u, client->line().find("150 "));
        DataPeer peer(data, DataPeer::Role::reader);
        EXPECT_TRUE(waitFor([&] { return peer.bytes() > 0; }));
        client->send("NOOP");
        EXPECT_EQ(ABORTED, client->line());
        EXPECT_EQ(COMPLETE, client->line());
    }
    auto client = loggedInClient();
    const int data = client->passive();
    client->send("STOR up.bin");
    EXPECT_EQ(0u, client->line().find("150 "));
    DataPeer peer(data, DataPeer::Role::writer);
    EXPECT_TRUE(waitFor([&] { return peer.bytes() > 0; }));
    server.stop(-1);
    EXPECT_TRUE(client->closedByServer());
    peer.finish();
}

// A sparse file a little past 4 GiB, with marks on both sides of 2^32:
// every byte and every count must be right past 32 bits, from the start and
// from a restart offset. The stream is checked as it comes, never held.
TEST_F(ServerFtpThreadTest, AFilePast4GiBDownloadsExactlyFromTheStartAndFromARestart) {
    const std::int64_t four = std::int64_t{1} << 32;
    const std::int64_t size = four + 3;
    const std::int64_t marks[] = {0, four - 1, four, four + 2};
    {
        const int fd = ::open(root.path("huge.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::ftruncate(fd, size));
        for (const std::int64_t at : marks) {
            const char mark = static_cast<char>('A' + (at & 7));
            ASSERT_EQ(1, ::pwrite(fd, &mark, 1, at));
        }
        ::close(fd);
    }
    auto client = loggedInClient();
    EXPECT_EQ(OKAY, client->ask("TYPE I"));
    EXPECT_EQ("213 " + std::to_string(size), client->ask("SIZE huge.bin"));
    for (const std::int64_t offset : {std::int64_t{0}, four - 2, four + 1}) {
        const int data = client->passive();
        // The offset holds for the one command after it.
        if (offset > 0) {
            EXPECT_EQ(restarting(offset), client->ask("REST " + std::to_string(offset)));
        }
        client->send("RETR huge.bin");
        EXPECT_EQ(0u, client->line().find("150 ")) << offset;
        // What came: the count, and every byte that is not zero with where
        // it was in the file.
        std::int64_t at = offset;
        std::string found;
        std::unique_ptr<char[]> chunk(new char[1 << 20]);
        for (;;) {
            const ssize_t count = ::recv(data, chunk.get(), 1 << 20, 0);
            if (count <= 0) break;
            const char* bytes = chunk.get();
            for (ssize_t index = 0; index < count;) {
                // Eight bytes at a time where they are all zero.
                std::uint64_t word = 0;
                if (count - index >= 8) {
                    std::memcpy(&word, bytes + index, 8);
                    if (word == 0) {
                        index += 8;
                        continue;
                    }
                }
                if (bytes[index] != 0) found += std::to_string(at + index) + bytes[index] + ' ';
                ++index;
            }
            at += count;
        }
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line()) << offset;
        EXPECT_EQ(size, at) << offset;
        std::string expected;
        for (const std::int64_t mark : marks) {
            if (mark >= offset) expected += std::to_string(mark) + static_cast<char>('A' + (mark & 7)) + ' ';
        }
        EXPECT_EQ(expected, found) << offset;
    }
}
