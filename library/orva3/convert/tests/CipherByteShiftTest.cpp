/*
 * Checks that shifting adds a number to each byte modulo 256 and that unshifting takes it away
 * again. Fixed examples cover wrapping in both directions, and a run over all byte values covers
 * large, negative and extreme shifts.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "orva3/convert/CipherByteShift.h"

using orva3::convert::CipherByteShift;

namespace {

std::vector<unsigned char> everyByte() {
    std::vector<unsigned char> out;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i) out.push_back(static_cast<unsigned char>(i));
    return out;
}

}  // namespace

TEST(CipherByteShift, ShiftsModulo256) {
    const std::vector<unsigned char> all = everyByte();
    EXPECT_EQ(CipherByteShift::shift(all, 0), all);
    EXPECT_EQ(CipherByteShift::shift(all, 256), all);
    EXPECT_EQ(CipherByteShift::shift(all, -256), all);
    EXPECT_EQ(CipherByteShift::shift({0xFF}, 1), std::vector<unsigned char>{0x00});
    EXPECT_EQ(CipherByteShift::unshift({0x00}, 1), std::vector<unsigned char>{0xFF});
    EXPECT_EQ(CipherByteShift::shift({0x10, 0xF0}, 0x20), (std::vector<unsigned char>{0x30, 0x10}));
    // 0x10 - 0x20 is -0x10, which wraps to 0xF0.
    EXPECT_EQ(CipherByteShift::shift({0x10}, -0x20), std::vector<unsigned char>{0xF0});
    EXPECT_TRUE(CipherByteShift::shift({}, 5).empty());
}

TEST(CipherByteShift, UnshiftUndoesShiftForEveryValue) {
    const std::vector<unsigned char> all = everyByte();
    const std::int32_t values[] = {1, 7, 128, 255, 257, -1, -129, 100000, -100000, INT_MAX, INT_MIN, INT_MIN + 1};
    for (std::int32_t value : values) {
        const std::vector<unsigned char> shifted = CipherByteShift::shift(all, value);
        // The first input byte is 0, so its result is the low byte of the shift itself: -129 gives
        // 0x7F.
        EXPECT_EQ(shifted[0], static_cast<unsigned char>(static_cast<std::uint32_t>(value) & 0xFF)) << value;
        EXPECT_EQ(CipherByteShift::unshift(shifted, value), all) << value;
    }
}

TEST(CipherByteShift, ShiftByteKeepsTheLowEightBits) {
    EXPECT_EQ(CipherByteShift::shiftByte(0x10, 0x20) & 0xFF, 0x30);
    EXPECT_EQ(CipherByteShift::shiftByte(0xFF, 0) & 0xFF, 0xFF);
    EXPECT_EQ(CipherByteShift::shiftByte(0xFF, 1) & 0xFF, 0x00);
    // Only the low byte of the shift counts: 0xFF for INT_MAX and 0x00 for INT_MIN, which leaves
    // 0x80 unchanged below.
    EXPECT_EQ(CipherByteShift::shiftByte(0x00, INT_MAX) & 0xFF, 0xFF);
    EXPECT_EQ(CipherByteShift::shiftByte(0x80, INT_MIN) & 0xFF, 0x80);
}
