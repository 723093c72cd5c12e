// Implicit FTPS: the server's second port, whose sessions begin TLS before
// the greeting and protect data until PROT C.
#include <openssl/ssl.h>

#include <filesystem>

#include <win32/path.h>

#include "ServerFtpThreadFixture.h"
#include "orva3/net/TlsCertificate.h"

using namespace session_test;

namespace {

// The client side of a TLS connection on a descriptor it owns: OpenSSL,
// blocking, lines of replies as Client reads them in clear.
class TlsClient {
public:
    explicit TlsClient(int fd) : fd_(fd) {
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
        // Every wait is bounded; no test waits this long.
        timeval limit{CLIENT_WAIT / 1000, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, static_cast<socklen_t>(sizeof limit));
    }
    ~TlsClient() {
        if (ssl_ != nullptr) SSL_free(ssl_);
        SSL_CTX_free(ctx_);
        if (fd_ >= 0) ::close(fd_);
    }
    // The handshake, resuming the given session (a data connection's).
    bool handshake(SSL_SESSION* resume = nullptr) {
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        if (resume != nullptr) SSL_set_session(ssl_, resume);
        return SSL_connect(ssl_) == 1;
    }
    SSL_SESSION* session() const { return SSL_get1_session(ssl_); }
    void send(const std::string& line) {
        const std::string bytes = line + "\r\n";
        SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
    }
    // The lines of one reply; empty when none came.
    std::vector<std::string> reply() {
        std::vector<std::string> lines;
        for (;;) {
            const std::string::size_type end = buffer_.find("\r\n");
            if (end == std::string::npos) {
                char chunk[4096];
                const int count = SSL_read(ssl_, chunk, static_cast<int>(sizeof chunk));
                if (count <= 0) return lines;
                buffer_.append(chunk, static_cast<std::size_t>(count));
                continue;
            }
            lines.push_back(buffer_.substr(0, end));
            buffer_.erase(0, end + 2);
            if (lines.back().size() >= 4 && lines.back()[3] == ' ') return lines;
        }
    }
    std::string line() {
        const std::vector<std::string> lines = reply();
        return lines.empty() ? std::string("(nothing)") : lines.back();
    }
    std::string ask(const std::string& line) {
        send(line);
        return this->line();
    }
    // What one read brings.
    std::string readSome() {
        char chunk[4096];
        const int count = SSL_read(ssl_, chunk, static_cast<int>(sizeof chunk));
        return count > 0 ? std::string(chunk, static_cast<std::size_t>(count)) : std::string();
    }
    // Everything until the peer's end.
    std::string readToEnd() {
        std::string text;
        char chunk[4096];
        int count;
        while ((count = SSL_read(ssl_, chunk, static_cast<int>(sizeof chunk))) > 0) {
            text.append(chunk, static_cast<std::size_t>(count));
        }
        return text;
    }

private:
    int fd_;
    SSL_CTX* ctx_ = SSL_CTX_new(TLS_client_method());
    SSL* ssl_ = nullptr;
    std::string buffer_;
};

class ImplicitTlsTest : public ServerFtpThreadTest {
protected:
    static void SetUpTestSuite() {
        // The client writes through OpenSSL's own socket calls: a server
        // that closes first must fail its write, not end the test program.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &savedPipe);
        char pattern[] = "/tmp/orva-implicit-XXXXXX";
        folder = new std::filesystem::path(::mkdtemp(pattern));
        std::string certificate;
        std::string key;
        ASSERT_TRUE(win32::fromLinuxPath((*folder / "server.crt").string(), certificate));
        ASSERT_TRUE(win32::fromLinuxPath((*folder / "server.key").string(), key));
        std::string reason;
        ASSERT_TRUE(orva3::net::TlsCertificate::create(certificate, key, "test.example", reason)) << reason;
        auto loaded = std::make_shared<orva3::net::TlsContext>();
        ASSERT_TRUE(loaded->load(certificate, key, reason)) << reason;
        context = new std::shared_ptr<const orva3::net::TlsContext>(loaded);
    }
    static void TearDownTestSuite() {
        ::sigaction(SIGPIPE, &savedPipe, nullptr);
        delete context;
        std::filesystem::remove_all(*folder);
        delete folder;
    }
    void SetUp() override {
        server.setRootDir(root.win());
        server.setPort(0);
        server.setTls(*context);
        implicitPort = freePortRun(1);
        ASSERT_GT(implicitPort, 0);
        server.setListenerPort(TestServer::IMPLICIT, implicitPort);
        ASSERT_EQ(1, server.start());
        port = server.boundPort();
        ASSERT_TRUE(server.isListening(TestServer::IMPLICIT)) << server.getListenerStartError(TestServer::IMPLICIT);
    }
    // A client of the implicit port that has read its greeting.
    std::unique_ptr<TlsClient> greeted(std::string& greeting) {
        auto client = std::make_unique<TlsClient>(connectTo(implicitPort));
        EXPECT_TRUE(client->handshake());
        greeting = client->line();
        return client;
    }

    static std::filesystem::path* folder;
    static std::shared_ptr<const orva3::net::TlsContext>* context;
    static struct sigaction savedPipe;
    int implicitPort = 0;
};

struct sigaction ImplicitTlsTest::savedPipe {};
std::filesystem::path* ImplicitTlsTest::folder = nullptr;
std::shared_ptr<const orva3::net::TlsContext>* ImplicitTlsTest::context = nullptr;

}  // namespace

