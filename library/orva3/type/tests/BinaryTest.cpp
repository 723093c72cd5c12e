/*
 * Checks the buffer's contents, return values and capacity through a probe subclass that opens two
 * protected members. Each test builds its own buffers, so no state passes between tests and their
 * order does not matter. Capacities are compared exactly, because growth only to the size needed
 * and a block that stays after removal are both part of the behaviour under test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orva3/type/Binary.h"

namespace {

using orva3::type::Binary;
using Bytes = std::vector<unsigned char>;

// Reaches the capacity and the maximum, which the class keeps to itself.
class BinaryProbe : public Binary {
public:
    explicit BinaryProbe(int capacity) : Binary(capacity) {}
    // Default capacity, holding the bytes given.
    explicit BinaryProbe(const Bytes& bytes) : Binary(0) { addBytes(bytes); }
    int capacity() const { return capacity_; }
    // Changes the limit alone; bytes already held stay, even when there are more of them than the
    // new maximum.
    void setMaximum(int maximum) { maximumLength_ = maximum; }
};

}  // namespace

TEST(BinaryTest, CapacityNotAboveZeroMeans256) {
    for (int asked : {0, -5}) {
        BinaryProbe buffer(asked);
        EXPECT_EQ(256, buffer.capacity()) << asked;
        EXPECT_EQ(0, buffer.getLength()) << asked;
    }
    BinaryProbe small(10);
    EXPECT_EQ(10, small.capacity());
}

TEST(BinaryTest, GrowsToTheExactSizeNeeded) {
    BinaryProbe small(10);
    // Ten bytes fill the block, and the eleventh forces growth to 11 rather than to some rounded
    // or doubled size.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(1, small.append(static_cast<char>(i)));
    }
    EXPECT_EQ(11, small.capacity());
    EXPECT_EQ(11, small.getLength());
    Bytes expected;
    for (int i = 0; i < 11; ++i) {
        expected.push_back(static_cast<unsigned char>(i));
    }
    EXPECT_EQ(expected, small.toVector());

    BinaryProbe large(256);
    std::vector<char> block(300, 'x');
    // A single append larger than the block must grow it in one step, from 256 to 300.
    EXPECT_EQ(300, large.append(block.data(), 300));
    EXPECT_EQ(300, large.capacity());
    EXPECT_EQ(300, large.getLength());
}

TEST(BinaryTest, AppendFormsAgree) {
    // Starting at 4 makes the nine bytes below cross the block's end, so the append forms are
    // checked while growing too.
    BinaryProbe buffer(4);
    EXPECT_EQ(1, buffer.addByte(0xFF));
    EXPECT_EQ(1, buffer.append('A'));
    // The zero byte must not end the data, and values from 0x80 up must come back unchanged.
    EXPECT_EQ(3, buffer.addBytes({0x00, 0x80, 0x7F}));
    EXPECT_EQ(2, buffer.append(Bytes{0x01, 0x02}));
    EXPECT_EQ(2, buffer.append("zz", 2));
    // Appending nothing is a success with 0 bytes, not a refusal with -1.
    EXPECT_EQ(0, buffer.append(Bytes{}));
    EXPECT_EQ(0, buffer.append("ignored", 0));
    EXPECT_EQ((Bytes{0xFF, 'A', 0x00, 0x80, 0x7F, 0x01, 0x02, 'z', 'z'}), buffer.toVector());
}

TEST(BinaryTest, EmptyBufferAnswersMinusOneToCopyAndRemoveAll) {
    BinaryProbe buffer(0);
    unsigned char destination[4] = {9, 9, 9, 9};
    EXPECT_EQ(-1, buffer.copyTo(destination, 4));
    // Position 0 already lies outside an empty buffer, so even a count of 0 is refused.
    EXPECT_EQ(-1, buffer.copyTo(0, destination, 0));
    EXPECT_EQ(-1, buffer.removeAll());
    EXPECT_EQ(-1, buffer.remove(0, 1));
    buffer.clear();
    EXPECT_EQ(0, buffer.getLength());
    EXPECT_EQ(256, buffer.capacity());
    // A refused copy must leave the destination as it was.
    EXPECT_EQ(9, destination[0]);
}

TEST(BinaryTest, CopyToCutsAtTheEnd) {
    BinaryProbe buffer(Bytes{1, 2, 3, 4, 5});
    unsigned char destination[10] = {};
    // With length 5 the position is 3, so two of the ten bytes asked for exist; the 0 left in
    // destination[2] shows that nothing was written after them.
    EXPECT_EQ(2, buffer.copyTo(buffer.getLength() - 2, destination, 10));
    EXPECT_EQ(4, destination[0]);
    EXPECT_EQ(5, destination[1]);
    EXPECT_EQ(0, destination[2]);

    EXPECT_EQ(3, buffer.copyTo(destination, 3));
    EXPECT_EQ(0, std::memcmp(destination, "\x01\x02\x03", 3));
    EXPECT_EQ(5, buffer.copyTo(destination, 10));
    // Position 5 equals the length, one past the last byte, and is refused like a negative one.
    EXPECT_EQ(-1, buffer.copyTo(5, destination, 1));
    EXPECT_EQ(-1, buffer.copyTo(-1, destination, 1));
    EXPECT_EQ(5, buffer.getLength());
}

TEST(BinaryTest, RemoveClosesTheGapAndKeepsTheBlock) {
    struct Case {
        int position, count, result;
        Bytes left;
    };
    // Position 4 is just past the four bytes and fails, while position 3 removes the last one. A
    // count of 100 from position 2 is cut to the two bytes there, and a count of 0 succeeds with
    // 0.
    const Case cases[] = {
        {1, 2, 2, {0x0A, 0x0D}},
        {4, 1, -1, {0x0A, 0x0B, 0x0C, 0x0D}},
        {-1, 1, -1, {0x0A, 0x0B, 0x0C, 0x0D}},
        {0, 1, 1, {0x0B, 0x0C, 0x0D}},
        {3, 1, 1, {0x0A, 0x0B, 0x0C}},
        {2, 100, 2, {0x0A, 0x0B}},
        {0, 0, 0, {0x0A, 0x0B, 0x0C, 0x0D}},
    };
    for (const Case& c : cases) {
        BinaryProbe buffer(Bytes{0x0A, 0x0B, 0x0C, 0x0D});
        EXPECT_EQ(c.result, buffer.remove(c.position, c.count)) << c.position << "," << c.count;
        EXPECT_EQ(c.left, buffer.toVector()) << c.position << "," << c.count;
        EXPECT_EQ(256, buffer.capacity());
    }

    BinaryProbe buffer(Bytes{1, 2, 3});
    EXPECT_EQ(3, buffer.removeAll());
    EXPECT_EQ(0, buffer.getLength());
    EXPECT_EQ(256, buffer.capacity());
}

TEST(BinaryTest, NonsenseCountsAndPointersAreRefused) {
    BinaryProbe buffer(Bytes{1, 2, 3});
    unsigned char destination[4] = {};
    EXPECT_EQ(-1, buffer.append("abc", -1));
    EXPECT_EQ(-1, buffer.append(nullptr, 3));
    EXPECT_EQ(-1, buffer.remove(0, -1));
    EXPECT_EQ(-1, buffer.copyTo(0, destination, -1));
    EXPECT_EQ(-1, buffer.copyTo(0, nullptr, 2));
    // After the refusals above, contents and capacity must be exactly as they were built.
    EXPECT_EQ((Bytes{1, 2, 3}), buffer.toVector());
    EXPECT_EQ(256, buffer.capacity());
}

TEST(BinaryTest, MaximumKeepsWhatFitsAndDropsTheRest) {
    BinaryProbe buffer(4);
    buffer.setMaximum(5);
    EXPECT_EQ(3, buffer.append("abc", 3));
    // Three of the five allowed bytes are held, so only "de" fits and the answer is 2. Once full,
    // the next append answers 0 rather than -1.
    EXPECT_EQ(2, buffer.append("defg", 4));
    EXPECT_EQ(0, buffer.append("h", 1));
    EXPECT_EQ((Bytes{'a', 'b', 'c', 'd', 'e'}), buffer.toVector());
    EXPECT_EQ(5, buffer.capacity());
}

TEST(BinaryTest, InitializeAndReleaseRestartTheBuffer) {
    BinaryProbe buffer(Bytes{1, 2, 3});
    // This maximum is below the three bytes appended after the restart, so their full count proves
    // that initialize lifted it.
    buffer.setMaximum(2);
    buffer.initialize(16);
    EXPECT_EQ(0, buffer.getLength());
    EXPECT_EQ(16, buffer.capacity());
    EXPECT_EQ(3, buffer.append("xyz", 3));  // no maximum any more

    buffer.release();
    EXPECT_EQ(0, buffer.getLength());
    EXPECT_EQ(-1, buffer.removeAll());
    // A released buffer becomes usable again through initialize, which applies the same default of
    // 256 as the constructor.
    buffer.initialize(-1);
    EXPECT_EQ(256, buffer.capacity());
}

TEST(BinaryTest, HexDumpGroupsByEight) {
    BinaryProbe empty(0);
    EXPECT_EQ("", empty.toString("|", " ", "", ""));

    BinaryProbe nine(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The byte separator follows the eighth byte before the group separator appears, hence " |",
    // and it also trails the last byte.
    EXPECT_EQ("01 02 03 04 05 06 07 08 |09 ", nine.toString("|", " ", "", ""));
    EXPECT_EQ(nine.toString("|", " ", "c", "d"), nine.describe("|", " ", "c", "d"));

    BinaryProbe sixteen(Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    // Sixteen bytes fill two groups exactly, and no group separator follows the second.
    EXPECT_EQ("0001020304050607\n08090A0B0C0D0E0F", sixteen.toString("\n", "", "", ""));

    BinaryProbe high(Bytes{0xAB, 0xFF, 0x0A});
    EXPECT_EQ("AB:FF:0A:", high.toString("", ":", "", ""));
}
