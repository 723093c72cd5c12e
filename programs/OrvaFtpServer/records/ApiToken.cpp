/*
 * Makes random bearer tokens and checks a presented one by hashing it and comparing digests as
 * hexadecimal text. An empty string stands for failure throughout.
 */
#include "ApiToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace ApiToken {

namespace {

std::string hex(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // High four bits first, so byte 0xA5 becomes "a5".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

std::string make()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
    return hex(bytes, sizeof bytes);
}

std::string hash(const std::string& token)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr) != 1) return std::string();
    return hex(digest, size);
}

bool matches(const std::string& presented, const std::string& storedHash)
{
    const std::string presentedHash = hash(presented);
    // The comparison below reads storedHash.size() bytes from both texts, so the lengths must
    // agree first. A failed hash is empty and is refused here too.
    if (storedHash.empty() || presentedHash.size() != storedHash.size()) return false;
    return CRYPTO_memcmp(presentedHash.data(), storedHash.data(), storedHash.size()) == 0;
}

}  // namespace ApiToken
