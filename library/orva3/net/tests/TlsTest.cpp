// The TLS layer under SocketTcp as a TLS client meets it: a loopback pair
// whose accepted side starts TLS while an OpenSSL client shakes hands on the
// other; the self-signed certificate the server makes for itself; the
// context's refusals; data connections that must resume their control
// connection's session; garbage and silence where a handshake belongs.
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <win32/path.h>

#include "SocketTcpLoopback.h"
#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/net/TlsCertificate.h"
#include "orva3/net/TlsConnection.h"
#include "orva3/net/TlsContext.h"

using orva3::net::ByteTransport;
using orva3::lib::WinSock;
using orva3::net::Socket;
using orva3::net::SocketTcp;
using orva3::net::TlsCertificate;
using orva3::net::TlsConnection;
using orva3::net::TlsContext;
using Role = orva3::net::TlsConnection::Role;

namespace {

constexpr int LIMIT = 20000;  // bound of handshakes that are expected to succeed

// A temporary folder with the server's certificate and key in it.
struct Credentials {
    std::filesystem::path folder;
    std::string certificate;  // Win32 forms
    std::string key;

    Credentials() {
        char pattern[] = "/tmp/orvatlsXXXXXX";
        folder = mkdtemp(pattern);
        certificate = win32Path(folder / "server.crt");
        key = win32Path(folder / "server.key");
    }
    ~Credentials() { std::filesystem::remove_all(folder); }

    static std::string win32Path(const std::filesystem::path& path) {
        std::string converted;
        EXPECT_TRUE(win32::fromLinuxPath(path.string(), converted)) << path;
        return converted;
    }
};

// One certificate for the whole suite: making a key is the slow part.
class TlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        credentials = new Credentials();
        std::string reason;
        ASSERT_TRUE(TlsCertificate::create(credentials->certificate, credentials->key, "test.example", reason))
            << reason;
        context = new TlsContext();
        ASSERT_TRUE(context->load(credentials->certificate, credentials->key, reason)) << reason;
        // The settings' switches turned the other way.
        lenient = new TlsContext();
        ASSERT_TRUE(lenient->load(credentials->certificate, credentials->key, reason)) << reason;
        lenient->setRequireSessionReuse(false);
        lenient->setAllowTruncation(true);
    }
    static void TearDownTestSuite() {
        delete lenient;
        delete context;
        delete credentials;
    }
    static Credentials* credentials;
    static TlsContext* context;
    static TlsContext* lenient;
};

Credentials* TlsTest::credentials = nullptr;
TlsContext* TlsTest::context = nullptr;
TlsContext* TlsTest::lenient = nullptr;

// The client side: OpenSSL on the loopback client's descriptor, blocking.
struct Client {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = nullptr;

