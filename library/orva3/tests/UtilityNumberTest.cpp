/*
 * Pins down how UtilityNumber turns numbers into text and back: decimal, hex, bool and single
 * digits, plus the checks for half-typed numbers and the counting of substrings. The tests share
 * no state, so they can run alone and in any order. Where a table or list drives a test, the loop
 * streams the input into the failure message, since the source line alone would not tell which row
 * failed. Input that cannot be converted is expected to give a plain value such as 0, -1 or NUL,
 * not an exception.
 */
#include "orva3/UtilityNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "orva3/define/DefineString.h"

using orva3::UtilityNumber;
using orva3::define::DefineString;

TEST(UtilityNumberInt, StringToIntReadsOnlyPlainDecimal)
{
    // Apart from blanks around it, one sign and digits are all a number may hold; other text gives
    // 0, so a caller cannot tell "12a" from "0". Too many digits still convert:
    // 99999999999999999999 is 10^20 - 1, which leaves 1661992959 modulo 2^32 and so fits a
    // positive int.
    const struct {
        std::string text;
        int value;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {" \t-42\r\n", -42},
        {"+7", 7},
        {"007", 7},
        {"0", 0},
        {"12a", 0},
        {"-12a", 0},
        {"4 2", 0},
        {"1.5", 0},
        {"0x1A", 0},
        {"+", 0},
        {"-", 0},
        {"--5", 0},
        {"+-5", 0},
        {"2147483647", 2147483647},
        {"-2147483647", -2147483647},
        // Out of range wraps modulo 2^32.
        {"2147483648", std::numeric_limits<int>::min()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"4294967295", -1},
        {"4294967296", 0},
        {"99999999999999999999", static_cast<int>(UINT32_C(1661992959))},
        {"\x82\x50\x82\x51", 0},  // full-width digits are no digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityNumber::stringToInt(c.text), c.value) << c.text;
    }
}

TEST(UtilityNumberInt, IntToStringRoundTripsEveryEdge)
{
    // The smallest int has no positive counterpart in 32 bits, so negating it before printing
    // would overflow; min + 1 is the lowest value that can be negated. 9 and 10 stand on both
    // sides of the step to two digits.
    for (int value : {std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1, -10, -1, 0,
                      1, 9, 10, 2147483646, std::numeric_limits<int>::max()}) {
        const std::string text = UtilityNumber::intToString(value, DefineString::NUMBER_NORMAL);
        EXPECT_EQ(UtilityNumber::stringToInt(text), value) << text;
    }
    EXPECT_EQ(UtilityNumber::intToString(std::numeric_limits<int>::min(), 0), "-2147483648");
    EXPECT_EQ(UtilityNumber::intToString(std::numeric_limits<int>::max(), 0), "2147483647");
}

TEST(UtilityNumberInt, OnlyTheSignFlagChangesTheText)
{
    EXPECT_EQ(UtilityNumber::intToString(0, DefineString::NUMBER_NORMAL), "0");
    EXPECT_EQ(UtilityNumber::intToString(5, DefineString::NUMBER_SIGN), "+5");
    EXPECT_EQ(UtilityNumber::intToString(0, DefineString::NUMBER_SIGN), "+0");
    EXPECT_EQ(UtilityNumber::intToString(-5, DefineString::NUMBER_SIGN), "-5");
    // Mode 8 leaves the text plain, while the sign flag still works when it is or-ed with another
    // flag.
    EXPECT_EQ(UtilityNumber::intToString(42, 8), "42");
    EXPECT_EQ(UtilityNumber::intToString(42, DefineString::NUMBER_SIGN | DefineString::NUMBER_NORMAL), "+42");
    EXPECT_EQ(UtilityNumber::longToString(-7, DefineString::NUMBER_NORMAL), "-7");
    EXPECT_EQ(UtilityNumber::longToString(7, DefineString::NUMBER_SIGN), "+7");
}

TEST(UtilityNumberInt, Int64ToString)
{
    // 4294967296 is 2^32; cut to 32 bits it would print as 0.
    EXPECT_EQ(UtilityNumber::int64ToString(INT64_C(4294967296), DefineString::NUMBER_NORMAL), "4294967296");
    EXPECT_EQ(UtilityNumber::int64ToString(-1, DefineString::NUMBER_NORMAL), "-1");
    EXPECT_EQ(UtilityNumber::int64ToString(std::numeric_limits<std::int64_t>::max(), 0),
              "9223372036854775807");
    EXPECT_EQ(UtilityNumber::int64ToString(std::numeric_limits<std::int64_t>::min(), 0),
              "-9223372036854775808");
    EXPECT_EQ(UtilityNumber::int64ToString(0, DefineString::NUMBER_SIGN), "+0");
}

