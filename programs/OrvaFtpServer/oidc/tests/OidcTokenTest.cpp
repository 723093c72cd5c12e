// ID tokens signed here with keys OpenSSL makes for the test, checked as
// the provider's would be: each fault of the signature, the key and the
// claims refused for its own reason, and the sound token taken.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rsa.h>

#include <memory>

#include "../OidcSignOn.h"
#include "../OidcToken.h"

namespace {

using Fault = OidcToken::Fault;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A fixed time handed to the check as its now, so the results do not depend on the machine's
// clock.
constexpr long long NOW = 1800000000;
const char* const ISSUER = "https://id.example.com/realm";
const char* const CLIENT = "orva-console";
const char* const NONCE = "n-0S6_WzA2Mj";

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Makes a header or body part of a token. Signing uses this text, so the JSON is dumped once and
// not again for the signature.
std::string part(const nlohmann::json& object)
{
    return OidcToken::base64url(bytesOf(object.dump()));
}

// Writes one number of a key as a JWK member. Width 0 takes the fewest bytes, as for RSA's n and
// e; the EC coordinates ask for 32, because about one in 256 starts with a zero byte and would
// otherwise come out too short for the check to accept.
std::string bignumParam(EVP_PKEY* key, const char* name, std::size_t width = 0)
{
    // Starting from null makes OpenSSL allocate the number, which is then ours to free.
    BIGNUM* number = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &number), 1);
    std::vector<unsigned char> bytes(width != 0 ? width : static_cast<std::size_t>(BN_num_bytes(number)));
    BN_bn2binpad(number, bytes.data(), static_cast<int>(bytes.size()));
    BN_free(number);
    return OidcToken::base64url(bytes);
}

std::vector<unsigned char> sign(EVP_PKEY* key, const std::string& input, bool ecdsa)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t size = 0;
    EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key), 1);
    // The first call, without a buffer, gives the largest size the signature can have; the second
    // one signs.
    EXPECT_EQ(EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(input.data()),
                             input.size()), 1);
    std::vector<unsigned char> signature(size);
    EXPECT_EQ(EVP_DigestSign(context.get(), signature.data(), &size,
                             reinterpret_cast<const unsigned char*>(input.data()), input.size()), 1);
    // A DER signature's length varies with r and s, so it can be shorter than the size first
    // announced.
    signature.resize(size);
    if (!ecdsa) return signature;
    // A JWS writes ECDSA's r and s side by side, 32 bytes each.
    const unsigned char* at = signature.data();
    // d2i_ECDSA_SIG moves the pointer it is given past what it has read, hence the separate
    // variable.
    ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(signature.size()));
    std::vector<unsigned char> raw(64);
    // r and s still belong to parsed, so they are copied out before it is freed. Padding to 32
    // keeps s at offset 32 even when r has leading zero bytes.
    BN_bn2binpad(ECDSA_SIG_get0_r(parsed), raw.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(parsed), raw.data() + 32, 32);
    ECDSA_SIG_free(parsed);
    return raw;
}

// Holds the keys, the JWK set a provider would publish for them and the helpers that build and
// check tokens. GoogleTest makes a new fixture for each test, so keys are generated anew and a
// test may change its own set.
class OidcTokenTest : public ::testing::Test {
protected:
    Key rsa{EVP_RSA_gen(2048), EVP_PKEY_free};
    // Left out of the JWK set below, so that it can sign tokens which name rsa-1 but were not made
    // with that key.
    Key otherRsa{EVP_RSA_gen(2048), EVP_PKEY_free};
    Key ec{EVP_EC_gen("P-256"), EVP_PKEY_free};
    nlohmann::json keys;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running with null keys.
        ASSERT_TRUE(rsa && otherRsa && ec);
        // The RSA entry states use and alg while the EC entry has neither, so both the compared
        // and the absent alg of a key are passed through.
        keys = {{"keys",
                 {{{"kty", "RSA"}, {"kid", "rsa-1"}, {"use", "sig"}, {"alg", "RS256"},
                   {"n", bignumParam(rsa.get(), OSSL_PKEY_PARAM_RSA_N)},
                   {"e", bignumParam(rsa.get(), OSSL_PKEY_PARAM_RSA_E)}},
                  {{"kty", "EC"}, {"kid", "ec-1"}, {"crv", "P-256"},
                   {"x", bignumParam(ec.get(), OSSL_PKEY_PARAM_EC_PUB_X, 32)},
                   {"y", bignumParam(ec.get(), OSSL_PKEY_PARAM_EC_PUB_Y, 32)}}}}};
    }

    // The sound claims which the tests start from. They change one thing at a time, so a refusal
    // can be put down to that change.
    static nlohmann::json claims()
    {
        return {{"iss", ISSUER}, {"aud", CLIENT}, {"sub", "248289761001"}, {"exp", NOW + 300},
                {"iat", NOW - 5},   {"nonce", NONCE}, {"preferred_username", "carol"}, {"groups", {"auditors"}}};
    }

    static std::string token(EVP_PKEY* key, const nlohmann::json& header, const nlohmann::json& body)
    {
        const std::string input = part(header) + "." + part(body);
        // The header's alg, not the key, decides whether the signature is rewritten as r and s, so
        // an ES256 header must come with an EC key.
        return input + "." + OidcToken::base64url(sign(key, input, header.value("alg", "") == "ES256"));
    }

    Fault check(const std::string& jwt, nlohmann::json* out = nullptr) const
    {
        nlohmann::json claimsRead;
        // claimsRead starts as a null value and is filled on success, so after a fault out
        // receives null.
        const Fault fault = OidcToken::check(jwt, keys, {ISSUER, CLIENT, NONCE, NOW}, claimsRead);
        if (out != nullptr) *out = claimsRead;
        return fault;
    }
};

