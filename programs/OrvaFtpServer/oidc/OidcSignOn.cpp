/*
 * Runs a browser's sign-on from the redirect to the provider up to a checked name and groups, and
 * reads the client secret and maps groups to a role beside it. begin stores a login under its
 * random state; finish takes it out again, compares the browser's binding, redeems the code with
 * the login's verifier and checks the ID token against its nonce. The table of pending logins is
 * shared and changes under the lock, which both release or have not yet taken when the provider is
 * asked. Failures come back as an outcome or false with a reason.
 */
#include "OidcSignOn.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include <win32/path.h>
#include <win32/time.h>

#include "OidcToken.h"

namespace {

// Encodes 32 random bytes as text that fits a URL or a cookie. Empty text means the random source
// failed, and begin must test for it.
std::string randomText()
{
    std::vector<unsigned char> bytes(32);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
    return OidcToken::base64url(bytes);
}

// The S256 challenge is the base64url of the verifier's SHA-256 digest. The provider sees it first
// and the verifier later, in redeem, and can match the two.
std::string challengeOf(const std::string& verifier)
{
    std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) return {};
    // The buffer has room for the largest digest; without the cut to 32 bytes the unused rest
    // would be encoded too and the challenge would not match.
    digest.resize(size);
    return OidcToken::base64url(digest);
}

// A query's part, percent-encoded as a URL's query takes it.
std::string escaped(const std::string& text)
{
    static const char* const DIGITS = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits, then the low four: a slash, 0x2F, becomes "%2F". The character
            // is unsigned so that bytes from 0x80 up do not give a negative index.
            out += DIGITS[c >> 4];
            out += DIGITS[c & 15];
        }
    }
    return out;
}

// A missing parameter and an empty one read alike, which is why finish uses count to see whether
// iss was given.
std::string valueOf(const std::map<std::string, std::string>& query, const char* name)
{
    const auto found = query.find(name);
    return found != query.end() ? found->second : std::string();
}

// The time CRYPTO_memcmp takes does not tell where the texts differ. It needs equal lengths, so
// the size is tested first, and an empty expected text matches nothing.
bool sameText(const std::string& presented, const std::string& expected)
{
    return !expected.empty() && presented.size() == expected.size() &&
           CRYPTO_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

}  // namespace

long long OidcSignOn::now()
{
    return static_cast<long long>(GetTickCount64() / 1000);
}

// The caller must hold the lock. A login exactly 600 seconds old stays; at 601 it goes.
void OidcSignOn::dropOld(long long at)
{
    for (auto each = pending.begin(); each != pending.end();)
        each = at - each->second.begun > LOGIN_SECONDS ? pending.erase(each) : std::next(each);
    // Stops at 999 entries, so that the one begin adds afterwards makes 1000.
    while (pending.size() >= MOST_LOGINS) {
        auto oldest = pending.begin();
        for (auto each = pending.begin(); each != pending.end(); ++each)
            if (each->second.begun < oldest->second.begun) oldest = each;
        pending.erase(oldest);
    }
}

bool OidcSignOn::begin(const Settings& settings, std::string& address, std::string& binding, std::string& reason)
{
    OidcProvider::Endpoints endpoints;
    if (!asked.discover(settings.provider, endpoints, reason)) return false;
    const std::string state = randomText();
    // The values follow the order of Pending's fields: binding, nonce, verifier, begun. They are
    // drawn separately, so the state and nonce in the address tell nothing of the binding or
    // verifier.
    Pending login{randomText(), randomText(), randomText(), now()};
    const std::string challenge = challengeOf(login.verifier);
    if (state.empty() || login.binding.empty() || login.nonce.empty() || login.verifier.empty() || challenge.empty()) {
        reason = "no random bytes for a login";
        return false;
    }
    // An endpoint may already carry a query of its own, in which case the parameters join it with
    // "&".
    address = endpoints.authorization + (endpoints.authorization.find('?') == std::string::npos ? "?" : "&") +
              "response_type=code&scope=openid%20profile&client_id=" + escaped(settings.provider.clientId) +
              "&redirect_uri=" + escaped(settings.redirect) + "&state=" + escaped(state) +
              "&nonce=" + escaped(login.nonce) + "&code_challenge=" + escaped(challenge) +
              "&code_challenge_method=S256";
    binding = login.binding;
    // Taken after discover has returned, so a slow provider does not hold up other logins.
    std::lock_guard<std::mutex> guard(lock);
    dropOld(login.begun);
    pending[state] = std::move(login);
    return true;
}

