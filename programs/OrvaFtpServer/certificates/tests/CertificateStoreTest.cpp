// The certificate store as its listeners meet it: pairs made by openssl's
// own command (a self-signed P-256 and RSA pair, a certificate with its
// issuer behind it), taken, renewed in place and refused; and a real
// libmicrohttpd HTTPS daemon, in the console's and the API's threading,
// whose handshakes take the store's pair while an open connection keeps the
// one it shook hands with.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <win32/path.h>

#include "../CertificateStore.h"
#include "../HttpsCertificates.h"

namespace {

// The longest waitUntil polls before it gives up; a condition that is met sooner ends the wait
// sooner.
constexpr auto PATIENCE = std::chrono::seconds(60);

// A temporary folder of pairs made with the openssl command.
class Pairs {
public:
    Pairs()
    {
        // mkdtemp writes the folder's real name over the six X's, so the pattern has to be a
        // writable array and not a literal.
        char pattern[] = "/tmp/orvacertificatesXXXXXX";
        folder = mkdtemp(pattern);
    }
    ~Pairs() { std::filesystem::remove_all(folder); }

    std::filesystem::path path(const std::string& name) const { return folder / name; }

    // name.crt and name.key: a self-signed certificate for CN=name with a
    // key of the kind ("ec" for P-256, "rsa" for RSA 2048).
    bool make(const std::string& name, const std::string& kind = "ec") const
    {
        // Any kind other than "ec" gives an RSA key.
        const std::string options = kind == "ec" ? "-newkey ec -pkeyopt ec_paramgen_curve:P-256"
                                                 : "-newkey rsa:2048";
        // The key is left unencrypted because the store loads keys without a password.
        return run("openssl req -x509 " + options + " -nodes -days 2 -subj /CN=" + name + " -keyout " +
                   quoted(name + ".key") + " -out " + quoted(name + ".crt"));
    }
    // name.crt holds a certificate for CN=name issued by a CA of its own,
    // with the CA's certificate behind it; name.key its key.
    bool makeIssued(const std::string& name) const
    {
        // Each step needs the files of the one before, and the first failure ends the chain. For
        // "issued", make leaves issued-ca.crt and issued-ca.key, which then sign issued.csr into
        // issued-leaf.crt. The leaf is written in front of the CA's certificate because the first
        // certificate in the file is the one the key belongs to.
        return make(name + "-ca") &&
               run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=" + name + " -keyout " +
                   quoted(name + ".key") + " -out " + quoted(name + ".csr")) &&
               run("openssl x509 -req -days 2 -in " + quoted(name + ".csr") + " -CA " + quoted(name + "-ca.crt") +
                   " -CAkey " + quoted(name + "-ca.key") + " -CAcreateserial -out " + quoted(name + "-leaf.crt")) &&
               write(name + ".crt", read(name + "-leaf.crt") + read(name + "-ca.crt"));
    }
    // The key of name, encrypted with a password.
    bool encryptKey(const std::string& name, const std::string& encrypted) const
    {
        // name gets ".key" added, while encrypted is a whole file name.
        return run("openssl pkey -in " + quoted(name + ".key") + " -aes256 -passout pass:secret -out " +
                   quoted(encrypted));
    }

