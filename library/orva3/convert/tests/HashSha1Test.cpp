/*
 * Checks the SHA-1 code against fixed digests, then checks that hashing in pieces agrees with
 * hashing in one call, and last the byte-order helpers. The piecewise test takes the one-call
 * digest as its reference, and each round starts from a newly initialised context.
 */
#include <gtest/gtest.h>

#include <string>

#include "orva3/convert/HashSha1.h"

using orva3::convert::HashSha1;
using orva3::convert::HashSha1Context;

// SHA-1 closes the input with one 0x80 byte and an 8-byte length, so 55 bytes fill one block
// exactly (55 + 9 = 64) while 56 need a second; 119 fill two blocks exactly.
TEST(HashSha1, StandardDigests) {
    const struct {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(57, 'a'), "f08f24908d682555111be7ff6f004e78283d989a"},
        {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HashSha1::toHexString(c.text), c.hex) << c.text.size();
    }
    EXPECT_EQ(HashSha1::digest("abc").size(), 20u);
}

TEST(HashSha1, PiecesDigestAsTheJoinedBytes) {
    std::string text;
    for (int i = 0; i < 76; ++i) text += static_cast<char>(i * 7);
    // 63 then 1 fills the block exactly, 64 then 0 adds an empty piece on a block boundary, and 5
    // then 70 completes a block and leaves 11 bytes over.
    const unsigned splits[][3] = {{2, 1, 1}, {5, 70, 1}, {63, 1, 12}, {64, 0, 12}, {1, 74, 1}};
    for (const auto& split : splits) {
        HashSha1Context context;
        HashSha1::init(context);
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        unsigned offset = 0;
        for (unsigned n : split) {
            HashSha1::update(context, data + offset, n);
            offset += n;
        }
        std::vector<unsigned char> digest(20);
        HashSha1::finish(context, digest.data());
        EXPECT_EQ(digest, HashSha1::digest(text.substr(0, offset))) << split[0] << "," << split[1];
    }
}

TEST(HashSha1, BigEndianHelpers) {
    // 0xAA and 0xBB are guards around the four bytes at offset 1, so a write that strays to either
    // side shows.
    unsigned char bytes[6] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0xBB};
    EXPECT_EQ(HashSha1::getBigEndian32(bytes, 1), 0x01020304u);
    HashSha1::putBigEndian32(0xDEADBEEF, bytes, 1);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[1], 0xDE);
    EXPECT_EQ(bytes[4], 0xEF);
    EXPECT_EQ(bytes[5], 0xBB);
}
