#include "AccountPassword.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>

#include "orva3/convert/HashSha256.h"

namespace {

const char* const YESCRYPT_PREFIX = "$y$";
constexpr std::size_t OLD_FORM_LENGTH = 64;
// Made once by libxcrypt at its default cost, of a password nobody was
// given (see checkDecoy).
const char* const DECOY_HASH = "$y$j9T$PxYfGAYBOkmvWAU4Z5Msw0$XflDTRNAU7C2GLgfV8UlZhu7De2Pm1ta7Bb9TRQoXb.";

bool sameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// crypt_r of the password under the setting (a salt, or a whole hash to
// check against); empty on failure. The work area is large: on the heap,
// wiped after.
std::string hashWith(const std::string& plain, const char* setting)
{
    // crypt(3) takes a C string: a password with a zero byte in it would be
    // cut there, so it makes no hash at all.
    if (plain.find('\0') != std::string::npos) return std::string();
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* hashed = crypt_r(plain.c_str(), setting, data.get());
    std::string result;
    // Failure is NULL or a text beginning with '*'.
    if (hashed != nullptr && hashed[0] != '*') result = hashed;
    OPENSSL_cleanse(data.get(), sizeof(crypt_data));
    return result;
}

}  // namespace

bool AccountPassword::isCurrentForm(const std::string& decoded)
{
    return decoded.compare(0, std::strlen(YESCRYPT_PREFIX), YESCRYPT_PREFIX) == 0;
}

std::string AccountPassword::yescrypt(const std::string& plain)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // Count 0: libxcrypt's default cost; no random bytes given: it takes
    // them from the system.
    if (crypt_gensalt_rn(YESCRYPT_PREFIX, 0, nullptr, 0, setting, sizeof setting) == nullptr) return std::string();
    return hashWith(plain, setting);
}

bool AccountPassword::matchesYescrypt(const std::string& hash, const std::string& plain)
{
    if (!isCurrentForm(hash)) return false;
    const std::string made = hashWith(plain, hash.c_str());
    return !made.empty() && sameText(made, hash);
}

bool AccountPassword::checkDecoy(const std::string& plain)
{
    return matchesYescrypt(DECOY_HASH, plain);
}

std::string AccountPassword::decoyCost()
{
    return costOf(DECOY_HASH);
}

std::string AccountPassword::costOf(const std::string& hash)
{
    // "$y$", the cost's field, its "$".
    if (!isCurrentForm(hash)) return std::string();
    const std::size_t end = hash.find('$', std::strlen(YESCRYPT_PREFIX));
    return end == std::string::npos ? std::string() : hash.substr(0, end + 1);
}

orva3::type::Password AccountPassword::make(const std::string& plain)
{
    orva3::type::Password stored;
    std::string hash = yescrypt(plain);
    if (hash.empty()) return stored;
    stored.encode(hash);
    OPENSSL_cleanse(hash.data(), hash.size());
    // A key file that cannot be read leaves the stored form empty.
    return stored;
}

AccountPassword::Check AccountPassword::check(const orva3::type::Password& stored, const std::string& plain)
{
    orva3::type::Password copy(stored);
    const std::string decoded = copy.decode();
    if (decoded.empty()) return WRONG;
    if (isCurrentForm(decoded)) return matchesYescrypt(decoded, plain) ? RIGHT : WRONG;
    if (decoded.size() != OLD_FORM_LENGTH) return WRONG;
    orva3::convert::HashSha256 digest;
    return sameText(digest.toHexString(plain), decoded) ? RIGHT_OLD : WRONG;
}
