// The provider's keys as the sign-on keeps them, against a provider on
// loopback that answers its discovery document and counts how often its
// keys are fetched: kept while they know the token's key, fetched again
// for a key they lack but not more often than the bound, and a discovery
// document of another issuer refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "../OidcProvider.h"

namespace {

long long testNow = 1000;

long long testClock()
{
    return testNow;
}

// One request at a time, a connection each, until stopped.
class LoopbackProvider {
public:
    std::atomic<int> keyFetches{0};
    std::string issuer;
    std::string claimedIssuer;  // what its document says; issuer when empty

    LoopbackProvider()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 8);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        issuer = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        serving = std::thread([this] { serve(); });
    }

    ~LoopbackProvider()
    {
        stopping = true;
        ::shutdown(listener, SHUT_RDWR);
        serving.join();
        ::close(listener);
    }

private:
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::thread serving;

    void serve()
    {
        while (!stopping) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            std::string body;
            if (request.rfind("GET /.well-known/openid-configuration ", 0) == 0) {
                body = nlohmann::json{{"issuer", claimedIssuer.empty() ? issuer : claimedIssuer},
                                      {"authorization_endpoint", issuer + "/auth"},
                                      {"token_endpoint", issuer + "/token"},
                                      {"jwks_uri", issuer + "/jwks"}}
                           .dump();
            } else if (request.rfind("GET /jwks ", 0) == 0) {
                ++keyFetches;
                body = nlohmann::json{{"keys", {{{"kty", "RSA"}, {"kid", "k1"}, {"n", "AQAB"}, {"e", "AQAB"}}}}}.dump();
            }
            const std::string answer = (body.empty() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n") +
                                       std::string("Content-Type: application/json\r\nConnection: close\r\n"
                                                   "Content-Length: ") +
                                       std::to_string(body.size()) + "\r\n\r\n" + body;
            ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }
};

TEST(OidcProviderKeys, KeptWhileTheyKnowTheKeyAndFetchedAgainWithinTheBound)
{
    LoopbackProvider site;
    OidcProvider provider;
    provider.setClock(testClock);
    const OidcProvider::Settings settings{site.issuer, "orva-console", "", ""};
    nlohmann::json keys;
    std::string reason;
    ASSERT_TRUE(provider.keysFor(settings, "k1", keys, reason)) << reason;
    EXPECT_EQ(site.keyFetches, 1);
    EXPECT_EQ(keys["keys"][0]["kid"], "k1");
    testNow += 100;
    ASSERT_TRUE(provider.keysFor(settings, "k1", keys, reason)) << reason;
    EXPECT_EQ(site.keyFetches, 1) << "a known key is taken from the kept set";
    // A key the set lacks: fetched again (the provider may have rolled its
    // keys), then not again within the bound however many tokens name one.
    ASSERT_TRUE(provider.keysFor(settings, "rolled", keys, reason)) << reason;
    EXPECT_EQ(site.keyFetches, 2);
    for (int each = 0; each < 20; ++each) provider.keysFor(settings, "made-up-" + std::to_string(each), keys, reason);
    EXPECT_EQ(site.keyFetches, 2) << "unknown key ids fetch at most once per bound";
    testNow += OidcProvider::REFETCH_SECONDS;
    provider.keysFor(settings, "rolled", keys, reason);
    EXPECT_EQ(site.keyFetches, 3);
    // Past the cache's lifetime even a known key has the set fetched anew.
    testNow += OidcProvider::CACHE_SECONDS;
    provider.keysFor(settings, "k1", keys, reason);
    EXPECT_EQ(site.keyFetches, 4);
}

TEST(OidcProviderKeys, ADiscoveryDocumentOfAnotherIssuerIsRefused)
{
    LoopbackProvider site;
    site.claimedIssuer = "https://evil.example.com";
    OidcProvider provider;
    OidcProvider::Endpoints endpoints;
    std::string reason;
    EXPECT_FALSE(provider.discover({site.issuer, "orva-console", "", ""}, endpoints, reason));
    EXPECT_NE(reason.find("names another issuer"), std::string::npos) << reason;
    EXPECT_FALSE(provider.discover({"http://192.0.2.1/realm", "orva-console", "", ""}, endpoints, reason));
    EXPECT_NE(reason.find("neither https://"), std::string::npos) << reason;
}

}  // namespace
