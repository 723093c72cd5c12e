#include "orva3/convert/HashSha256.h"

#include "orva3/UtilityFormat.h"

namespace orva3::convert {

namespace {

const std::uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// A byte's place in its big-endian block word.
inline std::uint32_t placed(unsigned char byte, std::uint32_t position) {
    return static_cast<std::uint32_t>(byte) << (24 - 8 * (position % 4));
}

}  // namespace

HashSha256::HashSha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      words_{},
      position_(0),
      bitsLow_(0),
      bitsHigh_(0) {}

HashSha256::~HashSha256() = default;

void HashSha256::expand() {
    for (int j = 16; j < 64; ++j) {
        const std::uint32_t s0 = rotr(words_[j - 15], 7) ^ rotr(words_[j - 15], 18) ^ (words_[j - 15] >> 3);
        const std::uint32_t s1 = rotr(words_[j - 2], 17) ^ rotr(words_[j - 2], 19) ^ (words_[j - 2] >> 10);
        words_[j] = s1 + words_[j - 7] + s0 + words_[j - 16];
    }
}

void HashSha256::transform() {
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int t = 0; t < 64; ++t) {
        const std::uint32_t sum1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        const std::uint32_t choose = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + sum1 + choose + ROUND_CONSTANTS[t] + words_[t];
        const std::uint32_t sum0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = sum0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void HashSha256::update(const unsigned char* data, std::uint64_t length) {
    std::uint64_t i = 0;
    while (i < length) {
        // Bytes taken in this pass, at most one block, so the bit count's
        // 32-bit product never overflows.
        std::uint32_t taken = 0;
        while (position_ % 4 != 0 && i < length) {
            words_[position_ / 4] |= placed(data[i], position_);
            ++i;
            ++position_;
            ++taken;
        }
        while (position_ / 4 < 16 && length - i >= 4) {
            words_[position_ / 4] |= (static_cast<std::uint32_t>(data[i]) << 24) |
                                     (static_cast<std::uint32_t>(data[i + 1]) << 16) |
                                     (static_cast<std::uint32_t>(data[i + 2]) << 8) |
                                     static_cast<std::uint32_t>(data[i + 3]);
            i += 4;
            position_ += 4;
            taken += 4;
        }
        while (position_ < 64 && i < length) {
            words_[position_ / 4] |= placed(data[i], position_);
            ++i;
            ++position_;
            ++taken;
        }
        if (position_ == 64) {
            expand();
            transform();
            position_ = 0;
            for (std::uint32_t& w : words_) w = 0;
        }
        const std::uint32_t bits = taken * 8;
        bitsLow_ += bits;
        if (bitsLow_ < bits) ++bitsHigh_;
    }
}

void HashSha256::finish(unsigned char* digest) {
    words_[position_ / 4] |= placed(0x80, position_);
    ++position_;
    position_ = (position_ + 3) & ~3u;
    if (position_ > 56) {
        expand();
        transform();
        position_ = 0;
    }
    for (std::uint32_t w = position_ / 4; w < 14; ++w) words_[w] = 0;
    words_[14] = bitsHigh_;
    words_[15] = bitsLow_;
    expand();
    transform();
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<unsigned char>(state_[i] >> 24);
        digest[4 * i + 1] = static_cast<unsigned char>(state_[i] >> 16);
        digest[4 * i + 2] = static_cast<unsigned char>(state_[i] >> 8);
        digest[4 * i + 3] = static_cast<unsigned char>(state_[i]);
    }
    // Spent: keep the position in range so further calls stay in bounds.
    position_ = 0;
}

std::string HashSha256::toHexString(const std::string& text) {
    update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    unsigned char digest[32];
    finish(digest);
    std::string hex;
    for (unsigned char b : digest) hex += UtilityFormat::format("%02x", static_cast<unsigned>(b));
    return hex;
}

}  // namespace orva3::convert
