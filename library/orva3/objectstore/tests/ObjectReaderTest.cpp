// An object's reader and the GET streaming ahead of it, against a real HTTP
// server answering ranged GETs: Debian's nginx on loopback serving a file
// as the object (it takes the requests' signature and ignores it; the
// store's own answers are tested against radosgw in tests/objectstore).
// Small capacities put the edges of what is held ahead within a few reads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "orva3/objectstore/ObjectFiles.h"
#include "orva3/objectstore/ObjectStream.h"

namespace orva3::objectstore {
namespace {

namespace fs = std::filesystem;

constexpr const char* BUCKET = "bucket";
constexpr const char* KEY = "site/acme/big.bin";
constexpr std::int64_t SIZE = 3 * 1024 * 1024 + 321;

int freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

bool answers(int port)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool reached = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return reached;
}

class ObjectReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (::access("/usr/sbin/nginx", X_OK) != 0) return;
        char pattern[] = "/tmp/orva-objread-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        folder_ = pattern;
        fs::create_directories(folder_ / "www" / BUCKET / "site" / "acme");
        fs::create_directories(folder_ / "body");
        bytes_.resize(SIZE);
        for (std::int64_t i = 0; i < SIZE; ++i) bytes_[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
        std::ofstream(folder_ / "www" / BUCKET / KEY, std::ios::binary).write(bytes_.data(), SIZE);
        port_ = freePort();
        const fs::path conf = folder_ / "nginx.conf";
        const fs::path errors = folder_ / "error.log";
        std::ofstream(conf) << "master_process off;\npid " << (folder_ / "nginx.pid").string()
                            << ";\nerror_log " << (folder_ / "error.log").string()
                            << ";\nevents { worker_connections 64; }\nhttp {\n access_log off;\n"
                            << " client_body_temp_path " << (folder_ / "body").string() << ";\n"
                            << " server { listen 127.0.0.1:" << port_ << "; root " << (folder_ / "www").string()
                            << "; }\n}\n";
        nginx_ = ::fork();
        if (nginx_ == 0) {
            ::execl("/usr/sbin/nginx", "nginx", "-p", folder_.c_str(), "-e", errors.c_str(), "-c", conf.c_str(), "-g",
                    "daemon off;",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up once it takes a connection; an ended nginx is not waited for.
        const std::time_t deadline = std::time(nullptr) + 60;
        while (!answers(port_) && std::time(nullptr) < deadline && ::waitpid(nginx_, nullptr, WNOHANG) == 0)
            ::usleep(20000);
    }

    static void TearDownTestSuite()
    {
        if (nginx_ > 0) {
            ::kill(nginx_, SIGTERM);
            ::waitpid(nginx_, nullptr, 0);
        }
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    void SetUp() override
    {
        if (nginx_ <= 0) GTEST_SKIP() << "nginx is not installed (scripts/deps installs nginx-light)";
        ASSERT_TRUE(answers(port_)) << "nginx did not start; see " << (folder_ / "error.log").string();
    }

    static S3Endpoint endpoint()
    {
        S3Endpoint at;
        at.endpoint = "http://127.0.0.1:" + std::to_string(port_);
        at.bucket = BUCKET;
        at.accessKey = "ACCESS";
        at.secretKey = "secret";
        return at;
    }

    static std::string expected(std::int64_t offset, std::int64_t length)
    {
        const std::int64_t from = std::min(offset, SIZE);
        return bytes_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(std::min(length, SIZE - from)));
    }

    static inline fs::path folder_;
    static inline std::string bytes_;
    static inline int port_ = 0;
    static inline pid_t nginx_ = -1;
};

// Taken in pieces of odd sizes through a buffer far smaller than the
// object: the buffer wraps round many times and every byte comes in order.
TEST_F(ObjectReaderTest, StreamTakeGivesTheBytesInOrderThroughASmallBuffer)
{
    S3Client client(endpoint());
    ObjectStream stream(client, 4099);
    ASSERT_TRUE(stream.start(KEY, 1000, SIZE));
    std::string got;
    std::vector<char> piece(10007);
    for (int count; (count = stream.take(piece.data(), static_cast<int>(piece.size()) - got.size() % 13)) > 0;)
        got.append(piece.data(), static_cast<std::size_t>(count));
    EXPECT_EQ(got, expected(1000, SIZE));
    EXPECT_EQ(stream.position(), SIZE);
}

// stop() while the GET waits on a full buffer ends it and joins its thread;
// so does the destructor of a stream never read from.
TEST_F(ObjectReaderTest, StreamStopEndsAGetWaitingOnAFullBuffer)
{
    S3Client client(endpoint());
    {
        ObjectStream stream(client, 65536);
        ASSERT_TRUE(stream.start(KEY, 0, SIZE));
        std::vector<char> piece(100);
        ASSERT_EQ(100, stream.take(piece.data(), 100));
        stream.stop();
        EXPECT_FALSE(stream.running());
        EXPECT_EQ(0, stream.take(piece.data(), 100));
        ASSERT_TRUE(stream.start(KEY, 0, SIZE));
    }
    // The client is free again for a request of its own.
    EXPECT_EQ(200, client.head(KEY).status);
}

TEST_F(ObjectReaderTest, StreamOfAMissingObjectFailsWithTheStoresAnswer)
{
    S3Client client(endpoint());
    ObjectStream stream(client, 65536);
    ASSERT_TRUE(stream.start("site/acme/none.bin", 0, 100));
    std::vector<char> piece(100);
    EXPECT_EQ(-1, stream.take(piece.data(), 100));
    EXPECT_EQ(404, stream.failure().status);
}

// Reads in the order asked, each answered whole across the edges of what
// the reader holds ahead (a window of 64 KiB here): on from the start,
// jumps forward and back, a read across the end answered short and reads
// at and beyond the end answered with nothing.
TEST_F(ObjectReaderTest, ReadAtGivesTheBytesAcrossTheHeldEdgesAndJumps)
{
    constexpr std::int64_t WINDOW = 65536;
    ObjectReader reader(endpoint(), KEY, SIZE, 0, 0, WINDOW);
    const std::vector<std::tuple<std::int64_t, int>> reads = {
        {0, 32768},         {32768, 261120},   {293888, 512},      {WINDOW * 10 - 5, 70000},
        {WINDOW * 40, 17},  {WINDOW / 2, 4096}, {SIZE - 300, 32768}, {SIZE, 100},
        {SIZE + 10, 100},   {7, 1},            {8, 3 * WINDOW + 1},
    };
    std::vector<char> buffer(300000);
    for (const auto& [offset, length] : reads) {
        const int count = reader.readAt(offset, buffer.data(), length);
        ASSERT_GE(count, 0) << offset;
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(count)), expected(offset, length))
            << "read of " << length << " at " << offset;
    }
}