    std::string read(const std::string& name) const
    {
        // A file that does not open gives an empty text, not an error.
        std::ifstream file(path(name), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool write(const std::string& name, const std::string& text) const
    {
        // What the file held is replaced, which is how the tests put a renewed pair at the names
        // of the old one.
        std::ofstream file(path(name), std::ios::binary | std::ios::trunc);
        file << text;
        return static_cast<bool>(file);
    }
    // The settings naming two files of the folder, in the system's form.
    DataTls settings(const std::string& certificate, const std::string& key) const
    {
        DataTls tls;
        tls.setCertificateFile(win32(path(certificate)));
        tls.setKeyFile(win32(path(key)));
        return tls;
    }

    // The SHA-256 fingerprint of the file's first certificate, as openssl
    // x509 prints it.
    std::string fingerprint(const std::string& name) const
    {
        // The command redirects its own output, so run is told not to be quiet: the redirection to
        // /dev/null it would add comes later on the line and would win, leaving this file empty.
        const std::string out = path(name + ".fingerprint").string();
        if (!run("openssl x509 -noout -fingerprint -sha256 -in " + quoted(name) + " > " + out, false)) return {};
        const std::string line = read(name + ".fingerprint");
        // The fingerprint follows the equals sign. Its 32 bytes take 64 hex digits and 31 colons,
        // 95 characters, which also leaves out the line's end.
        const std::size_t equals = line.find('=');
        return equals == std::string::npos ? line : line.substr(equals + 1, 95);
    }

private:
    std::filesystem::path folder;

    std::string quoted(const std::string& name) const { return "'" + path(name).string() + "'"; }
    static bool run(const std::string& command, bool quiet = true)
    {
        // True only when the shell reports exit status 0.
        return std::system((command + (quiet ? " >/dev/null 2>&1" : " 2>/dev/null")).c_str()) == 0;
    }
    static std::string win32(const std::filesystem::path& path)
    {
        std::string converted;
        // A failed conversion marks the test as failed, but the helper still returns what it has.
        EXPECT_TRUE(win32::fromLinuxPath(path.string(), converted)) << path;
        return converted;
    }
};

// The key pairs are made once per suite because each needs several openssl runs or a key
// generation. HttpsCertificatesTest inherits this set-up and, as a suite of its own, gets its own
// folder. Tests may add files to the shared folder but must leave the first, renewed and issued
// pairs as they are.
class CertificateStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pairs = new Pairs();
        ASSERT_TRUE(pairs->make("first"));
        ASSERT_TRUE(pairs->make("renewed", "rsa"));
        ASSERT_TRUE(pairs->makeIssued("issued"));
    }
    static void TearDownTestSuite() { delete pairs; }
    static Pairs* pairs;
};

Pairs* CertificateStoreTest::pairs = nullptr;

// The certificate is self-signed, so subject and issuer are the same name and the HTTPS chain has
// one entry. The fingerprint is compared with what the openssl command prints, not with another
// result of the same code.
TEST_F(CertificateStoreTest, TakeLoadsThePairIntoEveryListenersFormAndSaysWhatItHolds)
{
    CertificateStore store;
    EXPECT_EQ(nullptr, store.current());
    std::string reason;
    const auto pair = store.take(pairs->settings("first.crt", "first.key"), reason);
    ASSERT_NE(nullptr, pair) << reason;
    EXPECT_EQ(pair, store.current());
    EXPECT_EQ("CN=first", pair->info().subject);
    EXPECT_EQ("CN=first", pair->info().issuer);
    EXPECT_EQ(pairs->fingerprint("first.crt"), pair->info().fingerprint);
    // Only the length of the text is checked, since the end depends on when the pair was made.
    EXPECT_EQ(19u, pair->info().notAfter.size()) << pair->info().notAfter;
    ASSERT_NE(nullptr, pair->ftpsContext());
    EXPECT_TRUE(pair->ftpsContext()->isLoaded());
    EXPECT_EQ(1u, pair->httpsChainLength());
    EXPECT_NE(nullptr, pair->httpsKey());
}

// The two libraries count differently: the HTTPS chain includes the leaf and has 2 entries, while
// OpenSSL keeps the leaf apart and lists just the 1 CA certificate behind it.
TEST_F(CertificateStoreTest, AChainReachesBothLibrariesWithTheLeafFirst)
{
    CertificateStore store;
    std::string reason;
    const auto pair = store.take(pairs->settings("issued.crt", "issued.key"), reason);
    ASSERT_NE(nullptr, pair) << reason;
    EXPECT_EQ("CN=issued", pair->info().subject);
    EXPECT_EQ("CN=issued-ca", pair->info().issuer);
    // issued-leaf.crt holds the leaf alone, so a match shows that the description was taken from
    // the leaf and not from its issuer.
    EXPECT_EQ(pairs->fingerprint("issued-leaf.crt"), pair->info().fingerprint);
    EXPECT_EQ(2u, pair->httpsChainLength());
    STACK_OF(X509)* chain = nullptr;
    ASSERT_EQ(1, SSL_CTX_get0_chain_certs(pair->ftpsContext()->handle(), &chain));
    EXPECT_EQ(1, sk_X509_num(chain));
}

