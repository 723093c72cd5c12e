#pragma once
// The site's OpenID Connect provider as the console's sign-on asks it,
// through libcurl: its discovery document (issuer/.well-known/
// openid-configuration, whose issuer must be the one set), its signing
// keys from the document's jwks_uri and the token request that turns a
// login's code into an ID token. The provider is reached over HTTPS (its
// certificate checked, against the CA file when one is set), plain HTTP on
// loopback alone; no redirect is followed and an answer larger than
// MOST_ANSWER_BYTES is dropped.
//
// The document and the keys are kept for CACHE_SECONDS. A token signed by a
// key the kept set lacks has the keys fetched again (the provider rolled its
// keys), at most once every REFETCH_SECONDS: tokens with made-up key ids
// cannot make the server ask the provider at each request.
//
// Threads: any; one lock guards what is kept, never held while the
// provider is asked.
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

class OidcProvider {
public:
    static constexpr long long CACHE_SECONDS = 3600;
    static constexpr long long REFETCH_SECONDS = 30;
    static constexpr long TIMEOUT_SECONDS = 10;
    static constexpr std::size_t MOST_ANSWER_BYTES = 1024 * 1024;

    struct Settings {
        std::string issuer;
        std::string clientId;
        std::string clientSecret;  // empty: a public client
        std::string caFile;        // Linux path; empty: the system's certificates
    };

    struct Endpoints {
        std::string authorization;
        std::string token;
        std::string keys;
    };

    // The provider's endpoints; false with why in reason.
    bool discover(const Settings& settings, Endpoints& endpoints, std::string& reason);
    // The keys to check a token of this key id with: those kept, or fetched
    // again when they lack it (and the bound allows). False with why.
    bool keysFor(const Settings& settings, const std::string& keyId, nlohmann::json& keys, std::string& reason);
    // The code of a login turned into the provider's ID token (the
    // authorization code grant, with the PKCE verifier). False with why;
    // refused: the provider answered and refused the code (a 4xx: a code
    // made up, spent or of another verifier), not that it was away.
    bool redeem(const Settings& settings, const std::string& code, const std::string& verifier,
                const std::string& redirect, std::string& idToken, std::string& reason, bool& refused);

    // Whether a URL may be asked: https://, or http:// to loopback.
    static bool reachable(const std::string& url);
    // Seconds of a monotonic clock; a test may drive it.
    using Clock = long long (*)();
    void setClock(Clock clock) { this->clock = clock; }

private:
    std::mutex lock;
    std::string keptIssuer;
    Endpoints endpoints;
    long long discovered = -CACHE_SECONDS - 1;
    nlohmann::json keys;
    long long keysFetched = -CACHE_SECONDS - 1;
    Clock clock = nullptr;

    long long now() const;
    bool fetchKeys(const Settings& settings, const std::string& uri, nlohmann::json& fetched, std::string& reason);
};