OidcSignOn::Outcome OidcSignOn::finish(const Settings& settings, const std::map<std::string, std::string>& query,
                                       const std::string& binding, Identity& identity, std::string& reason)
{
    const std::string state = valueOf(query, "state");
    Pending login;
    {
        std::lock_guard<std::mutex> guard(lock);
        dropOld(now());
        const auto found = pending.find(state);
        if (state.empty() || found == pending.end()) {
            reason = "its state is none this server began (or it is older than ten minutes, or was used)";
            return Outcome::REFUSED;
        }
        // The login is taken whether or not the browser is its own: a state
        // seen elsewhere is spent.
        login = found->second;
        // Found and erased under one lock, so of two requests with the same state just one gets
        // the login.
        pending.erase(found);
    }
    if (!sameText(binding, login.binding)) {
        reason = "its state belongs to another browser";
        return Outcome::REFUSED;
    }
    if (!valueOf(query, "error").empty()) {
        // The error text comes from the browser's query, so its length is cut to 100 characters.
        reason = "the provider refused: " + valueOf(query, "error").substr(0, 100);
        return Outcome::REFUSED;
    }
    // RFC 9207: a provider that names itself must be the one asked (a
    // mix-up with another provider's answer).
    if (query.count("iss") != 0 && valueOf(query, "iss") != settings.provider.issuer) {
        reason = "the answer names another issuer";
        return Outcome::REFUSED;
    }
    std::string idToken;
    if (valueOf(query, "code").empty()) {
        reason = "the answer holds no code";
        return Outcome::REFUSED;
    }
    bool codeRefused = false;
    // The redirect must be the same text begin put in the address, since the provider compares the
    // two.
    if (!asked.redeem(settings.provider, valueOf(query, "code"), login.verifier, settings.redirect, idToken, reason,
                      codeRefused))
        return codeRefused ? Outcome::REFUSED : Outcome::PROVIDER_AWAY;
    nlohmann::json keys;
    // The key id is read from the token before its signature is checked; it just picks the key
    // set, and the check below decides.
    if (!asked.keysFor(settings.provider, OidcToken::keyIdOf(idToken), keys, reason)) return Outcome::PROVIDER_AWAY;
    // Token times count from the Unix epoch, so this takes the wall clock and not now(), which
    // counts from the system's start.
    const OidcToken::Expected expected{settings.provider.issuer, settings.provider.clientId, login.nonce,
                                       static_cast<long long>(std::time(nullptr))};
    nlohmann::json claims;
    const OidcToken::Fault fault = OidcToken::check(idToken, keys, expected, claims);
    if (fault != OidcToken::Fault::NONE) {
        reason = std::string("its ID token is refused: ") + OidcToken::faultText(fault);
        return Outcome::REFUSED;
    }
    // Claims are read from here on, after the check has passed.
    identity.subject = claims.value("sub", std::string());
    const auto named = claims.find(settings.nameClaim);
    identity.name = named != claims.end() && named->is_string() ? named->get<std::string>() : identity.subject;
    identity.groups.clear();
    const auto groups = claims.find(settings.groupClaim);
    // "staff" as one text gives one group; a list gives its text entries and skips others. With no
    // such claim the groups stay empty and the sign-on still succeeds.
    if (groups != claims.end() && groups->is_string()) identity.groups.push_back(groups->get<std::string>());
    if (groups != claims.end() && groups->is_array())
        for (const auto& group : *groups)
            if (group.is_string()) identity.groups.push_back(group.get<std::string>());
    if (identity.name.empty()) {
        reason = "its ID token names nobody";
        return Outcome::REFUSED;
    }
    // The name goes into records and pages: no control characters.
    for (const unsigned char c : identity.name)
        if (c < 0x20 || c == 0x7f) {
            // Bytes from 0x80 up pass the test, so names in UTF-8 are kept.
            reason = "its ID token's name holds a control character";
            return Outcome::REFUSED;
        }
    // The identity is filled before the last two tests, so callers should use it with this outcome
    // alone.
    return Outcome::SIGNED_ON;
}

// The order of the mappings decides, not that of the user's groups: a user in two mapped groups
// gets the role listed first.
std::string OidcSignOn::mappedRole(const std::vector<std::string>& mappings, const std::vector<std::string>& groups)
{
    for (const std::string& mapping : mappings) {
        // Split at the last colon, since a group's name may hold some: "urn:staff:ADMIN" maps
        // group "urn:staff" to ADMIN.
        const std::size_t colon = mapping.rfind(':');
        if (colon == std::string::npos) continue;
        const std::string group = mapping.substr(0, colon);
        for (const std::string& held : groups)
            if (held == group) return mapping.substr(colon + 1);
    }
    return {};
}

namespace OidcSignOnText {

bool readSecret(const std::string& recordPath, std::string& secret, std::string& reason)
{
    secret.clear();
    if (recordPath.empty()) return true;
    std::string path;
    if (!win32::toLinuxPath(recordPath, path)) {
        reason = "the client secret file's path cannot be used";
        return false;
    }
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        reason = "the client secret file " + path + " cannot be read";
        return false;
    }
    // The mask covers the group's and others' bits: 0640 leaves 040 and is refused, 0600 and 0400
    // leave 0.
    if ((facts.st_mode & 077) != 0) {
        reason = "the client secret file " + path + " may be read by others than its owner (make it 0600)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in || !std::getline(in, secret)) secret.clear();
    // Opened as binary, a file with Windows line ends keeps its carriage return, which would
    // otherwise become part of the secret.
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    // An empty first line counts as no secret even when later lines hold text. Failing here keeps
    // a configured file from being taken for a public client.
    if (secret.empty()) {
        reason = "the client secret file " + path + " holds no secret";
        return false;
    }
    return true;
}

}  // namespace OidcSignOnText
