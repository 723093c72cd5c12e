#pragma once
// SHA-1 (FIPS 180) over a caller-owned context. The password store marks
// every stored password with the digest of its origin text. The one-call
// digests compute with OpenSSL.
#include <cstdint>
#include <string>
#include <vector>

namespace orva3::convert {

struct HashSha1Context {
    std::uint32_t countLow;   // bytes fed, low 32 bits
    std::uint32_t countHigh;  // bytes fed, high 32 bits
    std::uint32_t state[5];
    unsigned char buffer[64];  // the block begun
};

class HashSha1 {
public:
    static std::uint32_t getBigEndian32(const unsigned char* bytes, int offset);
    static void putBigEndian32(std::uint32_t value, unsigned char* bytes, int offset);

    static void init(HashSha1Context& context);
    static void transform(HashSha1Context& context, const unsigned char* block);
    // Any length: the byte count is kept in 64 bits.
    static void update(HashSha1Context& context, const unsigned char* data, std::uint64_t length);
    static void finish(HashSha1Context& context, unsigned char* digest);

    // The 20 digest bytes of the text's bytes (no terminator); empty only
    // when OpenSSL fails.
    static std::vector<unsigned char> digest(const std::string& text);
    // The same as 40 lower-case hex digits.
    static std::string toHexString(const std::string& text);
};

}  // namespace orva3::convert
