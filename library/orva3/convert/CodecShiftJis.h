#pragma once
// UTF-16 to Shift_JIS through the system's one code page 932 table (the XML
// layer converts every parsed text with it). Each code unit is converted on
// its own; a unit without a code becomes '?'.
#include <cstdint>
#include <string>
#include <string_view>

namespace orva3::convert {

class CodecShiftJis {
public:
    // The Shift_JIS code of one unit: below 0x100 a single byte, otherwise
    // lead byte high, trail byte low; 0 when the unit has none.
    static std::uint16_t toShiftJisCode(std::uint16_t unit);

    // Stops at the end of the text or at its first unit 0, which is not copied.
    static std::string toShiftJis(std::u16string_view text);
    // A zero-terminated wide text (the parser's strings); null gives "".
    static std::string toShiftJis(const char16_t* text);
};

}  // namespace orva3::convert
