/*
 * Takes a compact JWT apart, proves its signature with a key out of a JWK set and then compares
 * its claims with what the login expects. check() drives the work: the text is split and decoded,
 * one key is chosen and turned into an OpenSSL key, the signature is verified, and after that
 * issuer, audience, times and nonce are compared, the first mismatch deciding the Fault. The
 * base64url pair at the end serves token parts and key numbers alike. No state is kept between
 * calls; results travel through return values and reference parameters.
 */
#include "OidcToken.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "orva3/convert/CodecBase64.h"

namespace OidcToken {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A unique_ptr whose deleter is a function pointer has no default constructor, so even an empty
// Key must name its deleter.
Key noKey()
{
    return Key(nullptr, EVP_PKEY_free);
}

std::string textOf(const nlohmann::json& object, const char* name)
{
    // A missing member and one that is not a string both come back as "", so {"kid": 5} reads like
    // a header without kid.
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool bytesOf(const nlohmann::json& key, const char* name, std::vector<unsigned char>& bytes)
{
    // A missing member reaches the decoder as "", gives zero bytes and fails here as malformed
    // text does.
    return fromBase64url(textOf(key, name), bytes) && !bytes.empty();
}

// The public key of a JWK: RSA (n, e) or EC P-256 (x, y).
Key publicKey(const nlohmann::json& jwk)
{
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (build == nullptr) return noKey();
    const std::string type = textOf(jwk, "kty");
    // The builder keeps references to pushed numbers and buffers until OSSL_PARAM_BLD_to_param, so
    // n, e and point live outside the branches that fill them.
    std::unique_ptr<BIGNUM, decltype(&BN_free)> n(nullptr, BN_free), e(nullptr, BN_free);
    std::vector<unsigned char> point;
    const char* name = nullptr;
    if (type == "RSA") {
        std::vector<unsigned char> modulus, exponent;
        if (!bytesOf(jwk, "n", modulus) || !bytesOf(jwk, "e", exponent)) return noKey();
        // JWK numbers are big-endian and unsigned, as BN_bin2bn reads them: an e of "AQAB" is the
        // bytes 01 00 01, which is 65537.
        n.reset(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
        e.reset(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
        if (n == nullptr || e == nullptr || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
            !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
            return noKey();
        name = "RSA";
    } else if (type == "EC" && textOf(jwk, "crv") == "P-256") {
        std::vector<unsigned char> x, y;
        // Coordinates have a fixed width: one written shorter, without its leading zero bytes, is
        // refused, since x and y are joined below with no lengths between them.
        if (!bytesOf(jwk, "x", x) || !bytesOf(jwk, "y", y) || x.size() != 32 || y.size() != 32) return noKey();
        point.push_back(0x04);  // uncompressed
        point.insert(point.end(), x.begin(), x.end());
        point.insert(point.end(), y.begin(), y.end());
        // prime256v1 is OpenSSL's name for P-256. The point pushed with it has 1 + 32 + 32 = 65
        // bytes.
        if (!OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
            !OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()))
            return noKey();
        name = "EC";
    } else {
        return noKey();
    }
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()),
                                                                   OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (params == nullptr || context == nullptr || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return noKey();
    // The caller's Key takes over made, which does not depend on the parameters and context freed
    // on return.
    return Key(made, EVP_PKEY_free);
}

// ES256's signature is r and s side by side; OpenSSL verifies their DER.
bool ecdsaDer(const std::vector<unsigned char>& raw, std::vector<unsigned char>& der)
{
    if (raw.size() != 64) return false;
    ECDSA_SIG* signature = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(raw.data(), 32, nullptr);
    BIGNUM* s = BN_bin2bn(raw.data() + 32, 32, nullptr);
    // ECDSA_SIG_set0 hands r and s to signature when it succeeds. Until then they are still ours,
    // so the failing path frees all three; these free functions accept null.
    if (signature == nullptr || r == nullptr || s == nullptr || ECDSA_SIG_set0(signature, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(signature);
        return false;
    }
    unsigned char* out = nullptr;
    // With out null, i2d_ECDSA_SIG allocates the buffer itself, which is why it is copied into der
    // and released with OPENSSL_free.
    const int size = i2d_ECDSA_SIG(signature, &out);
    ECDSA_SIG_free(signature);
    if (size <= 0) return false;
    der.assign(out, out + size);
    OPENSSL_free(out);
    return true;
}

bool verifies(EVP_PKEY* key, const std::string& signed_, const std::vector<unsigned char>& signature)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Comparing with 1 matters: EVP_DigestVerify gives 0 for a mismatch and may give a negative
    // number for an error, which would count as true in a plain test. For an RSA key the default
    // padding is PKCS #1 v1.5, the one RS256 uses.
    return context != nullptr && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(signed_.data()), signed_.size()) == 1;
}

bool jsonPart(const std::string& part, nlohmann::json& object)
{
    std::vector<unsigned char> bytes;
    if (!fromBase64url(part, bytes)) return false;
    // With exceptions turned off, a parse error gives a discarded value, which is no object, so
    // broken JSON and a bare array or number fail the same test.
    object = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    return object.is_object();
}

bool splitToken(const std::string& token, std::string parts[3])
{
    const std::size_t first = token.find('.');
    const std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
    // Exactly two dots are accepted: "a.b" and "a.b.c.d" fail here, "a..c" fails at the end for
    // its empty part.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) return false;
    parts[0] = token.substr(0, first);
    // For "ab.cde.f" the dots are at 2 and 6, so the middle part has 6 - 2 - 1 = 3 characters.
    parts[1] = token.substr(first + 1, second - first - 1);
    parts[2] = token.substr(second + 1);
    return !parts[0].empty() && !parts[1].empty() && !parts[2].empty();
}

bool numberOf(const nlohmann::json& claims, const char* name, long long& value)
{
    const auto found = claims.find(name);
    if (found == claims.end() || !found->is_number()) return false;
    // A number with a fraction loses it: 1700.9 becomes 1700. A number written as a string is
    // refused above.
    value = found->is_number_float() ? static_cast<long long>(found->get<double>()) : found->get<long long>();
    return true;
}

Fault audienceFault(const nlohmann::json& claims, const std::string& client)
{
    const auto audience = claims.find("aud");
    if (audience == claims.end()) return Fault::AUDIENCE;
    if (audience->is_string()) return audience->get<std::string>() == client ? Fault::NONE : Fault::AUDIENCE;
    if (!audience->is_array()) return Fault::AUDIENCE;
    bool named = false;
    // Entries that are not strings are passed over, yet they count in size() below; an empty array
    // names nobody and is refused.
    for (const auto& each : *audience) named = named || (each.is_string() && each.get<std::string>() == client);
    if (!named) return Fault::AUDIENCE;
    // Several audiences: the party the token was issued to must be this client.
    if (audience->size() > 1 && textOf(claims, "azp") != client) return Fault::AUDIENCE;
    return Fault::NONE;
}

}  // namespace

const char* faultText(Fault fault)
{
    switch (fault) {
    case Fault::NONE: return "it holds";
    case Fault::MALFORMED: return "it is no JWT";
    case Fault::ALGORITHM: return "its algorithm is not RS256 or ES256 with a key of its type";
    case Fault::UNKNOWN_KEY: return "no key of the provider has its key id";
    case Fault::SIGNATURE: return "its signature does not hold";
    case Fault::ISSUER: return "another issuer made it";
    case Fault::AUDIENCE: return "it was issued to another client";
    case Fault::EXPIRED: return "it has expired";
    case Fault::ISSUED_AT: return "its issue time is missing, to come or too old";
    case Fault::NONCE: return "its nonce is not the login's";
    }
    return "unknown";
}

std::string keyIdOf(const std::string& token)
{
    std::string parts[3];
    nlohmann::json header;
    // Nothing is verified here, so the result may serve to pick keys but proves nothing about the
    // token.
    if (!splitToken(token, parts) || !jsonPart(parts[0], header)) return {};
    return textOf(header, "kid");
}

// claims is written at the very end, so on a fault it keeps what the caller had in it. The order
// of the tests decides the reason given: an expired token with a wrong signature reports
// SIGNATURE.
Fault check(const std::string& token, const nlohmann::json& keys, const Expected& expected, nlohmann::json& claims)
{
    std::string parts[3];
    nlohmann::json header, body;
    std::vector<unsigned char> signature;
    if (!splitToken(token, parts) || !jsonPart(parts[0], header) || !jsonPart(parts[1], body) ||
        !fromBase64url(parts[2], signature))
        return Fault::MALFORMED;
    const std::string algorithm = textOf(header, "alg");
    // The header may choose between these two algorithms and no others; "none", "HS256" and a
    // missing alg all give null.
    const char* keyType = algorithm == "RS256" ? "RSA" : algorithm == "ES256" ? "EC" : nullptr;
    if (keyType == nullptr) return Fault::ALGORITHM;
    const std::string keyId = textOf(header, "kid");
    const nlohmann::json* chosen = nullptr;
    bool typed = false;
    if (keys.is_object() && keys.contains("keys") && keys["keys"].is_array())
        for (const nlohmann::json& jwk : keys["keys"]) {
            if (!jwk.is_object()) continue;
            // With a kid the type is not compared yet, so a key of the right id but the wrong type
            // is still chosen and then reported as ALGORITHM, not as UNKNOWN_KEY. Two usable keys
            // sharing the kid are ambiguous and end the search.
            if (!keyId.empty() ? textOf(jwk, "kid") != keyId : textOf(jwk, "kty") != keyType) continue;
            if (textOf(jwk, "use") == "enc") continue;  // a key for encryption signs nothing
            // Without a kid the one key of the algorithm's type is meant;
            // several leave the token unknown.
            if (chosen != nullptr) return Fault::UNKNOWN_KEY;
            chosen = &jwk;
        }
    if (chosen == nullptr) return Fault::UNKNOWN_KEY;
    // A JWK need not state its alg; when it does, it must be the token's.
    typed = textOf(*chosen, "kty") == keyType &&
            (textOf(*chosen, "alg").empty() || textOf(*chosen, "alg") == algorithm);
    if (!typed) return Fault::ALGORITHM;
    Key key = publicKey(*chosen);
    if (key == nullptr) return Fault::UNKNOWN_KEY;
    if (algorithm == "ES256") {
        std::vector<unsigned char> der;
        if (!ecdsaDer(signature, der)) return Fault::SIGNATURE;
        signature.swap(der);
    }
    // The signature covers the two parts as they were received. Writing the parsed JSON out again
    // could change spacing or order and break it.
    if (!verifies(key.get(), parts[0] + "." + parts[1], signature)) return Fault::SIGNATURE;
    // Signed by the provider: now its claims may be read.
    if (textOf(body, "iss") != expected.issuer) return Fault::ISSUER;
    if (const Fault audience = audienceFault(body, expected.audience); audience != Fault::NONE) return audience;
    long long expires = 0, issued = 0;
    // With exp 1000 the token holds up to now = 1060 and is expired at 1061.
    if (!numberOf(body, "exp", expires) || expected.now > expires + LEEWAY_SECONDS) return Fault::EXPIRED;
    // With now 10000, an iat from 9340 (600 + 60 seconds back) to 10060 is accepted.
    if (!numberOf(body, "iat", issued) || issued > expected.now + LEEWAY_SECONDS ||
        expected.now - issued > MOST_AGE_SECONDS + LEEWAY_SECONDS)
        return Fault::ISSUED_AT;
    // An empty expected nonce is refused first, because a token without a nonce reads as "" and
    // would match it.
    if (expected.nonce.empty() || textOf(body, "nonce") != expected.nonce) return Fault::NONCE;
    claims = std::move(body);
    return Fault::NONE;
}

std::string base64url(const std::vector<unsigned char>& bytes)
{
    std::string text = orva3::convert::CodecBase64::encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    // The bytes fb ff bf are "+/+/" in standard base64 and become "-_-_".
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

bool fromBase64url(const std::string& text, std::vector<unsigned char>& bytes)
{
    // One character left over after groups of four carries 6 bits, less than a byte.
    if (text.size() % 4 == 1) return false;
    std::string standard;
    standard.reserve(text.size() + 3);
    for (char c : text) {
        // The standard alphabet's own signs must go before the mapping below, after which they
        // could not be told from '-' and '_'.
        if (c == '+' || c == '/' || c == '=') return false;
        standard += c == '-' ? '+' : c == '_' ? '/' : c;
    }
    while (standard.size() % 4 != 0) standard += '=';
    for (char c : standard)
        if (orva3::convert::CodecBase64::indexOf(c) < 0) return false;
    // bytes is overwritten even when the comparison below fails, so callers must look at the
    // result first. That comparison gives a byte sequence one accepted spelling: "Zg" is "f",
    // while "Zh" differs in unused bits and is refused.
    bytes = orva3::convert::CodecBase64::decode(standard);
    // The decoder stops at a fault; the text read back must be the text given.
    return base64url(bytes) == text;
}

}  // namespace OidcToken
