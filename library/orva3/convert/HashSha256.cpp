/*
 * Wraps an OpenSSL digest context together with a flag that says whether it can still be used.
 * Bytes go in through update and finish ends the digest; a failure on the way sets the flag, after
 * which update ignores its input and finish writes zeros. toHexString runs both steps, so bytes
 * fed earlier count in its result.
 */
#include "orva3/convert/HashSha256.h"

#include <openssl/evp.h>

#include <cstring>

#include "orva3/UtilityFormat.h"

namespace orva3::convert {

namespace {

constexpr unsigned int DIGEST_LENGTH = 32;

EVP_MD_CTX* freshContext() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // A context that cannot be initialised is freed and reported as null, the one sign of failure
    // the methods test for.
    if (context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        context = nullptr;
    }
    return context;
}

}  // namespace

HashSha256::HashSha256() : context_(freshContext()), spent_(false) {}

HashSha256::HashSha256(const HashSha256& other) : Object(other), context_(EVP_MD_CTX_new()), spent_(other.spent_) {
    // The copy takes over the bytes digested so far and can go on separately; if that state cannot
    // be copied, it starts out spent.
    if (context_ != nullptr && (other.context_ == nullptr || EVP_MD_CTX_copy_ex(context_, other.context_) != 1))
        spent_ = true;
}

HashSha256& HashSha256::operator=(const HashSha256& other) {
    if (this != &other) {
        Object::operator=(other);
        spent_ = other.spent_;
        if (context_ == nullptr || other.context_ == nullptr || EVP_MD_CTX_copy_ex(context_, other.context_) != 1)
            spent_ = true;
    }
    return *this;
}

HashSha256::~HashSha256() { EVP_MD_CTX_free(context_); }

void HashSha256::update(const unsigned char* data, std::uint64_t length) {
    if (context_ == nullptr || spent_ || length == 0) return;
    if (EVP_DigestUpdate(context_, data, static_cast<std::size_t>(length)) != 1) spent_ = true;
}

void HashSha256::finish(unsigned char* digest) {
    unsigned int length = 0;
    // The caller's buffer must hold 32 bytes, as failure overwrites all of them with zeros.
    if (context_ == nullptr || spent_ || EVP_DigestFinal_ex(context_, digest, &length) != 1 ||
        length != DIGEST_LENGTH)
        std::memset(digest, 0, DIGEST_LENGTH);
    spent_ = true;
}

std::string HashSha256::toHexString(const std::string& text) {
    update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    unsigned char digest[DIGEST_LENGTH];
    finish(digest);
    std::string hex;
    for (unsigned char b : digest) hex += UtilityFormat::format("%02x", static_cast<unsigned>(b));
    return hex;
}

}  // namespace orva3::convert