TEST_F(OidcTokenTest, SoundTokensOfBothAlgorithmsHold)
{
    nlohmann::json read;
    EXPECT_EQ(check(token(rsa.get(), {{"alg", "RS256"}, {"kid", "rsa-1"}}, claims()), &read), Fault::NONE);
    EXPECT_EQ(read.value("preferred_username", ""), "carol");
    EXPECT_EQ(check(token(ec.get(), {{"alg", "ES256"}, {"kid", "ec-1"}}, claims())), Fault::NONE);
    // Several audiences: the token holds when it was issued to this client.
    nlohmann::json shared = claims();
    // The client stands second here, so the whole array has to be searched; with two entries azp
    // is required as well.
    shared["aud"] = {"another", CLIENT};
    shared["azp"] = CLIENT;
    EXPECT_EQ(check(token(rsa.get(), {{"alg", "RS256"}, {"kid", "rsa-1"}}, shared)), Fault::NONE);
    EXPECT_EQ(OidcToken::keyIdOf(token(ec.get(), {{"alg", "ES256"}, {"kid", "ec-1"}}, claims())), "ec-1");
}

TEST_F(OidcTokenTest, SignatureAndKeyFaultsAreRefused)
{
    const nlohmann::json header = {{"alg", "RS256"}, {"kid", "rsa-1"}};
    std::string changed = token(rsa.get(), header, claims());
    // The body changed after signing: another name, the same signature.
    nlohmann::json other = claims();
    other["preferred_username"] = "root";
    // last is the second dot, and the substr from it below carries both that dot and the old
    // signature over to the changed body.
    const std::size_t dot = changed.find('.'), last = changed.rfind('.');
    const std::string forged = changed.substr(0, dot + 1) + part(other) + changed.substr(last);
    std::string flipped = changed;
    // The fifth character of the signature is changed and not the final one. A 2048-bit signature
    // has 256 bytes, or 342 characters, the last of which holds 2 used bits and 4 unused ones; a
    // change there could be refused as MALFORMED before any signature is verified.
    flipped[last + 5] = flipped[last + 5] == 'A' ? 'B' : 'A';
    // The HMAC of the body keyed by the provider's public modulus: the
    // confusion of a public key used as a shared secret.
    const std::string hsInput = part({{"alg", "HS256"}, {"kid", "rsa-1"}}) + "." + part(claims());
    // The modulus is taken as the base64url text of the JWK, not as decoded bytes.
    const std::string secret = keys["keys"][0]["n"];
    unsigned char mac[32];
    unsigned int macSize = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(hsInput.data()), hsInput.size(), mac, &macSize);
    // The tokens with a broken header or alg none still carry a readable third part, "c2ln". An
    // empty one would be MALFORMED by itself, and alg none would not get as far as the algorithm
    // test.
    const struct {
        const char* what;
        std::string jwt;
        Fault expected;
    } cases[] = {
        {"a changed body", forged, Fault::SIGNATURE},
        {"a changed signature", flipped, Fault::SIGNATURE},
        {"another key's signature", token(otherRsa.get(), header, claims()), Fault::SIGNATURE},
        {"an unknown kid", token(rsa.get(), {{"alg", "RS256"}, {"kid", "rolled-2"}}, claims()), Fault::UNKNOWN_KEY},
        {"an RSA signature naming the EC key", token(rsa.get(), {{"alg", "RS256"}, {"kid", "ec-1"}}, claims()),
         Fault::ALGORITHM},
        {"alg none", part({{"alg", "none"}}) + "." + part(claims()) + ".c2ln", Fault::ALGORITHM},
        {"HS256 keyed by the public key", hsInput + "." + OidcToken::base64url({mac, mac + macSize}),
         Fault::ALGORITHM},
        {"two parts", part(header) + "." + part(claims()), Fault::MALFORMED},
        {"a header that is no JSON", OidcToken::base64url(bytesOf("{alg")) + "." + part(claims()) + ".c2ln",
         Fault::MALFORMED},
        {"padding in a part", part(header) + "=." + part(claims()) + ".c2ln", Fault::MALFORMED},
    };
    for (const auto& each : cases) EXPECT_EQ(check(each.jwt), each.expected) << each.what;
}

