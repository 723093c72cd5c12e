/*
 * Turns UTF-16 text into code page 932 bytes one unit at a time, with both text forms ending in
 * the same loop.
 */
#include "orva3/convert/CodecShiftJis.h"

#include <win32/codepage.h>

namespace orva3::convert {

std::uint16_t CodecShiftJis::toShiftJisCode(std::uint16_t unit) {
    const int code = win32::cp932::fromUnit(unit);
    return code < 0 ? 0 : static_cast<std::uint16_t>(code);
}

std::string CodecShiftJis::toShiftJis(std::u16string_view text) {
    std::string out;
    // A unit yields at most two bytes, so the string need not grow again.
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
        if (unit == 0) break;
        const std::uint16_t code = toShiftJisCode(unit);
        if (code >= 0x100) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else if (code != 0) {
            out += static_cast<char>(code);
        } else {
            out += '?';
        }
    }
    return out;
}

std::string CodecShiftJis::toShiftJis(const char16_t* text) {
    // Building the view searches for the terminator, so null must be caught first.
    if (text == nullptr) return std::string();
    return toShiftJis(std::u16string_view(text));
}

}  // namespace orva3::convert
