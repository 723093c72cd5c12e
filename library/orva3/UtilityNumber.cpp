/*
 * Converts integers and truth values to text and back, and tests whether a text is written as a
 * number. Integer output goes through one signed 64-bit routine, whatever the width of the
 * caller's type. Parsing and the tests share one digit check, but only parsing trims blanks first.
 * Failed parsing gives zero, which a caller can't tell from a real zero.
 */
#include "orva3/UtilityNumber.h"

#include <cstddef>

#include "orva3/UtilityString.h"
#include "orva3/define/DefineString.h"

namespace orva3 {

namespace {

using define::DefineString;

// Decimal digits of a magnitude, most significant first.
std::string unsignedDigits(std::uint64_t magnitude)
{
    // The largest 64-bit magnitude has 20 digits, so 24 bytes are enough.
    char buffer[24];
    std::size_t length = 0;
    // The body runs before the test so that 0 gives "0" and not an empty text.
    do {
        buffer[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::string digits;
    while (length > 0) {
        digits += buffer[--length];
    }
    return digits;
}

// The magnitude is taken in unsigned arithmetic, so the smallest value of
// the type needs no special case.
std::string signedToString(std::int64_t value, int flags)
{
    if (value < 0) {
        // For -5 the cast gives 2^64 - 5, and subtracting that from 0 wraps round to 5.
        return DefineString::STRING_MINUS + unsignedDigits(0 - static_cast<std::uint64_t>(value));
    }
    std::string text;
    // The flag concerns values from zero up, so 0 becomes "+0"; a negative value has its sign
    // regardless.
    if ((flags & DefineString::NUMBER_SIGN) != 0) {
        text = DefineString::STRING_PLUS;
    }
    return text + unsignedDigits(static_cast<std::uint64_t>(value));
}

bool onlyDigitsAndPoints(const std::string& text, std::size_t from, bool pointsAllowed)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (!UtilityNumber::isDigit(text[i]) && !(pointsAllowed && text[i] == '.')) {
            return false;
        }
    }
    return true;
}

std::size_t signLength(const std::string& text)
{
    return !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
}

}  // namespace

bool UtilityNumber::stringToBool(const std::string& text)
{
    // The text is put in upper case but not trimmed, so the constant must be upper case to match.
    return UtilityString::toUpper(text) == DefineString::STRING_TRUE;
}

std::string UtilityNumber::boolToString(bool value)
{
    return value ? DefineString::STRING_TRUE : DefineString::STRING_FALSE;
}

int UtilityNumber::stringToInt(const std::string& text)
{
    if (text.empty()) {
        return 0;
    }
    const std::string trimmed = UtilityString::trim(text, DefineString::TRIM_BOTH);
    if (trimmed.empty()) {
        return 0;
    }
    std::size_t i = 0;
    bool negative = false;
    if (trimmed[0] == DefineString::STRING_PLUS[0] || trimmed[0] == DefineString::STRING_MINUS[0]) {
        negative = trimmed[0] == DefineString::STRING_MINUS[0];
        i = 1;
    }
    // Stored numbers out of range wrap modulo 2^32; unsigned arithmetic
    // gives that without overflow.
    std::uint32_t value = 0;
    for (; i < trimmed.size(); ++i) {
        const int digit = digitValue(trimmed[i]);
        if (digit < 0) {
            // One bad byte discards the digits already read: "12x" gives 0, not 12. A sign alone
            // never enters the loop and gives 0 too.
            return 0;
        }
        value = value * 10u + static_cast<std::uint32_t>(digit);
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int>(value);
}

std::string UtilityNumber::intToString(int value, int flags)
{
    return signedToString(value, flags);
}

std::string UtilityNumber::longToString(std::int32_t value, int flags)
{
    return intToString(value, flags);
}

std::string UtilityNumber::int64ToString(std::int64_t value, int flags)
{
    return signedToString(value, flags);
}

std::string UtilityNumber::toHex(std::int64_t value, int count)
{
    std::string digits;
    // Takes the lowest four bits first, so the digits are collected backwards and reversed at the
    // end. Exactly count digits come out: 0x123 with count 2 gives "23", and 5 gives "05".
    for (int i = 0; i < count; ++i) {
        digits += DefineString::HEX_DIGITS[static_cast<std::size_t>(value & 0xF)];
        // Arithmetic shift: a negative value goes on giving "F".
        value >>= 4;
    }
    return reverse(digits);
}

std::string UtilityNumber::byteToHex(unsigned char value)
{
    return toHex(value, 2);
}

std::string UtilityNumber::reverse(const std::string& text)
{
    return std::string(text.rbegin(), text.rend());
}

int UtilityNumber::digitValue(char byte)
{
    return isDigit(byte) ? byte - '0' : -1;
}

char UtilityNumber::digitChar(int value)
{
    return value >= 0 && value <= 9 ? static_cast<char>('0' + value) : '\0';
}

bool UtilityNumber::isDigit(char byte)
{
    // A plain range test needs no locale and accepts any byte, negative char values included.
    return byte >= '0' && byte <= '9';
}

bool UtilityNumber::isInteger(const std::string& text)
{
    // Nothing is trimmed, so a blank fails; an empty text or a lone sign passes, as no byte is
    // left to reject.
    return onlyDigitsAndPoints(text, signLength(text), false);
}

bool UtilityNumber::isDecimal(const std::string& text)
{
    const std::size_t from = signLength(text);
    // The point may stand first or last, so ".5" and "5." both pass, while "1.2.3" has two and
    // fails.
    if (countOccurrences(text.substr(from), ".") >= 2) {
        return false;
    }
    return onlyDigitsAndPoints(text, from, true);
}

int UtilityNumber::countOccurrences(const std::string& text, const std::string& pattern)
{
    int count = 0;
    std::string rest = text;
    for (;;) {
        const int position = UtilityString::find(rest, pattern);
        if (position < 0) {
            return count;
        }
        // Cutting through the end of the match means overlapping matches count once: "aa" in "aaa"
        // leaves "a" and gives 1.
        rest.erase(0, static_cast<std::size_t>(position) + pattern.size());
        ++count;
    }
}

}  // namespace orva3