    explicit Client(int maxVersion = 0, int minVersion = 0) {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
        if (minVersion != 0) {
            // An old client: offer what today's defaults would not.
            SSL_CTX_set_security_level(ctx, 0);
            SSL_CTX_set_min_proto_version(ctx, minVersion);
        }
        if (maxVersion != 0) SSL_CTX_set_max_proto_version(ctx, maxVersion);
    }
    ~Client() {
        if (ssl != nullptr) SSL_free(ssl);
        SSL_CTX_free(ctx);
    }
    // The handshake on the descriptor, resuming the session when given.
    bool connect(SOCKET descriptor, SSL_SESSION* session = nullptr) {
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, descriptor);
        if (session != nullptr) SSL_set_session(ssl, session);
        return SSL_connect(ssl) == 1;
    }
    bool write(const std::string& text) {
        return SSL_write(ssl, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
    }
    // Reads until count bytes came or the stream ended.
    std::string read(std::size_t count) {
        std::string text;
        char buffer[16384];
        while (text.size() < count) {
            const int got = SSL_read(ssl, buffer, static_cast<int>(std::min(sizeof buffer, count - text.size())));
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
    // The record(s) the client would send for text, made in memory and not
    // sent, for a test to send in parts by hand; empty when none came.
    std::string recordOf(const std::string& text) {
        BIO* memory = BIO_new(BIO_s_mem());
        BIO* socketSide = SSL_get_wbio(ssl);
        BIO_up_ref(socketSide);
        SSL_set0_wbio(ssl, memory);
        std::string record;
        if (write(text)) {
            char* bytes = nullptr;
            const long length = BIO_get_mem_data(memory, &bytes);
            if (length > 0) record.assign(bytes, static_cast<std::size_t>(length));
        }
        SSL_set0_wbio(ssl, socketSide);
        return record;
    }
    // The session to resume later; under TLS 1.3 the tickets come after the
    // handshake, so something is read first.
    SSL_SESSION* session() { return SSL_get1_session(ssl); }
};

long long elapsedMilliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Starts TLS on the server side while the client shakes hands.
struct Handshake {
    bool server = false;
    bool client = false;
    std::string reason;
};

Handshake shakeHands(SocketTcp& server, Client& client, SOCKET clientDescriptor, const TlsContext& context,
                     const std::string& sessionContext, Role role, SSL_SESSION* resume = nullptr) {
    Handshake result;
    std::future<bool> clientSide =
        std::async(std::launch::async, [&] { return client.connect(clientDescriptor, resume); });
    result.server = server.startTls(context, sessionContext, role, LIMIT, result.reason);
    if (!result.server) server.shutdown(Socket::SHUTDOWN_BOTH);  // a client still waiting gives up
    result.client = clientSide.get();
    return result;
}

// A loopback pair whose accepted side runs TLS as a control connection.
struct Secured {
    loopback::Connection pair;
    Client client;
    Handshake shaken;

    Secured(const TlsContext& context, int clientMax = 0) : client(clientMax) {
        if (pair.ok())
            shaken = shakeHands(*pair.server, client, pair.client.getConnection(), context,
                                TlsConnection::newSessionContext(), Role::CONTROL);
    }
    bool ok() const { return shaken.server && shaken.client; }
    SocketTcp& server() { return *pair.server; }
};

// Sends the first 7 bytes of the record(s) the client makes of text, by
// hand, and waits until the server's descriptor is readable: the whole
// record, or empty when that failed.
std::string sendRecordStart(Secured& secured, const std::string& text) {
    const std::string record = secured.client.recordOf(text);
    if (record.size() <= 10 || ::send(secured.pair.client.getConnection(), record.data(), 7, 0) != 7 ||
        WinSock::waitReadable(secured.pair.server->getConnection(), LIMIT) != 1)
        return std::string();
    return record;
}

TEST_F(TlsTest, MadeCertificateIsSelfSignedForItsNameWithAPrivateKeyFile) {
    TlsCertificate::Info info;
    std::string reason;
    ASSERT_TRUE(TlsCertificate::read(credentials->certificate, info, reason)) << reason;
    EXPECT_EQ("CN=test.example", info.subject);
    EXPECT_EQ(95u, info.fingerprint.size()) << info.fingerprint;
    EXPECT_EQ(19u, info.notAfter.size()) << info.notAfter;
    // The expiry in seconds is the same moment as its text, VALID_DAYS on.
    const std::time_t until = static_cast<std::time_t>(info.notAfterSeconds);
    std::tm parts {};
    char text[32] = {};
    ASSERT_NE(nullptr, gmtime_r(&until, &parts));
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &parts);
    EXPECT_EQ(info.notAfter, text);
    EXPECT_GT(info.notAfterSeconds, std::time(nullptr) + (TlsCertificate::VALID_DAYS - 1) * 86400LL);

    // The fingerprint is the SHA-256 of the certificate as openssl prints it.
    FILE* file = std::fopen((credentials->folder / "server.crt").c_str(), "r");
    ASSERT_NE(nullptr, file);
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    ASSERT_NE(nullptr, certificate);
    unsigned char digest[32];
    unsigned int length = 0;
    X509_digest(certificate, EVP_sha256(), digest, &length);
    X509_free(certificate);
    char first[3];
    std::snprintf(first, sizeof first, "%02X", digest[0]);
    EXPECT_EQ(first, info.fingerprint.substr(0, 2));

    struct stat key {};
    ASSERT_EQ(0, stat((credentials->folder / "server.key").c_str(), &key));
    EXPECT_EQ(0600u, key.st_mode & 0777);
    struct stat shown {};
    ASSERT_EQ(0, stat((credentials->folder / "server.crt").c_str(), &shown));
    EXPECT_EQ(0644u, shown.st_mode & 0777);
}

TEST_F(TlsTest, CreateNeverReplacesACertificateOrKeyThatIsThere) {
    Credentials other;
    {
        std::FILE* key = std::fopen((other.folder / "server.key").c_str(), "w");
        std::fputs("kept", key);
        std::fclose(key);
    }
    std::string reason;
    EXPECT_FALSE(TlsCertificate::create(other.certificate, other.key, "host", reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(std::filesystem::exists(other.folder / "server.crt"));
    EXPECT_EQ(4u, std::filesystem::file_size(other.folder / "server.key"));
    // The suite's own pair is there: made once, never again.
    EXPECT_FALSE(TlsCertificate::create(credentials->certificate, credentials->key, "host", reason));
}

TEST_F(TlsTest, ContextRefusesMissingFilesAndAKeyOfAnotherCertificate) {
    Credentials other;
    std::string reason;
    ASSERT_TRUE(TlsCertificate::create(other.certificate, other.key, "other", reason)) << reason;
    struct Case {
        std::string certificate;
        std::string key;
    };
    const Case cases[] = {
        {other.certificate, credentials->key},  // belong to different pairs
        {credentials->certificate + ".missing", credentials->key},
        {credentials->certificate, credentials->key + ".missing"},
        {"", credentials->key},
    };
    for (const Case& c : cases) {
        TlsContext refused;
        reason.clear();
        EXPECT_FALSE(refused.load(c.certificate, c.key, reason)) << c.certificate << " " << c.key;
        EXPECT_FALSE(reason.empty());
        EXPECT_FALSE(refused.isLoaded());
    }
    TlsCertificate::Info notACertificate;
    EXPECT_FALSE(TlsCertificate::read(credentials->key, notACertificate, reason));
}

TEST_F(TlsTest, ControlConnectionCarriesTextBothWaysInTls12And13) {
    struct Case {
        int clientMax;
        const char* protocol;
    };
    for (const Case& c : {Case{TLS1_2_VERSION, "TLSv1.2"}, Case{0, "TLSv1.3"}}) {
        SCOPED_TRACE(c.protocol);
        Secured secured(*context, c.clientMax);
        ASSERT_TRUE(secured.ok()) << secured.shaken.reason;
        loopback::Connection& pair = secured.pair;
        Client& client = secured.client;
        EXPECT_TRUE(pair.server->isTls());
        // Every byte passes through TLS here: no file goes by the kernel.
        EXPECT_FALSE(pair.server->canTransmitFile());
        EXPECT_TRUE(pair.client.canTransmitFile());
        EXPECT_EQ(c.protocol, pair.server->getTls()->getProtocol());
        EXPECT_FALSE(pair.server->getTls()->getCipher().empty());

        ASSERT_TRUE(client.write("USER demo\r\n"));
        std::string line;
        EXPECT_EQ(11, pair.server->receiveText(line, 2048));
        EXPECT_EQ("USER demo\r\n", line);

        // Blocks larger than TLS's records, sent whole, also within a limit.
        const std::string block(200000, 'x');
        std::future<std::string> read =
            std::async(std::launch::async, [&] { return client.read(2 * block.size()); });
        EXPECT_EQ(static_cast<int>(block.size()), pair.server->sendBytes(block.data(), static_cast<int>(block.size())));
        EXPECT_EQ(static_cast<int>(block.size()),
                  pair.server->sendWithin(block.data(), static_cast<int>(block.size()), LIMIT));
        EXPECT_EQ(block + block, read.get());
    }
}

TEST_F(TlsTest, OlderProtocolsAreRefused) {
    loopback::Connection pair;
    ASSERT_TRUE(pair.ok());
    Client client(TLS1_1_VERSION, TLS1_VERSION);
    const Handshake shaken = shakeHands(*pair.server, client, pair.client.getConnection(), *context,
                                        TlsConnection::newSessionContext(), Role::CONTROL);
    EXPECT_FALSE(shaken.server);
    EXPECT_FALSE(shaken.client);
    EXPECT_FALSE(shaken.reason.empty());
    EXPECT_FALSE(pair.server->isTls());
}

TEST_F(TlsTest, WaitReceiveCountsDecryptedBytesThatAPollDoesNotSee) {
    Secured secured(*context);
    ASSERT_TRUE(secured.ok());
    loopback::Connection& pair = secured.pair;
    Client& client = secured.client;
    // Two lines in one record; the first receive takes the first line only.
    ASSERT_TRUE(client.write("NOOP\r\nPWD\r\n"));
    ASSERT_EQ(1, pair.server->waitReceive(LIMIT));
    char buffer[6];
    ASSERT_EQ(6, pair.server->receiveBytes(buffer, 6));
    EXPECT_EQ(0, WinSock::waitReadable(pair.server->getConnection(), 0));  // the descriptor is drained
    EXPECT_TRUE(pair.server->hasPendingReceive());
    EXPECT_EQ(1, pair.server->waitReceive(0));
    const SOCKET wake = WinSock::createWakeSocket();
    EXPECT_EQ(1, pair.server->waitReceive(0, wake));
    WinSock::closeSocket(wake);
    std::string rest;
    EXPECT_EQ(5, pair.server->receiveText(rest, 2048));
    EXPECT_EQ("PWD\r\n", rest);
    EXPECT_FALSE(pair.server->hasPendingReceive());
    EXPECT_EQ(0, pair.server->waitReceive(0));
}

TEST_F(TlsTest, WaitReceiveIsNotReadyOnHalfARecord) {
    Secured secured(*context);
    ASSERT_TRUE(secured.ok());
    loopback::Connection& pair = secured.pair;
    // The record is sent in two parts by hand. Readable for poll, but no
    // whole record: nothing a receive could take.
    const std::string record = sendRecordStart(secured, "NOOP\r\n");
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(0, pair.server->waitReceive(50));
    const int rest = static_cast<int>(record.size()) - 7;
    ASSERT_EQ(rest, ::send(pair.client.getConnection(), record.data() + 7, rest, 0));
    EXPECT_EQ(1, pair.server->waitReceive(LIMIT));
    std::string line;
    EXPECT_EQ(6, pair.server->receiveText(line, 2048));
    EXPECT_EQ("NOOP\r\n", line);
}

TEST_F(TlsTest, DataConnectionMustResumeItsOwnControlConnectionsSession) {
    struct Case {
        const char* name;
        int clientMax;
        bool resume;           // the data client offers the control session
        bool sameContext;      // the data connection belongs to that control connection
        bool accepted;
        bool reuseRequired = true;  // the settings' default
    };
    const Case cases[] = {
        {"TLS 1.3 resumed", 0, true, true, true},
        {"TLS 1.2 resumed", TLS1_2_VERSION, true, true, true},
        {"TLS 1.3 fresh handshake", 0, false, true, false},
        {"TLS 1.2 fresh handshake", TLS1_2_VERSION, false, true, false},
        {"TLS 1.3 another control connection's session", 0, true, false, false},
        {"TLS 1.2 another control connection's session", TLS1_2_VERSION, true, false, false},
        // Reuse not required (Net::FTP): a fresh session of its own serves.
        {"TLS 1.3 fresh handshake, reuse not required", 0, false, true, true, false},
        {"TLS 1.2 fresh handshake, reuse not required", TLS1_2_VERSION, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string controlContext = TlsConnection::newSessionContext();
        loopback::Connection control;
        ASSERT_TRUE(control.ok());
        Client controlClient(c.clientMax);
        ASSERT_TRUE(shakeHands(*control.server, controlClient, control.client.getConnection(), *context,
                               controlContext, Role::CONTROL)
                        .server);
        // A reply read makes the client take the tickets that follow the
        // TLS 1.3 handshake.
        ASSERT_EQ(5, control.server->sendText("200\r\n"));
        ASSERT_EQ("200\r\n", controlClient.read(5));
        SSL_SESSION* session = controlClient.session();
        ASSERT_NE(nullptr, session);

        loopback::Connection data;
        ASSERT_TRUE(data.ok());
        Client dataClient(c.clientMax);
        const std::string dataContext = c.sameContext ? controlContext : TlsConnection::newSessionContext();
        const Handshake shaken = shakeHands(*data.server, dataClient, data.client.getConnection(),
                                            c.reuseRequired ? *context : *lenient, dataContext, Role::DATA,
                                            c.resume ? session : nullptr);
        SSL_SESSION_free(session);
        EXPECT_EQ(c.accepted, shaken.server) << shaken.reason;
        EXPECT_EQ(c.accepted, data.server->isTls());
        if (!c.accepted) {
            EXPECT_FALSE(shaken.reason.empty());
            continue;
        }
        EXPECT_EQ(c.resume, data.server->getTls()->isSessionReused());
        // Bytes move, and the server's end is TLS's: the client sees
        // close_notify, not a cut stream.
        std::future<std::string> read = std::async(std::launch::async, [&] { return dataClient.read(1 << 20); });
        const std::string payload(100000, 'd');
        EXPECT_EQ(static_cast<int>(payload.size()), data.server->sendText(payload));
        data.server->shutdown(Socket::SHUTDOWN_SEND);
        EXPECT_EQ(payload, read.get());
        EXPECT_EQ(SSL_RECEIVED_SHUTDOWN, SSL_get_shutdown(dataClient.ssl) & SSL_RECEIVED_SHUTDOWN);
    }
}

TEST_F(TlsTest, GarbageWhereAHandshakeBelongsFailsAtOnceAndSilenceTimesOut) {
    {
        loopback::Connection pair;
        ASSERT_TRUE(pair.ok());
        const std::string garbage = "USER demo\r\nPASS secret\r\n";
        ASSERT_EQ(static_cast<int>(garbage.size()), pair.client.sendText(garbage));
        std::string reason;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(pair.server->startTls(*context, TlsConnection::newSessionContext(), Role::CONTROL, LIMIT,
                                           reason));
        EXPECT_LT(elapsedMilliseconds(start), LIMIT);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(std::string::npos, reason.find("timed out")) << reason;
        EXPECT_FALSE(pair.server->isTls());
    }
    {
        loopback::Connection pair;
        ASSERT_TRUE(pair.ok());
        std::string reason;
        // Silence ends by the time-out, as its reason says (a clock's
        // reading would only measure the machine's load).
        EXPECT_FALSE(pair.server->startTls(*context, TlsConnection::newSessionContext(), Role::CONTROL, 300,
                                           reason));
        EXPECT_EQ("handshake timed out", reason);
    }
    {
        // A client that closes in the middle of it.
        loopback::Connection pair;
        ASSERT_TRUE(pair.ok());
        pair.client.shutdown(Socket::SHUTDOWN_BOTH);
        std::string reason;
        EXPECT_FALSE(pair.server->startTls(*context, TlsConnection::newSessionContext(), Role::CONTROL, LIMIT,
                                           reason));
        EXPECT_FALSE(reason.empty());
    }
}

TEST_F(TlsTest, CloseNotifyEndsTheStreamATcpEndAloneFailsAndAShutdownWakesAWaitingReceive) {
    struct Case {
        const char* name;
        bool closeNotify;      // the client ends the TLS way
        bool allowTruncation;  // the settings let a stream end without it
        int expected;          // the server's receive after the client's end
    };
    // TCP's end alone is a stream cut short (by the client or anyone on the
    // path): a failure, unless the settings allow it.
    for (const Case& c : {Case{"close_notify", true, false, 0}, Case{"TCP end alone", false, false, -1},
                          Case{"close_notify, truncation allowed", true, true, 0},
                          Case{"TCP end alone, truncation allowed", false, true, 0}}) {
        SCOPED_TRACE(c.name);
        Secured secured(c.allowTruncation ? *lenient : *context);
        ASSERT_TRUE(secured.ok());
        loopback::Connection& pair = secured.pair;
        Client& client = secured.client;
        ASSERT_TRUE(client.write("last"));
        if (c.closeNotify) SSL_shutdown(client.ssl);
        pair.client.shutdown(Socket::SHUTDOWN_SEND);
        char buffer[16];
        EXPECT_EQ(4, pair.server->receiveBytes(buffer, sizeof buffer));
        EXPECT_EQ(c.expected, pair.server->receiveBytes(buffer, sizeof buffer));
    }
    // A receive waiting on a quiet client wakes when another thread shuts
    // the connection down (a forced disconnect, a stopping server).
    Secured secured(*context);
    ASSERT_TRUE(secured.ok());
    loopback::Connection& pair = secured.pair;
    std::future<int> waiting = std::async(std::launch::async, [&] {
        char buffer[16];
        return pair.server->receiveBytes(buffer, sizeof buffer);
    });
    EXPECT_EQ(std::future_status::timeout, waiting.wait_for(std::chrono::milliseconds(50)));
    pair.server->shutdown(Socket::SHUTDOWN_BOTH);
    EXPECT_LE(waiting.get(), 0);
}

TEST_F(TlsTest, ReceiveWaitingTakesRecordsInPartsAndEndsAtOurShutdownStillAbleToReply) {
    Secured secured(*context);
    ASSERT_TRUE(secured.ok());
    loopback::Connection& pair = secured.pair;
    Client& client = secured.client;
    // Half a record, then the rest: the first receive that may not wait has
    // nothing whole to give, the next one takes up the held part.
    const std::string record = sendRecordStart(secured, "NOOP\r\nPWD\r\n");
    ASSERT_FALSE(record.empty());
    char buffer[64];
    EXPECT_EQ(SocketTcp::WAIT_PASSED, pair.server->receiveWaiting(buffer, sizeof buffer, 0));
    const int rest = static_cast<int>(record.size()) - 7;
    ASSERT_EQ(rest, ::send(pair.client.getConnection(), record.data() + 7, rest, 0));
    // Two lines in the record: the second is held by OpenSSL, and a receive
    // that may not wait still gets it.
    ASSERT_EQ(6, pair.server->receiveWaiting(buffer, 6, LIMIT));
    EXPECT_EQ("NOOP\r\n", std::string(buffer, 6));
    ASSERT_EQ(5, pair.server->receiveWaiting(buffer, sizeof buffer, 0));
    EXPECT_EQ("PWD\r\n", std::string(buffer, 5));
    EXPECT_EQ(SocketTcp::WAIT_PASSED, pair.server->receiveWaiting(buffer, sizeof buffer, 0));

    // A forced end while the receive waits: the flag set before the
    // shutdown makes it the end, and the reply that says why still goes.
    std::atomic<bool> ended{false};
    std::future<int> waiting = std::async(std::launch::async, [&] {
        char line[16];
        return pair.server->receiveWaiting(line, sizeof line, -1, &ended);
    });
    ended.store(true);
    pair.server->shutdown(Socket::SHUTDOWN_RECEIVE);
    EXPECT_EQ(0, waiting.get());
    ASSERT_EQ(9, pair.server->sendText("421 bye\r\n"));
    EXPECT_EQ("421 bye\r\n", client.read(9));
}

TEST_F(TlsTest, SendNowToASlowReaderDeliversEveryByteInOrderBeforeCloseNotify) {
    // The records of one send go out together; what the socket has no room
    // for waits in the connection, goes before the next send, and before
    // close_notify.
    Secured secured(*context);
    ASSERT_TRUE(secured.ok());
    loopback::Connection& pair = secured.pair;
    Client& client = secured.client;
    // Small buffers both ways, so that the socket fills long before the end.
    const int small = 64 << 10;
    ASSERT_EQ(0, ::setsockopt(pair.server->getConnection(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small));
    ASSERT_EQ(0, ::setsockopt(pair.client.getConnection(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small));
    std::string data(4 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 8);
    const int piece = 256 << 10;
    std::size_t at = 0;
    bool blocked = false;
    // Until the socket is full: the client does not read yet.
    while (at < data.size() && !blocked) {
        short wants = 0;
        const int sent = pair.server->sendNow(data.data() + at, piece, wants);
        if (sent == ByteTransport::WOULD_BLOCK) {
            EXPECT_EQ(POLLOUT, wants);
            blocked = true;
        } else {
            ASSERT_EQ(piece, sent);
            at += static_cast<std::size_t>(sent);
        }
    }
    ASSERT_TRUE(blocked);
    std::future<std::string> reader = std::async(std::launch::async, [&] { return client.read(data.size()); });
    while (at < data.size()) {
        short wants = 0;
        const int sent = pair.server->sendNow(data.data() + at, piece, wants);
        if (sent == ByteTransport::WOULD_BLOCK) {
            ASSERT_EQ(1, WinSock::waitWritable(pair.server->getConnection(), LIMIT));
            continue;
        }
        ASSERT_EQ(piece, sent);
        at += static_cast<std::size_t>(sent);
    }
    short wants = 0;
    while (pair.server->endSendingNow(wants) == ByteTransport::WOULD_BLOCK)
        ASSERT_EQ(1, WinSock::waitWritable(pair.server->getConnection(), LIMIT));
    EXPECT_TRUE(reader.get() == data);
    char after;
    EXPECT_EQ(0, SSL_read(client.ssl, &after, 1));
    EXPECT_EQ(SSL_ERROR_ZERO_RETURN, SSL_get_error(client.ssl, 0));
}

TEST_F(TlsTest, AReplySentWhileAnotherThreadWaitsForTheNextLine) {
    // The session's pattern: a receiver waits (with its wake socket) while
    // the session thread sends; the client answers the reply.
    Secured secured(*context);
    ASSERT_TRUE(secured.ok());
    loopback::Connection& pair = secured.pair;
    Client& client = secured.client;
    const SOCKET wake = WinSock::createWakeSocket();
    std::future<std::string> receiver = std::async(std::launch::async, [&] {
        std::string line;
        if (pair.server->waitReceive(-1, wake) == 1) pair.server->receiveText(line, 2048);
        return line;
    });
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(8, pair.server->sendText("200 ok\r\n"));
        ASSERT_EQ("200 ok\r\n", client.read(8));
    }
    ASSERT_TRUE(client.write("QUIT\r\n"));
    EXPECT_EQ("QUIT\r\n", receiver.get());
    // A stop through the wake socket ends the wait without data.
    EXPECT_EQ(1, WinSock::sendWake(wake));
    EXPECT_EQ(2, pair.server->waitReceive(-1, wake));
    WinSock::closeSocket(wake);
}

}  // namespace
