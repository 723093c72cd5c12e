/*
 * Makes, checks and hands out the keys of time-based codes, with liboath for base32 and the codes
 * and OpenSSL for random bytes and wiping. The functions pass the key as base32 text; isKey and
 * matches decode it for the length of a call and wipe the decoded bytes through release().
 */
#include "TotpKey.h"

#include <liboath/oath.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

namespace TotpKey {

namespace {

// 20 bytes are 160 bits, at 5 bits a character 32 characters of base32, with no padding.
constexpr std::size_t SECRET_BYTES = 20;
constexpr std::size_t WINDOW = 1;

void initialise()
{
    // A static local runs oath_init once, even when several threads arrive together.
    static const int started = oath_init();
    (void)started;
}

// The key's bytes from its base32; false when it is none.
bool decode(const std::string& secret, char*& key, std::size_t& length)
{
    initialise();
    key = nullptr;
    length = 0;
    return !secret.empty() && oath_base32_decode(secret.data(), secret.size(), &key, &length) == OATH_OK;
}

void release(char* key, std::size_t length)
{
    if (key == nullptr) return;
    // The wipe must come before free, after which the memory is no longer ours. Null is let
    // through, so callers need not ask whether decoding succeeded.
    OPENSSL_cleanse(key, length);
    std::free(key);
}

// A part of the address: what is not a letter, a digit or ".-_" escaped.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '_') {
            out += static_cast<char>(c);
        } else {
            // Room for "%", two digits and the closing NUL: "@" becomes "%40".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

std::string make()
{
    initialise();
    unsigned char bytes[SECRET_BYTES];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    char* text = nullptr;
    std::size_t length = 0;
    std::string made;
    if (oath_base32_encode(reinterpret_cast<const char*>(bytes), sizeof bytes, &text, &length) == OATH_OK)
        made.assign(text, length);
    OPENSSL_cleanse(bytes, sizeof bytes);
    release(text, length);
    return made;
}

bool isKey(const std::string& text)
{
    char* key = nullptr;
    std::size_t length = 0;
    const bool decoded = decode(text, key, length) && length > 0;
    release(key, length);
    return decoded;
}

bool matches(const std::string& secret, const std::string& code, std::time_t now, long long& step)
{
    char* key = nullptr;
    std::size_t length = 0;
    // The code's form is tested before the key is decoded, so a malformed code returns with
    // nothing to release.
    if (code.size() != DIGITS || code.find_first_not_of("0123456789") != std::string::npos ||
        !decode(secret, key, length))
        return false;
    int position = 0;
    const int matched = oath_totp_validate2(key, length, now, TIME_STEP, 0, WINDOW, &position, code.c_str());
    release(key, length);
    if (matched < 0) return false;
    // position is signed: at now = 1000 the current step is 33, and a code from the step before
    // gives -1, so step becomes 32.
    step = static_cast<long long>(now / TIME_STEP) + position;
    return true;
}

std::string address(const std::string& name, const std::string& secret, const std::string& issuer)
{
    // The digits and the period are written out here, so a change of DIGITS or TIME_STEP must be
    // made in this text as well.
    return "otpauth://totp/" + escaped(issuer) + ":" + escaped(name) + "?secret=" + secret +
           "&issuer=" + escaped(issuer) + "&algorithm=SHA1&digits=6&period=30";
}

}  // namespace TotpKey