TEST_F(CertificateStoreTest, ANewPairAtTheSameNamesReplacesTheHeldOneWhileItsHoldersKeepTheirs)
{
    CertificateStore store;
    // A folder of its own, so that overwriting server.crt and server.key does not touch the pairs
    // other tests share.
    Pairs place;
    ASSERT_TRUE(place.write("server.crt", pairs->read("first.crt")));
    ASSERT_TRUE(place.write("server.key", pairs->read("first.key")));
    const DataTls settings = place.settings("server.crt", "server.key");
    std::string reason;
    const auto first = store.take(settings, reason);
    ASSERT_NE(nullptr, first) << reason;
    std::weak_ptr<const CertificatePair> firstGone = first;

    // Both files are replaced before the store is asked again. A take between the two writes would
    // meet a certificate with another's key and be refused.
    ASSERT_TRUE(place.write("server.key", pairs->read("renewed.key")));
    ASSERT_TRUE(place.write("server.crt", pairs->read("renewed.crt")));
    const auto renewed = store.take(settings, reason);
    ASSERT_NE(nullptr, renewed) << reason;
    EXPECT_EQ(renewed, store.current());
    EXPECT_EQ(pairs->fingerprint("renewed.crt"), store.current()->info().fingerprint);
    // What shook hands with the first pair still has it whole.
    EXPECT_EQ(pairs->fingerprint("first.crt"), first->info().fingerprint);
    // The store has let go of the first pair by now, so the local pointer is what keeps its
    // context loaded.
    EXPECT_TRUE(first->ftpsContext()->isLoaded());
    EXPECT_FALSE(firstGone.expired());
    // hold, as a listener's start asks, keeps what is held.
    EXPECT_EQ(renewed, store.hold(pairs->settings("first.crt", "first.key"), reason));
}

// Each case spoils one input of a load that otherwise works, and must leave three things: no pair
// returned, a reason given, and the very same object still held.
TEST_F(CertificateStoreTest, APairThatDoesNotLoadIsRefusedWithWhyAndTheHeldOneStays)
{
    ASSERT_TRUE(pairs->write("garbage.crt", "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n"));
    ASSERT_TRUE(pairs->write("empty.key", ""));
    ASSERT_TRUE(pairs->encryptKey("first", "encrypted.key"));
    struct Case {
        const char* what;
        const char* certificate;
        const char* key;
    };
    const Case cases[] = {
        {"a certificate with another's key", "renewed.crt", "first.key"},
        {"a file that is no certificate", "garbage.crt", "first.key"},
        {"the key where the certificate belongs", "first.key", "first.key"},
        {"no certificate file", "missing.crt", "first.key"},
        {"no key file", "first.crt", "missing.key"},
        {"an empty key file", "first.crt", "empty.key"},
        {"a key that needs a password", "first.crt", "encrypted.key"},
    };
    CertificateStore store;
    std::string reason;
    const auto held = store.take(pairs->settings("first.crt", "first.key"), reason);
    ASSERT_NE(nullptr, held) << reason;
    for (const Case& c : cases) {
        // Cleared for each case, or the reason of the case before would satisfy the check below.
        reason.clear();
        EXPECT_TRUE(store.take(pairs->settings(c.certificate, c.key), reason) == nullptr) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_TRUE(store.current() == held) << c.what;
    }
    // With nothing held, hold falls through to take, and a take that fails leaves the store as
    // empty as it was.
    CertificateStore empty;
    EXPECT_EQ(nullptr, empty.hold(pairs->settings("garbage.crt", "first.key"), reason));
    EXPECT_EQ(nullptr, empty.current());
}

// --- the HTTPS daemons ------------------------------------------------------

// "ok" once the request is in (an answer queued at its first call would
// end the connection after it).
MHD_Result answerOk(void*, MHD_Connection* connection, const char*, const char*, const char*, const char*,
                    size_t*, void** state)
{
    // Only the address of this variable matters: it marks a request whose head has been seen.
    // libmicrohttpd starts each request with a null state, so the mark works again for the next
    // request on a kept-alive connection.
    static int headIn;
    if (*state == nullptr) {
        *state = &headIn;
        return MHD_YES;
    }
    // MHD_RESPMEM_PERSISTENT makes the library use the buffer in place, so it must outlive the
    // response. The length of 2 leaves out the terminating zero.
    static char body[] = "ok";
    MHD_Response* response = MHD_create_response_from_buffer(2, body, MHD_RESPMEM_PERSISTENT);
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    // This gives up the handler's own reference; a queued response keeps one until it is sent.
    MHD_destroy_response(response);
    return queued;
}

struct Threading {
    const char* name;
    unsigned int flags;
    unsigned int pool;  // threads of a pool; 0: none
};

// A daemon on a loopback port of its own, with the store's certificate;
// holds: whether connections hold their pair (the notify callback).
struct Daemon {
    MHD_Daemon* daemon = nullptr;
    int port = 0;