// read() goes on from the offset the reader was opened at.
TEST_F(ObjectReaderTest, ReadGoesOnFromTheOpeningOffset)
{
    ObjectReader reader(endpoint(), KEY, SIZE, 0, SIZE / 2 + 7, 65536);
    std::string got;
    std::vector<char> piece(100003);
    for (int count; (count = reader.read(piece.data(), static_cast<int>(piece.size()))) > 0;)
        got.append(piece.data(), static_cast<std::size_t>(count));
    EXPECT_EQ(got, expected(SIZE / 2 + 7, SIZE));
}

// A reader reads the version it was opened at: its GETs name its ETag, and
// once the object is another (here: a tag that is not the object's) every
// read fails rather than give the other version's bytes.
TEST_F(ObjectReaderTest, AReaderReadsOnlyTheVersionItOpened)
{
    S3Client client(endpoint());
    const std::string etag = client.head(KEY).etag;
    ASSERT_FALSE(etag.empty());
    std::vector<char> piece(4096);
    ObjectReader same(endpoint(), KEY, SIZE, 0, 0, 65536, etag);
    ASSERT_EQ(4096, same.readAt(100000, piece.data(), 4096));
    EXPECT_EQ(std::string(piece.data(), piece.size()), expected(100000, 4096));
    ObjectReader replaced(endpoint(), KEY, SIZE, 0, 0, 65536, "\"another-version\"");
    EXPECT_EQ(-1, replaced.readAt(100000, piece.data(), 4096));
    EXPECT_EQ(412u, replaced.error());
}

// A file opened by the GET of its first bytes: the ranged answer tells the
// object's size (Content-Range), and the reader serves those bytes itself
// before it streams the rest from where they end, whole and in order.
TEST_F(ObjectReaderTest, AReaderOpenedWithItsFirstBytesGoesOnPastThem)
{
    constexpr std::int64_t OFFSET = 1000;
    constexpr std::int64_t FIRST = 256 * 1024;
    S3Client client(endpoint());
    S3Client::Answer first = client.getRange(KEY, OFFSET, FIRST);
    ASSERT_EQ(206, first.status);
    EXPECT_EQ(SIZE, first.total);
    ASSERT_EQ(expected(OFFSET, FIRST), first.body);
    ObjectReader reader(endpoint(), KEY, first.total, 0, OFFSET, 65536, first.etag);
    reader.holdFirst(OFFSET, std::move(first.body));
    std::string got;
    std::vector<char> piece(100003);
    for (int count; (count = reader.read(piece.data(), static_cast<int>(piece.size()))) > 0;)
        got.append(piece.data(), static_cast<std::size_t>(count));
    EXPECT_EQ(got, expected(OFFSET, SIZE));
    // Past the end: no range to give, the size told all the same.
    EXPECT_EQ(SIZE, client.getRange(KEY, SIZE + 5, FIRST).total);
}

// A store that refuses: the read fails and says why.
TEST_F(ObjectReaderTest, ReadOfAMissingObjectFailsAsNotFound)
{
    ObjectReader reader(endpoint(), "site/acme/gone.bin", 1000, 0, 0, 65536);
    std::vector<char> piece(100);
    EXPECT_EQ(-1, reader.readAt(0, piece.data(), 100));
    EXPECT_EQ(storage::Fault::NOT_FOUND, reader.fault());
    EXPECT_EQ(404u, reader.error());
}

}  // namespace
}  // namespace orva3::objectstore