TEST(UtilityNumberHex, DigitsAreUpperCaseMostSignificantFirst)
{
    EXPECT_EQ(UtilityNumber::byteToHex(0), "00");
    EXPECT_EQ(UtilityNumber::byteToHex(10), "0A");
    EXPECT_EQ(UtilityNumber::byteToHex(255), "FF");
    EXPECT_EQ(UtilityNumber::toHex(255, 4), "00FF");
    EXPECT_EQ(UtilityNumber::toHex(0x1234ABCD, 8), "1234ABCD");
    // The width counts digits from the low end, so two digits of 0x1234ABCD leave CD. Beyond the
    // 16 digits of a 64-bit value the sign fills up: -1 gives F throughout, 1 gives leading zeros.
    EXPECT_EQ(UtilityNumber::toHex(0x1234ABCD, 2), "CD");
    EXPECT_EQ(UtilityNumber::toHex(-1, 18), std::string(18, 'F'));
    EXPECT_EQ(UtilityNumber::toHex(1, 18), std::string(17, '0') + "1");
    EXPECT_EQ(UtilityNumber::toHex(std::numeric_limits<std::int64_t>::min(), 16), "8000000000000000");
    EXPECT_EQ(UtilityNumber::toHex(123, 0), "");
    EXPECT_EQ(UtilityNumber::toHex(123, -3), "");
    EXPECT_EQ(UtilityNumber::reverse("abc"), "cba");
    EXPECT_EQ(UtilityNumber::reverse(""), "");
}

TEST(UtilityNumberBool, OnlyTrueInAnyCaseIsTrue)
{
    for (const char* text : {"TRUE", "true", "True", "tRuE"}) {
        EXPECT_TRUE(UtilityNumber::stringToBool(text)) << text;
    }
    // Blanks are not trimmed here, unlike in stringToInt.
    for (const char* text : {"", " TRUE", "TRUE ", "1", "YES", "FALSE", "TRUEX"}) {
        EXPECT_FALSE(UtilityNumber::stringToBool(text)) << text;
    }
    EXPECT_EQ(UtilityNumber::boolToString(true), "TRUE");
    EXPECT_EQ(UtilityNumber::boolToString(false), "FALSE");
}

TEST(UtilityNumberDigits, DigitsAreAsciiOnly)
{
    EXPECT_EQ(UtilityNumber::digitValue('7'), 7);
    EXPECT_EQ(UtilityNumber::digitValue('0'), 0);
    EXPECT_EQ(UtilityNumber::digitValue('a'), -1);
    // '/' and ':' are the ASCII neighbours of '0' and '9' and catch a range that is one too wide.
    // 0xB0 is '0' with the top bit set and would pass as 0 if that bit were masked off.
    EXPECT_EQ(UtilityNumber::digitValue('/'), -1);
    EXPECT_EQ(UtilityNumber::digitValue(':'), -1);
    EXPECT_EQ(UtilityNumber::digitValue(static_cast<char>(0xB0)), -1);
    EXPECT_EQ(UtilityNumber::digitChar(0), '0');
    EXPECT_EQ(UtilityNumber::digitChar(9), '9');
    // NUL marks a value that has no single digit; '0' could not serve, as it is the answer for 0.
    EXPECT_EQ(UtilityNumber::digitChar(10), '\0');
    EXPECT_EQ(UtilityNumber::digitChar(-1), '\0');
    EXPECT_TRUE(UtilityNumber::isDigit('5'));
    EXPECT_FALSE(UtilityNumber::isDigit(static_cast<char>(0xB5)));
}

TEST(UtilityNumberChecks, IntegerAndDecimalInputInProgress)
{
    // Text that can still grow into a number passes, so a pass does not mean that it converts: "-"
    // is accepted as an integer, while stringToInt gives 0 for it. In every row an integer is also
    // a decimal.
    const struct {
        std::string text;
        bool integer, decimal;
    } cases[] = {
        {"", true, true},       {"-", true, true},      {"+12", true, true},
        {"1.0", false, true},   {"1 ", false, false},   {".", false, true},
        {"-.", false, true},    {"1.", false, true},    {".5", false, true},
        {"+1.25", false, true}, {"1..2", false, false}, {"1.2.3", false, false},
        {"1e5", false, false},  {" 1", false, false},   {"1,5", false, false},
        {"--1", false, false},  {"12-", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityNumber::isInteger(c.text), c.integer) << c.text;
        EXPECT_EQ(UtilityNumber::isDecimal(c.text), c.decimal) << c.text;
    }
}

TEST(UtilityNumberChecks, CountOccurrencesWithoutOverlap)
{
    EXPECT_EQ(UtilityNumber::countOccurrences("a.b.c", "."), 2);
    EXPECT_EQ(UtilityNumber::countOccurrences("aaaa", "aa"), 2);
    // The search goes on behind a hit: after "aa" at 0 only one "a" is left.
    EXPECT_EQ(UtilityNumber::countOccurrences("aaa", "aa"), 1);
    EXPECT_EQ(UtilityNumber::countOccurrences("abc", ""), 0);
    EXPECT_EQ(UtilityNumber::countOccurrences("", "a"), 0);
    // Never inside a double-byte character.
    EXPECT_EQ(UtilityNumber::countOccurrences("\x83\x5C\\", "\\"), 1);
}
