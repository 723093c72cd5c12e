#pragma once
// Static conversions between texts and booleans or integers, hexadecimal
// digits and the integer / decimal checks of the number edit box.
// No state; any thread may call them. Only ASCII digits are digits.
#include <cstdint>
#include <string>

namespace orva3 {

class UtilityNumber {
public:
    UtilityNumber() = delete;

    // True only for "TRUE" in any letter case, nothing trimmed.
    static bool stringToBool(const std::string& text);
    static std::string boolToString(bool value);

    // Trimmed decimal text with one optional sign; anything else reads as 0.
    // Out-of-range values wrap modulo 2^32.
    static int stringToInt(const std::string& text);
    // Flags: DefineString::NUMBER_SIGN puts "+" before a value >= 0; every
    // other bit is ignored.
    static std::string intToString(int value, int flags);
    static std::string longToString(std::int32_t value, int flags);
    static std::string int64ToString(std::int64_t value, int flags);

    // The lowest count hexadecimal digits, upper case, most significant first.
    static std::string toHex(std::int64_t value, int count);
    static std::string byteToHex(unsigned char value);
    // Byte order reversed (double-byte characters are not kept together).
    static std::string reverse(const std::string& text);

    // 0-9 for '0'-'9', -1 otherwise.
    static int digitValue(char byte);
    // '0'-'9' for 0-9, NUL otherwise.
    static char digitChar(int value);
    static bool isDigit(char byte);

    // Optional sign, then digits only (an empty rest counts).
    static bool isInteger(const std::string& text);
    // Optional sign, then digits and at most one point (an empty rest counts).
    static bool isDecimal(const std::string& text);
    // Non-overlapping occurrences, left to right; 0 for an empty pattern.
    static int countOccurrences(const std::string& text, const std::string& pattern);
};

}  // namespace orva3
