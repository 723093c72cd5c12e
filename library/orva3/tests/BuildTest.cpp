#include <gtest/gtest.h>
#include <string>

// The compiler turns every literal into Shift_JIS; the whole system relies on it.
TEST(Build, LiteralsAreShiftJis) {
    EXPECT_EQ(std::string("停止　"), std::string("\x92\xE2\x8E\x7E\x81\x40"));
    EXPECT_EQ(std::string("表"), std::string("\x95\x5C"));
}