TEST_F(OidcTokenTest, ClaimFaultsAreRefused)
{
    // The times sit just outside the limits or far beyond them: an exp of NOW - 61 plus the leeway
    // of 60 gives NOW - 1, which has passed, and an iat 3600 seconds old exceeds 600 + 60.
    const struct {
        const char* what;
        const char* claim;
        nlohmann::json value;  // null: the claim left out
        Fault expected;
    } cases[] = {
        {"another issuer", "iss", "https://evil.example.com/realm", Fault::ISSUER},
        {"another audience", "aud", "someone-else", Fault::AUDIENCE},
        {"no audience", "aud", nullptr, Fault::AUDIENCE},
        {"several audiences, issued to another", "aud", {CLIENT, "someone-else"}, Fault::AUDIENCE},
        {"expired past the leeway", "exp", NOW - OidcToken::LEEWAY_SECONDS - 1, Fault::EXPIRED},
        {"no expiry", "exp", nullptr, Fault::EXPIRED},
        {"issued in the future", "iat", NOW + OidcToken::LEEWAY_SECONDS + 10, Fault::ISSUED_AT},
        {"issued long ago", "iat", NOW - 3600, Fault::ISSUED_AT},
        {"another login's nonce", "nonce", "replayed", Fault::NONCE},
        {"no nonce", "nonce", nullptr, Fault::NONCE},
    };
    for (const auto& each : cases) {
        // The changed body is signed again with the right key, so the signature holds and the
        // fault must come from the claim.
        nlohmann::json body = claims();
        if (each.value.is_null()) body.erase(each.claim);
        else body[each.claim] = each.value;
        EXPECT_EQ(check(token(rsa.get(), {{"alg", "RS256"}, {"kid", "rsa-1"}}, body)), each.expected) << each.what;
    }
    // Within the leeway a token just expired still holds (clocks differ).
    nlohmann::json late = claims();
    // NOW - 30 + 60 is still ahead of NOW.
    late["exp"] = NOW - 30;
    EXPECT_EQ(check(token(rsa.get(), {{"alg", "RS256"}, {"kid", "rsa-1"}}, late)), Fault::NONE);
}

TEST(OidcBase64url, ReadsWhatItWritesAndNothingElse)
{
    std::vector<unsigned char> bytes;
    // Lengths 0 to 3 go through each possible remainder of a group of three bytes; the last text
    // is written with '-' and '_' alone.
    for (const std::string text : {"", "f", "fo", "foo", "\xfb\xff\xbf"}) {
        const std::string written = OidcToken::base64url(bytesOf(text));
        EXPECT_EQ(written.find_first_of("+/="), std::string::npos) << written;
        ASSERT_TRUE(OidcToken::fromBase64url(written, bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    }
    // "Zm+v" has a possible length and is refused for its '+'; the other three have lengths of 5
    // or 1, which leave one character over.
    for (const char* bad : {"Zm9v=", "Zm+v", "Z", "Zm9v!"}) EXPECT_FALSE(OidcToken::fromBase64url(bad, bytes)) << bad;
}

TEST(OidcRoles, TheFirstMappedGroupOfTheUserCounts)
{
    // The order of this list ranks the roles, not the order of the user's groups: auditors comes
    // first in the user's list below, yet admins decides. The last entry has a colon inside the
    // group's name, so the role is expected after the second colon.
    const std::vector<std::string> mappings = {"admins:full", "helpdesk:accounts-and-shares", "auditors:read-only",
                                               "ops:team:custom=bans+hooks"};
    EXPECT_EQ(OidcSignOn::mappedRole(mappings, {"auditors", "admins"}), "full");
    EXPECT_EQ(OidcSignOn::mappedRole(mappings, {"auditors"}), "read-only");
    EXPECT_EQ(OidcSignOn::mappedRole(mappings, {"ops:team"}), "custom=bans+hooks");
    EXPECT_EQ(OidcSignOn::mappedRole(mappings, {"staff"}), "");
    EXPECT_EQ(OidcSignOn::mappedRole(mappings, {}), "");
}

TEST(OidcProviderAddress, HttpsOrLoopbackAlone)
{
    EXPECT_TRUE(OidcProvider::reachable("https://id.example.com/token"));
    EXPECT_TRUE(OidcProvider::reachable("http://127.0.0.1:9000/token"));
    EXPECT_TRUE(OidcProvider::reachable("http://localhost/jwks"));
    EXPECT_FALSE(OidcProvider::reachable("http://id.example.com/token"));
    // What stands before the '@' is user information; the host is evil.example.com, so comparing
    // just the start of the address would be misled.
    EXPECT_FALSE(OidcProvider::reachable("http://127.0.0.1@evil.example.com/token"));
    EXPECT_FALSE(OidcProvider::reachable("file:///etc/passwd"));
}

}  // namespace
