/*
 * Checks the string constants and digit tables byte for byte. The Japanese tables are compared
 * with explicit Shift_JIS bytes, so the expected values don't depend on the encoding this source
 * is saved in. The last test runs the initialization again on the shared tables and expects the
 * contents it copied beforehand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orva3/define/DefineString.h"

using orva3::define::DefineString;

namespace {

// Takes unsigned char because values such as 0x97 don't fit a signed char, and a braced list
// rejects a narrowing conversion at compile time. The range constructor then converts each byte to
// char.
std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

}  // namespace

TEST(DefineString, TextsHoldTheirBytes)
{
    EXPECT_EQ(DefineString::STRING_TRUE, "TRUE");
    EXPECT_EQ(DefineString::STRING_FALSE, "FALSE");
    EXPECT_EQ(DefineString::STRING_LF, std::string(1, '\x0A'));
    EXPECT_EQ(DefineString::STRING_CR, std::string(1, '\x0D'));
    // Two bytes, CR first.
    EXPECT_EQ(DefineString::STRING_CRLF, std::string("\x0D\x0A"));
    EXPECT_EQ(DefineString::STRING_TAB, std::string(1, '\x09'));
    EXPECT_EQ(DefineString::STRING_PLUS, "+");
    EXPECT_EQ(DefineString::STRING_MINUS, "-");
    EXPECT_EQ(DefineString::STRING_SPACE, " ");
    EXPECT_EQ(DefineString::STRING_PERIOD, ".");
}

TEST(DefineString, NumbersHoldBeforeAnyCodeRuns)
{
    static_assert(DefineString::TRIM_LEFT == 1 && DefineString::TRIM_RIGHT == 2);
    static_assert(DefineString::TRIM_BOTH == 3 && DefineString::TRIM_ALL == 4);
    static_assert(DefineString::NUMBER_SIGN == 2 && DefineString::NUMBER_NORMAL == 4);
    // Flags combine without overlapping.
    static_assert((DefineString::NUMBER_SIGN & DefineString::NUMBER_NORMAL) == 0);
}

TEST(DefineString, HexDigitsAreUpperCase)
{
    const std::vector<std::string> expected = {"0", "1", "2", "3", "4", "5", "6", "7",
                                               "8", "9", "A", "B", "C", "D", "E", "F"};
    EXPECT_EQ(DefineString::HEX_DIGITS, expected);
}

TEST(DefineString, WideDigitsAreShiftJisFullWidth)
{
    // Stops the test on a wrong size, since the loop reads entries 0 to 9 without a check.
    ASSERT_EQ(DefineString::WIDE_DIGITS.size(), 10u);
    for (unsigned char i = 0; i < 10; ++i) {
        // The ten digits are consecutive in Shift_JIS: entry 0 is 82 4F and entry 9 is 82 58. The
        // sum is an int, so it needs the cast back to fit the braced list.
        EXPECT_EQ(DefineString::WIDE_DIGITS[i], bytes({0x82, static_cast<unsigned char>(0x4F + i)})) << int(i);
    }
}

TEST(DefineString, KanjiDigitsAreShiftJis)
{
    const std::vector<std::string> expected = {
        bytes({0x97, 0xEB}), bytes({0x88, 0xEA}), bytes({0x93, 0xF1}), bytes({0x8E, 0x4F}),
        bytes({0x8E, 0x6C}), bytes({0x8C, 0xDC}), bytes({0x98, 0x5A}), bytes({0x8E, 0xB5}),
        bytes({0x94, 0xAA}), bytes({0x8B, 0xE3})};
    EXPECT_EQ(DefineString::KANJI_DIGITS, expected);
}

TEST(DefineString, KanjiUnitsRepeatEveryFourPlaces)
{
    // Ten, hundred and thousand recur in each group of four entries, while entries 4, 8, 12 and 16
    // each hold a unit of their own and entry 0 is empty.
    const std::string ten = bytes({0x8F, 0x5C});
    const std::string hundred = bytes({0x95, 0x53});
    const std::string thousand = bytes({0x90, 0xE7});
    const std::vector<std::string> expected = {
        "",      ten,      hundred, thousand, bytes({0x96, 0x9C}),
        ten,     hundred,  thousand, bytes({0x89, 0xAD}), ten,
        hundred, thousand, bytes({0x92, 0x9B}), ten, hundred,
        thousand, bytes({0x8B, 0x9E}), ten, hundred, thousand};
    EXPECT_EQ(DefineString::KANJI_UNITS, expected);
    // The trail byte of 十 is a backslash byte: a byte-wise search for '\'
    // would split it.
    EXPECT_EQ(DefineString::KANJI_UNITS[1][1], '\\');
}

TEST(DefineString, InitializeAgainLeavesTheSameTables)
{
    // Copies, not references: a reference would follow the table through initialize and compare
    // equal to itself whatever happened.
    const auto hex = DefineString::HEX_DIGITS;
    const auto wide = DefineString::WIDE_DIGITS;
    const auto digits = DefineString::KANJI_DIGITS;
    const auto units = DefineString::KANJI_UNITS;
    DefineString::initialize();
    EXPECT_EQ(DefineString::HEX_DIGITS.size(), 16u);
    EXPECT_EQ(DefineString::WIDE_DIGITS.size(), 10u);
    EXPECT_EQ(DefineString::KANJI_DIGITS.size(), 10u);
    EXPECT_EQ(DefineString::KANJI_UNITS.size(), 20u);
    EXPECT_EQ(DefineString::HEX_DIGITS, hex);
    EXPECT_EQ(DefineString::WIDE_DIGITS, wide);
    EXPECT_EQ(DefineString::KANJI_DIGITS, digits);
    EXPECT_EQ(DefineString::KANJI_UNITS, units);
}
