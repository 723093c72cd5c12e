/*
 * Computes SHA-1 in two separate ways: in pieces over a caller's context, or in one OpenSSL call
 * for a whole string. In the first, init comes before any update; update collects bytes in the
 * context's buffer and passes full 64-byte blocks to transform, which mixes them into the five
 * state words. finish pads through update itself and so alters the context, which needs init again
 * before another message.
 */
#include "orva3/convert/HashSha1.h"

#include <openssl/evp.h>

#include <cstring>

#include "orva3/UtilityFormat.h"

namespace orva3::convert {

namespace {

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the callers here
// use 1, 5 and 30.
inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

std::uint32_t HashSha1::getBigEndian32(const unsigned char* bytes, int offset) {
    // Widened before the shift, because a byte promotes to signed int and 0x80 << 24 does not fit
    // there.
    return (static_cast<std::uint32_t>(bytes[offset]) << 24) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 8) | static_cast<std::uint32_t>(bytes[offset + 3]);
}

void HashSha1::putBigEndian32(std::uint32_t value, unsigned char* bytes, int offset) {
    bytes[offset] = static_cast<unsigned char>(value >> 24);
    bytes[offset + 1] = static_cast<unsigned char>(value >> 16);
    bytes[offset + 2] = static_cast<unsigned char>(value >> 8);
    bytes[offset + 3] = static_cast<unsigned char>(value);
}

void HashSha1::init(HashSha1Context& context) {
    context.countLow = 0;
    context.countHigh = 0;
    context.state[0] = 0x67452301;
    context.state[1] = 0xEFCDAB89;
    context.state[2] = 0x98BADCFE;
    context.state[3] = 0x10325476;
    context.state[4] = 0xC3D2E1F0;
    std::memset(context.buffer, 0, sizeof context.buffer);
}

void HashSha1::transform(HashSha1Context& context, const unsigned char* block) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = getBigEndian32(block, 4 * t);
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    std::uint32_t a = context.state[0], b = context.state[1], c = context.state[2], d = context.state[3],
                  e = context.state[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // Needs the old a to e, so it is worked out before the five words move along.
        const std::uint32_t temp = rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    // Added, not assigned: the state carries the result of earlier blocks into the next.
    context.state[0] += a;
    context.state[1] += b;
    context.state[2] += c;
    context.state[3] += d;
    context.state[4] += e;
}

void HashSha1::update(HashSha1Context& context, const unsigned char* data, std::uint64_t length) {
    if (length == 0) return;
    const unsigned used = context.countLow & 63;
    const std::uint32_t low = static_cast<std::uint32_t>(length);
    context.countLow += low;
    // A wrapped low word ends up smaller than what was added: 0xFFFFFFF0 plus 0x20 gives 0x10, so
    // one is carried into the high word.
    context.countHigh += static_cast<std::uint32_t>(length >> 32) + (context.countLow < low ? 1u : 0u);

    std::uint64_t offset = 0;
    unsigned position = used;
    // With 60 bytes held and 10 new ones, 4 complete the block and 6 start the next; with only 3
    // new ones nothing is transformed and they go in at position 60.
    if (used > 0 && length >= 64 - used) {
        std::memcpy(context.buffer + used, data, 64 - used);
        transform(context, context.buffer);
        offset = 64 - used;
        position = 0;
    }
    if (position == 0) {
        for (; length - offset >= 64; offset += 64) transform(context, data + offset);
    }
    if (offset < length) std::memcpy(context.buffer + position, data + offset, static_cast<std::size_t>(length - offset));
}

void HashSha1::finish(HashSha1Context& context, unsigned char* digest) {
    unsigned char length[8];
    // The length in bits, taken before the padding because update counts the padding bytes too.
    const std::uint32_t high = (context.countHigh << 3) | (context.countLow >> 29);
    const std::uint32_t low = context.countLow << 3;
    putBigEndian32(high, length, 0);
    putBigEndian32(low, length, 4);

    static const unsigned char padding[64] = {0x80};
    const unsigned used = context.countLow & 63;
    // Fills up to 56 modulo 64, leaving room for the 8 length bytes: 3 used bytes take 53 of
    // padding, 56 take 64 and so a further block.
    update(context, padding, used < 56 ? 56 - used : 120 - used);
    update(context, length, 8);
    for (int i = 0; i < 5; ++i) putBigEndian32(context.state[i], digest, 4 * i);
}

std::vector<unsigned char> HashSha1::digest(const std::string& text) {
    // OpenSSL's SHA-1; the context functions above are the standard's own
    // description, for callers that feed pieces.
    std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), out.data(), &length, EVP_sha1(), nullptr) != 1) length = 0;
    out.resize(length);
    return out;
}

std::string HashSha1::toHexString(const std::string& text) {
    std::string hex;
    for (unsigned char b : digest(text)) hex += UtilityFormat::format("%02x", static_cast<unsigned>(b));
    return hex;
}

}  // namespace orva3::convert