    // Starts the daemon with the same certificate callback in both cases, so that holds decides
    // just whether connections register for a pair. On failure daemon stays null and port 0, which
    // the tests check before they connect.
    Daemon(const Threading& threading, bool holds)
    {
        sockaddr_in bound {};
        bound.sin_family = AF_INET;
        bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto onConnection = reinterpret_cast<intptr_t>(HttpsCertificates::onConnection);
        // The arguments of MHD_start_daemon are fixed when this is compiled, so the optional
        // callback travels in an option array. Without holds, the first entry is already
        // MHD_OPTION_END and the array adds nothing.
        const MHD_OptionItem options[] = {{holds ? MHD_OPTION_NOTIFY_CONNECTION : MHD_OPTION_END, onConnection, nullptr},
                                          {MHD_OPTION_END, 0, nullptr}};
        // The address leaves its port at 0, so the system picks a free one and daemons of several
        // tests cannot collide.
        daemon = MHD_start_daemon(threading.flags | MHD_USE_TLS, 0, nullptr, nullptr, answerOk, nullptr,
                                  MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&bound),
                                  MHD_OPTION_HTTPS_CERT_CALLBACK, HttpsCertificates::retrieve,
                                  MHD_OPTION_THREAD_POOL_SIZE, threading.pool, MHD_OPTION_ARRAY, options,
                                  MHD_OPTION_END);
        if (daemon == nullptr) return;
        const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
        port = info != nullptr ? info->port : 0;
    }
    ~Daemon()
    {
        // Stopping closes the connections still open, which also runs their close notifications
        // and releases their pairs.
        if (daemon != nullptr) MHD_stop_daemon(daemon);
    }
};

// An OpenSSL client on one TCP connection.
struct Client {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = nullptr;
    int descriptor = -1;

