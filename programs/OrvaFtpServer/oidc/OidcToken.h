#pragma once
// An OpenID Connect ID token (a JWT, compact form) checked before anyone is
// believed to be who it says: its signature with the provider's keys (a
// JWK set; RS256 or ES256 alone, the key's type matching the algorithm, so
// that neither "none" nor a public key used as an HMAC secret passes), then
// its issuer, its audience (the client; azp the client too when several
// are named), its expiry and issue time (with a minute's leeway for
// clocks) and the nonce the login sent. The signature is OpenSSL's (EVP);
// nothing of the token is trusted before it holds.
//
// Threads: any; nothing is shared.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace OidcToken {

constexpr long long LEEWAY_SECONDS = 60;
// A token issued longer ago than this is no answer to a login just made.
constexpr long long MOST_AGE_SECONDS = 600;

struct Expected {
    std::string issuer;
    std::string audience;  // the client id
    std::string nonce;
    long long now = 0;     // seconds since 1970
};

enum class Fault {
    NONE,
    MALFORMED,    // not three base64url parts of JSON objects
    ALGORITHM,    // an algorithm other than RS256 or ES256, or a key of another type
    UNKNOWN_KEY,  // no key of the set has the token's kid
    SIGNATURE,
    ISSUER,
    AUDIENCE,
    EXPIRED,
    ISSUED_AT,    // no iat, one in the future or one too old
    NONCE,
};

// What a fault is called in the records ("the signature does not hold").
const char* faultText(Fault fault);

// The header's key id ("" when it names none or does not read): whether
// the keys at hand can be used or must be fetched again.
std::string keyIdOf(const std::string& token);

// The token checked against the keys (a JWK set, {"keys": [...]}); its
// claims in claims when it holds (fault NONE).
Fault check(const std::string& token, const nlohmann::json& keys, const Expected& expected, nlohmann::json& claims);

// base64url without padding, as JWTs and PKCE write bytes.
std::string base64url(const std::vector<unsigned char>& bytes);
// false when the text is not base64url (padding is not written in JWTs).
bool fromBase64url(const std::string& text, std::vector<unsigned char>& bytes);

}  // namespace OidcToken
