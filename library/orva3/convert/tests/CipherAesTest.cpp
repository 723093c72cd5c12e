/*
 * Checks the AES code from single blocks up to whole texts. Published FIPS-197 values pin down the
 * block cipher and the key schedule, and the round steps are checked by undoing them. The ECB and
 * text layers are then tested for lengths, zero filling, zero bytes and unusual round counts. Most
 * keys and blocks are simple counting bytes, so expected positions can be read off directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orva3/convert/CipherAes.h"

using orva3::convert::CipherAes;

namespace {

std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    // Takes two digits per byte; an odd digit at the end is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::vector<unsigned char> counting(int n) {
    std::vector<unsigned char> out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(i));
    return out;
}

// Copies the words as they lie in memory, so the expected hex strings compare stored bytes and not
// integer values.
std::vector<unsigned char> scheduleBytes(const std::uint32_t* schedule, int words) {
    std::vector<unsigned char> out(4 * words);
    std::memcpy(out.data(), schedule, out.size());
    return out;
}

// Shared by the tests and constant; a test that needs another key changes a copy.
const std::vector<unsigned char> KEY256 = counting(32);

}  // namespace

TEST(CipherAes, BlocksReproduceTheStandardsExamples) {
    // FIPS-197 Appendix C: the same plain block under 128, 192 and 256-bit keys.
    const std::vector<unsigned char> plain = fromHex("00112233445566778899aabbccddeeff");
    const struct {
        int nk;
        const char* cipher;
    } cases[] = {
        {4, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {6, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {8, "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> key = counting(4 * c.nk);
        // Gives 10, 12 and 14 rounds for 4, 6 and 8 key words. The schedule takes 4 * (nr + 1)
        // words, so 44, 52 and 60, and the array fits the largest.
        const int nr = c.nk + 6;
        std::uint32_t schedule[60];
        CipherAes::expandKey(key.data(), schedule, c.nk, nr);
        std::vector<unsigned char> block = plain;
        unsigned char scratch[16];
        // Works in place: block now holds the cipher bytes that the decryption below starts from.
        // Both calls return the number of rounds.
        EXPECT_EQ(CipherAes::encryptBlock(block.data(), schedule, scratch, nr), nr);
        EXPECT_EQ(block, fromHex(c.cipher)) << c.nk;
        EXPECT_EQ(CipherAes::decryptBlock(block.data(), schedule, scratch, nr), nr);
        EXPECT_EQ(block, plain) << c.nk;
        // The ECB layer gives the same single block.
        EXPECT_EQ(CipherAes::encryptEcb(plain, key.data(), c.nk, 6), fromHex(c.cipher));
    }
}

TEST(CipherAes, KeyExpansionMatchesTheStandard) {
    // FIPS-197 Appendix A.1 (128-bit) and A.3 (256-bit): first derived and last words.
    std::uint32_t schedule[60];
    const std::vector<unsigned char> key128 = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    CipherAes::expandKey(key128.data(), schedule, 4, 10);
    // Ten rounds need 4 * 11 = 44 words. The first 16 bytes are the key itself, bytes 16 to 19 the
    // first derived word, and the last four bytes word 43.
    const std::vector<unsigned char> bytes128 = scheduleBytes(schedule, 44);
    EXPECT_EQ(std::vector<unsigned char>(bytes128.begin(), bytes128.begin() + 16), key128);
    EXPECT_EQ(std::vector<unsigned char>(bytes128.begin() + 16, bytes128.begin() + 20), fromHex("a0fafe17"));
    EXPECT_EQ(std::vector<unsigned char>(bytes128.end() - 4, bytes128.end()), fromHex("b6630ca6"));

    const std::vector<unsigned char> key256 =
        fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    CipherAes::expandKey(key256.data(), schedule, 8, 14);
    const std::vector<unsigned char> bytes256 = scheduleBytes(schedule, 60);
    // The key fills words 0 to 7, so the first derived word starts at byte 4 * 8 = 32.
    EXPECT_EQ(std::vector<unsigned char>(bytes256.begin() + 32, bytes256.begin() + 36), fromHex("9ba35411"));
    // Word 12, halfway through an eight-word group, where keys longer than six words get an
    // additional S-box substitution without rotation.
    EXPECT_EQ(std::vector<unsigned char>(bytes256.begin() + 48, bytes256.begin() + 52), fromHex("a8b09c1a"));
    EXPECT_EQ(std::vector<unsigned char>(bytes256.end() - 4, bytes256.end()), fromHex("706c631e"));
}

TEST(CipherAes, WordAndFieldHelpers) {
    const std::vector<unsigned char> word = fromHex("09cf4f3c");
    std::uint32_t value;
    // Copied bytewise so that the word has the schedule's memory layout; the rotation then moves
    // the first stored byte to the end, whatever the machine's byte order.
    std::memcpy(&value, word.data(), 4);
    const std::uint32_t rotated = CipherAes::rotWord(value);
    EXPECT_EQ(scheduleBytes(&rotated, 1), fromHex("cf4f3c09"));
    const std::uint32_t substituted = CipherAes::subWord(rotated);
    EXPECT_EQ(scheduleBytes(&substituted, 1), fromHex("8a84eb01"));

    EXPECT_EQ(CipherAes::gfMultiply(0x57, 0x02), 0xae);
    // Multiplying by 3 is doubling plus the value itself, with XOR as the addition: 0xae ^ 0x57 =
    // 0xf9.
    EXPECT_EQ(CipherAes::gfMultiply(0x57, 0x03), 0xf9);
    // 0x0e is 8 + 4 + 2, and the products are 0x8e, 0x47 and 0xae. The two 0x57 terms cancel each
    // other.
    EXPECT_EQ(CipherAes::gfMultiply(0x57, 0x0e), 0x57 ^ 0xae ^ 0x47 ^ 0x8e ^ 0x57);  // x2 ^ x4 ^ x8
    EXPECT_EQ(CipherAes::gfMultiply(0x57, 0x00), 0);
    EXPECT_EQ(CipherAes::gfMultiply(0x57, 0x01), 0x57);
    // 0x0b is 0x08 ^ 0x03, and multiplication in the field distributes over XOR.
    EXPECT_EQ(CipherAes::gfMultiply(0xff, 0x0b), CipherAes::gfMultiply(0xff, 0x08) ^ CipherAes::gfMultiply(0xff, 0x03));
}

TEST(CipherAes, RoundStepsUndoEachOther) {
    std::vector<unsigned char> state = counting(16);
    const std::vector<unsigned char> original = state;
    unsigned char scratch[16];
    CipherAes::shiftRows(state.data(), scratch);
    // Row 1 moves left by one: column 0 now holds what column 1 held.
    EXPECT_EQ(CipherAes::byteAt(state.data(), 1), 5);
    EXPECT_EQ(CipherAes::byteAt(state.data(), 0), 0);
    CipherAes::invShiftRows(state.data(), scratch);
    EXPECT_EQ(state, original);
    // Each pair starts from the state the pair before it restored, so a step that is not undone
    // also shows up in the later checks.
    CipherAes::mixColumns(state.data());
    CipherAes::invMixColumns(state.data());
    EXPECT_EQ(state, original);
    CipherAes::subBytes(state.data());
    // The first byte of the counting state is 0, and the S-box maps 0 to 0x63.
    EXPECT_EQ(state[0], 0x63);
    CipherAes::invSubBytes(state.data());
    EXPECT_EQ(state, original);
}

TEST(CipherAes, EcbLengthsAndZeroFilledLastBlock) {
    // Pairs of input and output length. Lengths round up to a multiple of 16, as 17 to 32, while 0
    // and exact multiples stay as they are: no padding block is added.
    const int lengths[][2] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}};
    for (const auto& l : lengths) {
        EXPECT_EQ(CipherAes::encryptEcb(counting(l[0]), KEY256.data(), 8, 6).size(), static_cast<std::size_t>(l[1]));
        // Decryption also accepts input that is not a whole number of blocks and fills it up in
        // the same way.
        EXPECT_EQ(CipherAes::decryptEcb(counting(l[0]), KEY256.data(), 8, 6).size(), static_cast<std::size_t>(l[1]));
    }
    // A short last block is the bytes followed by zeros.
    std::vector<unsigned char> twenty = counting(20);
    const std::vector<unsigned char> out = CipherAes::decryptEcb(twenty, KEY256.data(), 8, 6);
    // Stops the test on a wrong size, since the iterators below reach 16 bytes into the result.
    ASSERT_EQ(out.size(), 32u);
    std::vector<unsigned char> second(twenty.begin() + 16, twenty.end());
    // Bytes 16 to 19 followed by twelve zeros, built by hand to compare with the second block of
    // the longer input.
    second.resize(16, 0);
    const std::vector<unsigned char> alone = CipherAes::decryptEcb(second, KEY256.data(), 8, 6);
    EXPECT_EQ(std::vector<unsigned char>(out.begin() + 16, out.end()), alone);
    // ECB: equal blocks give equal cipher blocks, no chaining.
    const std::vector<unsigned char> twice = CipherAes::encryptEcb(std::vector<unsigned char>(32, 0x41), KEY256.data(), 8, 6);
    EXPECT_TRUE(std::equal(twice.begin(), twice.begin() + 16, twice.begin() + 16));
}

TEST(CipherAes, TextRoundTripsUpToTheFirstZeroByte) {
    const struct {
        std::string text;
        std::string back;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"0123456789abcdef", "0123456789abcdef"},  // exactly one block, no terminator inside
        {"0123456789abcdefg", "0123456789abcdefg"},
        {"パスワード表示", "パスワード表示"},
        {std::string("ab\0cd", 5), "ab"},
        {std::string("\0abc", 4), ""},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> cipher = CipherAes::encrypt(c.text, KEY256.data());
        // The cipher length follows the full text, zero bytes included: five bytes with a zero in
        // the middle still give one block of 16. Only the way back ends at the zero.
        EXPECT_EQ(cipher.size(), (c.text.size() + 15) / 16 * 16);
        EXPECT_EQ(CipherAes::decrypt(cipher, KEY256.data()), c.back);
    }
    // A zero byte inside the key is key material.
    std::vector<unsigned char> other = KEY256;
    // The changed key has its zero at byte 5 and 1 at byte 0, where the shared key starts with a
    // zero.
    other[5] = 0;
    other[0] = 1;
    EXPECT_NE(CipherAes::encrypt("secret", other.data()), CipherAes::encrypt("secret", KEY256.data()));
    EXPECT_EQ(CipherAes::decrypt(CipherAes::encrypt("secret", other.data()), other.data()), "secret");
    EXPECT_EQ(CipherAes::decrypt({}, KEY256.data()), "");
}

TEST(CipherAes, RoundCountsTheScheduleCannotHoldGiveNothing) {
    // The schedule buffer holds 14 rounds; anything more would overrun it.
    EXPECT_TRUE(CipherAes::encryptEcb(counting(16), KEY256.data(), 8, 7).empty());
    EXPECT_TRUE(CipherAes::decryptEcb(counting(16), KEY256.data(), 9, 5).empty());
    EXPECT_EQ(CipherAes::encryptEcb(counting(16), KEY256.data(), 8, 6).size(), 16u);
}

TEST(CipherAes, MoreRoundsThanTheKeyLengthsStandardCountGoOnPastTheTenRoundConstants) {
    // Nk 4 with 14 rounds needs Rcon[11] to Rcon[14], Nk 5 with 14 rounds
    // Rcon[11]: x^(j-1) in GF(2^8) goes on 6c, d8, ab, 4d. Last schedule words
    // worked out by hand from that definition.
    std::uint32_t schedule[60];
    const std::vector<unsigned char> key128 = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    CipherAes::expandKey(key128.data(), schedule, 4, 14);
    std::vector<unsigned char> bytes = scheduleBytes(schedule, 60);
    // Byte 176 is word 44, the first to use Rcon[11], because a four-word key takes a new constant
    // at every fourth word and 44 / 4 = 11.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 176, bytes.begin() + 180), fromHex("47eadde6"));
    EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 4, bytes.end()), fromHex("1b596a0f"));

    // With five key words a constant is due at every fifth word, so the last one falls at word 55,
    // as 55 / 5 = 11.
    CipherAes::expandKey(counting(20).data(), schedule, 5, 14);
    bytes = scheduleBytes(schedule, 60);
    EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 4, bytes.end()), fromHex("0013212d"));

    // The ECB layer serves these counts and undoes its own blocks.
    for (const auto& [nk, offset] : {std::pair{4, 7}, std::pair{4, 10}, std::pair{5, 8}, std::pair{5, 9}}) {
        const std::vector<unsigned char> cipher = CipherAes::encryptEcb(counting(16), KEY256.data(), nk, offset);
        ASSERT_EQ(cipher.size(), 16u) << nk << "+" << offset;
        EXPECT_EQ(CipherAes::decryptEcb(cipher, KEY256.data(), nk, offset), counting(16)) << nk << "+" << offset;
    }
}
