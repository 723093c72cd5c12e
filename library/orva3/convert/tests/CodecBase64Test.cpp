/*
 * Tests Base64 in both directions: known pairs, round trips over many lengths, and text that is
 * malformed or padded in the middle. Decoding is expected to work group by group and, at a fault,
 * to keep the bytes of the groups before it instead of failing as a whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orva3/convert/CodecBase64.h"

using orva3::convert::CodecBase64;

namespace {

std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(CodecBase64, EncodesAndDecodesTheStandardVectors) {
    // RFC 4648, section 10, and the three groups of "Man".
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"M", "TQ=="},
        {"Ma", "TWE="},    {"Man", "TWFu"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodecBase64::encode(bytesOf(c.plain)), c.encoded) << c.plain;
        EXPECT_EQ(CodecBase64::decode(c.encoded), bytesOf(c.plain)) << c.encoded;
    }
}

TEST(CodecBase64, EveryByteValueRoundTrips) {
    std::vector<unsigned char> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(255 - i));
    // The lengths 0, 37, 74 up to 222 leave remainders 0, 1 and 2 modulo 3 in turn, so each kind
    // of last group occurs.
    for (std::size_t n = 0; n <= all.size(); n += 37) {
        const std::vector<unsigned char> part(all.begin(), all.begin() + n);
        const std::string text = CodecBase64::encode(part);
        // Every three bytes begun take four characters: 37 bytes make 13 groups, 52 characters.
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        EXPECT_EQ(CodecBase64::decode(text), part);
    }
}

TEST(CodecBase64, LengthsAtGroupEdges) {
    const std::string of57 = CodecBase64::encode(std::vector<unsigned char>(57, 0xA5));
    // 57 bytes are exactly 19 groups, hence 76 characters without padding. One byte more starts a
    // twentieth group with two padding characters, and the exact size of 80 shows that no line
    // break is put in.
    EXPECT_EQ(of57.size(), 76u);
    EXPECT_EQ(of57.find('='), std::string::npos);
    const std::string of58 = CodecBase64::encode(std::vector<unsigned char>(58, 0xA5));
    EXPECT_EQ(of58.size(), 80u);
    EXPECT_EQ(of58.substr(78), "==");
}

TEST(CodecBase64, PaddedGroupsDecodeOneByOne) {
    // Padding ends its own group, not the text, so joined encodings decode to the joined bytes.
    EXPECT_EQ(CodecBase64::decode("TQ==TQ=="), bytesOf("MM"));
    EXPECT_EQ(CodecBase64::decode("TWE=TWFu"), bytesOf("MaMan"));
}

TEST(CodecBase64, MalformedTextDecodesTheWholeGroupsBeforeTheFault) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"TWFuTQ", "Man"},        // short last group is not read
        {"TWFuT", "Man"},
        {"TW", ""},
        {"TWFu-WFu", "Man"},      // character outside the alphabet
        {"TWFuTWF\n", "Man"},
        {"TWFu\0WFu", "Man"},
        {"TWFu=QAA", "Man"},      // '=' too early in its group
        {"TWFuT=AA", "Man"},
        {"TWFuTQ=A", "Man"},      // digit after '='
        {"TWFuTWFu", "ManMan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodecBase64::decode(c.text), bytesOf(c.bytes)) << c.text;
    }
    // An embedded zero byte is a character outside the alphabet, too.
    EXPECT_EQ(CodecBase64::decode(std::string("TWFu\0WFu", 8)), bytesOf("Man"));
}

TEST(CodecBase64, IndexOfFollowsTheAlphabet) {
    EXPECT_EQ(CodecBase64::indexOf('A'), 0);
    EXPECT_EQ(CodecBase64::indexOf('a'), 26);
    EXPECT_EQ(CodecBase64::indexOf('0'), 52);
    EXPECT_EQ(CodecBase64::indexOf('+'), 62);
    EXPECT_EQ(CodecBase64::indexOf('/'), 63);
    // Padding has a value of its own, one past the digits 0 to 63, which sets it apart from the -1
    // of characters outside the alphabet.
    EXPECT_EQ(CodecBase64::indexOf('='), 64);
    EXPECT_EQ(CodecBase64::indexOf('-'), -1);
    EXPECT_EQ(CodecBase64::indexOf('\0'), -1);
    // A byte above 0x7F is negative where char is signed, and it must still come out as outside
    // the alphabet.
    EXPECT_EQ(CodecBase64::indexOf('\x82'), -1);
}
