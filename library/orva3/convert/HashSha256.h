#pragma once
// SHA-256 (FIPS 180), computed by OpenSSL. One object serves one digest:
// construct it, call toHexString once. Logins and the account pages hash
// passwords with it. Not shared between threads.
#include <cstdint>
#include <string>

#include "orva3/Object.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace orva3::convert {

class HashSha256 : public Object {
public:
    HashSha256();
    HashSha256(const HashSha256& other);
    HashSha256& operator=(const HashSha256& other);
    ~HashSha256() override;

    // Feeds bytes, any length; pieces fed one after another digest as the
    // joined bytes.
    void update(const unsigned char* data, std::uint64_t length);
    // Writes the 32 digest bytes. The object is spent: feeding or finishing
    // it again gives no meaningful digest (zeros).
    void finish(unsigned char* digest);
    // 64 lower-case hex digits of the digest of the text's bytes.
    std::string toHexString(const std::string& text);

private:
    EVP_MD_CTX* context_;
    bool spent_;
};

}  // namespace orva3::convert