TEST_F(ImplicitTlsTest, SessionBeginsTlsBeforeTheGreetingAndProtectsDataUntilProtC) {
    root.write("a.txt", "1");
    std::string greeting;
    auto client = greeted(greeting);
    EXPECT_EQ("220 Service ready for new user.", greeting);
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        EXPECT_EQ(1, server.hooks.implicitTlsBegun);
    }
    // Already secured: AUTH is out of sequence, as after AUTH TLS.
    EXPECT_EQ("503 Bad sequence of commands.", client->ask("AUTH TLS"));
    client->ask("USER anonymous");
    EXPECT_EQ(0u, client->ask("PASS guest@example").rfind("230 ", 0));

    // No PBSZ, no PROT: the data connection is TLS, resuming the control
    // connection's session.
    SSL_SESSION* controlSession = client->session();
    int dataPort = extendedPassivePort(client->ask("EPSV"));
    ASSERT_GT(dataPort, 0);
    {
        TlsClient data(connectTo(dataPort));
        client->send("NLST a.txt");
        EXPECT_EQ("150 Opening ASCII mode data connection for NLST (7 bytes).", client->line());
        ASSERT_TRUE(data.handshake(controlSession));
        EXPECT_EQ("a.txt\r\n", data.readToEnd());
        EXPECT_EQ(COMPLETE, client->line());
    }
    SSL_SESSION_free(controlSession);

    // PBSZ answers as on any secured connection; PROT C asks for clear data.
    EXPECT_EQ("200 PBSZ=0", client->ask("PBSZ 0"));
    EXPECT_EQ("200 Protection level set to C.", client->ask("PROT C"));
    dataPort = extendedPassivePort(client->ask("EPSV"));
    const int clear = connectTo(dataPort);
    client->send("NLST a.txt");
    EXPECT_EQ("150 Opening ASCII mode data connection for NLST (7 bytes).", client->line());
    EXPECT_EQ("a.txt\r\n", readToEnd(clear));
    ::close(clear);
    EXPECT_EQ(COMPLETE, client->line());

    // The main port stays as it was: a greeting in clear.
    Client plain(port);
    EXPECT_EQ("220 Service ready for new user.", plain.line());
}

TEST_F(ImplicitTlsTest, ClearTextOnTheImplicitPortEndsTheSessionWithTheTlsFailure) {
    const int fd = connectTo(implicitPort);
    ASSERT_GE(fd, 0);
    sendAll(fd, "USER anonymous\r\n");
    // No greeting in clear: at most TLS's alert, then the end.
    const std::string answer = readToEnd(fd);
    ::close(fd);
    EXPECT_EQ(std::string::npos, answer.find("220"));
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(std::vector<std::string>{"CONNECT"}, server.hooks.tlsFailures);
}

TEST_F(ImplicitTlsTest, ConnectionLimitCountsTheSessionsOfBothPorts) {
    server.setMaxSessions(1);
    Client plain(port);
    EXPECT_EQ("220 Service ready for new user.", plain.line());
    // Over the limit the implicit port closes before any handshake: no 421
    // could be read without TLS.
    {
        TlsClient refused(connectTo(implicitPort));
        EXPECT_FALSE(refused.handshake());
    }
    {
        std::lock_guard<std::mutex> guard(server.hooks.lock);
        EXPECT_EQ(1, server.hooks.closedOverLimit);
        EXPECT_TRUE(server.hooks.tlsFailures.empty());
    }
    std::string greeting;
    plain.ask("QUIT");
    EXPECT_TRUE(plain.closedByServer());
    // The first one gone, the implicit port's session is the one.
    ASSERT_TRUE(server.sessionsLeaveByThemselves());
    auto admitted = greeted(greeting);
    EXPECT_EQ("220 Service ready for new user.", greeting);
    Client over(port);
    EXPECT_EQ("421 Service not available, closing control connection.", over.line());
}

// A client that stops reading a download under PROT P and sends ABOR (RFC
// 959's abort: the server closes the data connection) is answered at once:
// no close_notify is waited for on a connection nobody reads, nor the time
// nothing bounds here.
TEST_F(ImplicitTlsTest, AborOfADownloadTheClientStoppedReadingIsAnsweredAtOnce) {
    server.dataTimeout = -1;
    server.setSessionTimeout(-1);
    root.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    std::string greeting;
    auto client = greeted(greeting);
    client->ask("USER anonymous");
    client->ask("PASS guest@example");
    EXPECT_EQ(OKAY, client->ask("TYPE I"));
    SSL_SESSION* controlSession = client->session();
    const int dataPort = extendedPassivePort(client->ask("EPSV"));
    ASSERT_GT(dataPort, 0);
    TlsClient data(connectTo(dataPort));
    client->send("RETR big.bin");
    EXPECT_EQ("150 Opening BINARY mode data connection for big.bin.", client->line());
    ASSERT_TRUE(data.handshake(controlSession));
    SSL_SESSION_free(controlSession);
    // A little of it, then nothing more: the server's buffers fill long
    // before the client's ABOR reaches it.
    EXPECT_FALSE(data.readSome().empty());
    EXPECT_EQ(ABORTED, client->ask("ABOR"));
    EXPECT_EQ(COMPLETE, client->line());
    EXPECT_EQ(OKAY, client->ask("NOOP"));
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    EXPECT_EQ(std::vector<std::string>{"RETR big.bin"}, server.hooks.failed);
}
