/*
 * Checks SHA-256 against fixed digests, then its handling of raw bytes, pieces, hex form and class
 * name. The sha256 helper hashes a whole string with a new object, and the piecewise test compares
 * update and finish against it. That reference is itself held to the fixed digests by the first
 * test.
 */
#include <gtest/gtest.h>

#include <string>

#include "orva3/convert/HashSha256.h"

using orva3::convert::HashSha256;

namespace {

std::string sha256(const std::string& text) { return HashSha256().toHexString(text); }

// Reads exactly 32 bytes and writes the high half of each first, so 0xBA becomes "ba".
std::string hexOf(const unsigned char* digest) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 32; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

}  // namespace

TEST(HashSha256, StandardDigests) {
    // FIPS 180 examples, and the lengths where the closing bytes fit in the
    // last block or need one more.
    const struct {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(57, 'a'), "f13b2d724659eb3bf47f2dd6af1accc87b81f09f59f2b75e5c0bed6589dfe8c6"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // The length labels a failure, since the text itself may be a million characters.
        EXPECT_EQ(sha256(c.text), c.hex) << c.text.size();
    }
}

TEST(HashSha256, ShiftJisTextIsHashedAsItsBytes) {
    // "表示" is 95 5C 8E A6; the 0x5C trail byte is data, no terminator is added.
    EXPECT_EQ(sha256("表示"), "1d0d0e884f582e51b490783443c15692de911d3ab0bcf9b2df83ec5fc9e0fb42");
    // Holds only if the compiler stores the literal as Shift_JIS; in UTF-8 it would be six bytes
    // and both checks on it would fail.
    EXPECT_EQ(sha256(std::string("\x95\x5C\x8E\xA6")), sha256("表示"));
    // The explicit length 2 keeps the zero byte in the string; built from the bare literal it
    // would stop at "a" and the two inputs would be equal.
    EXPECT_NE(sha256(std::string("a\0", 2)), sha256("a"));
}

TEST(HashSha256, PiecesDigestAsTheJoinedBytes) {
    std::string text;
    // 13 is odd, so the 200 byte values are all different, and a piece that is lost, repeated or
    // out of place changes the input.
    for (int i = 0; i < 200; ++i) text += static_cast<char>(i * 13 + 1);
    // 3 + 61 fills a block, then 65 hashes a whole block and leaves one byte; 1 + 1 + 127 + 63
    // ends on the boundary at 192.
    const unsigned splits[][4] = {{2, 1, 1, 0}, {5, 70, 1, 0}, {3, 61, 65, 1}, {64, 64, 0, 7}, {1, 1, 127, 63}};
    for (const auto& split : splits) {
        HashSha256 hash;
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        unsigned offset = 0;
        for (unsigned n : split) {
            hash.update(data + offset, n);
            offset += n;
        }
        unsigned char digest[32];
        hash.finish(digest);
        EXPECT_EQ(hexOf(digest), sha256(text.substr(0, offset))) << split[0] << "," << split[1] << "," << split[2];
    }
}

TEST(HashSha256, HexIsLowerCaseTwoDigitsPerByte) {
    // The digest of "abc" starts with the byte 0xBA, that of 55 'a' holds 0x0C.
    const std::string hex = sha256(std::string(55, 'a'));
    // Stops the test on a wrong length, because substr(10, 2) throws on a string shorter than 10.
    ASSERT_EQ(hex.size(), 64u);
    // Characters 10 and 11 are the sixth byte, 0x0C, which would lose its zero if digits were not
    // padded.
    EXPECT_EQ(hex.substr(10, 2), "0c");
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(HashSha256, IsALibraryObject) {
    HashSha256 hash;
    // Asked through the base reference, the name must still be that of the derived class.
    orva3::Object& object = hash;
    EXPECT_EQ(object.getClassName(), "orva3::convert::HashSha256");
}