    // Connects and shakes hands at once. A failed connection and a failed handshake both leave ssl
    // null, which is what shookHands reports.
    explicit Client(int port)
    {
        // The test certificates have no trusted issuer, so the client accepts whatever is
        // presented and the tests compare fingerprints instead.
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
        descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A server that never answers makes a read fail after 60 seconds instead of hanging the
        // test.
        timeval limit {60, 0};
        setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in peer {};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<uint16_t>(port));
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(descriptor, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) return;
        ssl = SSL_new(context);
        SSL_set_fd(ssl, descriptor);
        if (SSL_connect(ssl) != 1) {
            SSL_free(ssl);
            ssl = nullptr;
        }
    }
    ~Client()
    {
        if (ssl != nullptr) SSL_free(ssl);
        // SSL_set_fd leaves the descriptor to its owner, so freeing the session does not close it.
        if (descriptor >= 0) close(descriptor);
        SSL_CTX_free(context);
    }
    bool shookHands() const { return ssl != nullptr; }
    // The SHA-256 fingerprint of the certificate the server presented.
    std::string fingerprint() const
    {
        // The get1 call hands over a reference of its own, so the certificate is freed below, once
        // its digest is taken.
        X509* presented = ssl != nullptr ? SSL_get1_peer_certificate(ssl) : nullptr;
        if (presented == nullptr) return {};
        unsigned char digest[32];
        unsigned int length = 0;
        X509_digest(presented, EVP_sha256(), digest, &length);
        X509_free(presented);
        std::string text;
        // Room for a colon, two hex digits and the terminating zero. The first byte has no colon,
        // which gives "AB:CD", the form in which Pairs::fingerprint cuts it from openssl's line.
        char pair[4];
        for (unsigned int index = 0; index < length; ++index) {
            std::snprintf(pair, sizeof pair, index == 0 ? "%02X" : ":%02X", digest[index]);
            text += pair;
        }
        return text;
    }
    // A GET on this connection (kept alive); the status line.
    std::string get()
    {
        // HTTP/1.1 keeps the connection open unless a side asks to close it, so get can be called
        // again on the same TLS session.
        const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
        if (ssl == nullptr || SSL_write(ssl, request.data(), static_cast<int>(request.size())) <= 0) return {};
        std::string answer;
        char buffer[1024];
        while (answer.find("\r\n\r\n") == std::string::npos) {
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            if (got <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        // The body, "ok", may come with the head or after it.
        while (answer.size() < answer.find("\r\n\r\n") + 6) {
            // The 6 above stands for the blank line's four characters and the two of "ok". A body
            // left unread would come in front of the status line of the next get.
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            if (got <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        return answer.substr(0, answer.find("\r\n"));
    }
};

// Tries the condition first and then every 10 milliseconds. It is needed where a daemon's own
// thread does the work, such as noticing that a client has closed.
bool waitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + PATIENCE;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The console's daemon (a polling thread) and the TCP API's (a thread per
// connection, its polling thread woken at each connection's end), as
// ConsoleServer and ApiServer start them.
const Threading THREADINGS[] = {
    {"console", MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 4},
    {"api", MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC, 0},
};

// Runs each test once per threading, with the key pairs of the base fixture.
class HttpsCertificatesTest : public CertificateStoreTest, public ::testing::WithParamInterface<Threading> {};

TEST_P(HttpsCertificatesTest, NewConnectionsGetARenewedPairWhileAnOpenOneKeepsAndUsesItsOwn)
{
    Pairs place;
    ASSERT_TRUE(place.write("server.crt", pairs->read("first.crt")));
    ASSERT_TRUE(place.write("server.key", pairs->read("first.key")));
    const DataTls settings = place.settings("server.crt", "server.key");
    // The handshake callback reads the process's store, so a local store as in the tests above
    // would never reach the daemon.
    CertificateStore& store = CertificateStore::global();
    std::string reason;
    // Kept as a weak pointer so that the test does not keep the pair alive itself: after this line
    // the store is its one owner.
    std::weak_ptr<const CertificatePair> first = store.take(settings, reason);
    ASSERT_FALSE(first.expired()) << reason;

    Daemon daemon(GetParam(), true);
    ASSERT_NE(nullptr, daemon.daemon);
    // On the heap so that the test can close this connection in the middle, while the daemon goes
    // on running.
    auto open = std::make_unique<Client>(daemon.port);
    ASSERT_TRUE(open->shookHands());
    EXPECT_EQ(pairs->fingerprint("first.crt"), open->fingerprint());
    EXPECT_EQ("HTTP/1.1 200 OK", open->get());

    ASSERT_TRUE(place.write("server.key", pairs->read("renewed.key")));
    ASSERT_TRUE(place.write("server.crt", pairs->read("renewed.crt")));
    // From here the store no longer holds the first pair; the hold of the open connection is all
    // that keeps it.
    ASSERT_NE(nullptr, store.take(settings, reason)) << reason;
    Client fresh(daemon.port);
    ASSERT_TRUE(fresh.shookHands());
    EXPECT_EQ(pairs->fingerprint("renewed.crt"), fresh.fingerprint());
    EXPECT_EQ("HTTP/1.1 200 OK", fresh.get());

    // The open connection goes on, and its pair lives for it alone.
    EXPECT_EQ("HTTP/1.1 200 OK", open->get());
    // Checked before the close: were the pair already gone here, the wait below would pass without
    // showing that the connection had kept it.
    EXPECT_FALSE(first.expired());
    // The client's close reaches the daemon's thread a little later, where the notification drops
    // the hold, hence the wait.
    open.reset();
    EXPECT_TRUE(waitUntil([&first] { return first.expired(); })) << "the first pair outlived its last connection";
}

// Without the notify callback no session is registered, so retrieve finds no hold and answers -1
// although the store has a pair.
TEST_P(HttpsCertificatesTest, AConnectionThatHoldsNoPairIsRefusedItsHandshake)
{
    std::string reason;
    // hold and not take, because any pair will do: one left by an earlier test is kept, and
    // otherwise the first pair is loaded.
    ASSERT_NE(nullptr, CertificateStore::global().hold(pairs->settings("first.crt", "first.key"), reason)) << reason;
    Daemon daemon(GetParam(), false);
    ASSERT_NE(nullptr, daemon.daemon);
    Client refused(daemon.port);
    EXPECT_FALSE(refused.shookHands());
    // The same store and threading with the callback in place must succeed, which shows that the
    // refusal came from the missing hold and not from the certificate.
    Daemon holding(GetParam(), true);
    Client served(holding.port);
    EXPECT_TRUE(served.shookHands());
}

// The threading's name ends each test's name, so a failure tells which daemon it was; gtest takes
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Daemons, HttpsCertificatesTest, ::testing::ValuesIn(THREADINGS),
                         [](const ::testing::TestParamInfo<Threading>& info) { return std::string(info.param.name); });

}  // namespace
