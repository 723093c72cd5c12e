#pragma once

#include <string>
#include <vector>

namespace orva3::define {

// Text and number constants of the text and number helpers. Built before
// any other static object of the program (see InitOrder.h), read-only
// afterwards, so every thread reads them without a lock.
class DefineString {
public:
    DefineString() = delete;

    static const std::string STRING_TRUE;
    static const std::string STRING_FALSE;
    static const std::string STRING_LF;
    static const std::string STRING_CR;
    static const std::string STRING_CRLF;
    static const std::string STRING_TAB;
    static const std::string STRING_PLUS;
    static const std::string STRING_MINUS;
    static const std::string STRING_SPACE;
    static const std::string STRING_PERIOD;

    static constexpr int TRIM_LEFT = 1;
    static constexpr int TRIM_RIGHT = 2;
    static constexpr int TRIM_BOTH = 3;
    static constexpr int TRIM_ALL = 4;

    static constexpr int NUMBER_SIGN = 2;
    static constexpr int NUMBER_NORMAL = 4;

    // Read by index; filled by initialize.
    static const std::vector<std::string>& HEX_DIGITS;    // 16: "0".."9" "A".."F"
    static const std::vector<std::string>& WIDE_DIGITS;   // 10: full-width digits
    static const std::vector<std::string>& KANJI_DIGITS;  // 10
    static const std::vector<std::string>& KANJI_UNITS;   // 20: unit of 10^i

    // Empties the four tables and fills them again; a second call leaves
    // the same contents.
    static void initialize();
};

} // namespace orva3::define
