/*
 * Holds each thread's name encoding and checks UTF-8 text one character at a time. A new thread
 * starts with ShiftJis, and a change touches the calling thread alone. isValid steps through a
 * text by the lengths that decode returns.
 */
#include <win32/names.h>

namespace win32 {

namespace {

thread_local NameEncoding current = NameEncoding::ShiftJis;

}  // namespace

NameEncoding threadNameEncoding() { return current; }

void setThreadNameEncoding(NameEncoding encoding) { current = encoding; }

}  // namespace win32

namespace win32::utf8 {

std::size_t decode(std::string_view text, std::size_t at, char32_t& codePoint) {
    if (at >= text.size()) return 0;
    const unsigned lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    char32_t value;
    char32_t lowest;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        lowest = 0x10000;
    } else {
        // 0x80-0xBF: a continuation byte alone; 0xC0, 0xC1: only overlong
        // forms begin so; 0xF5 and up: beyond U+10FFFF.
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the last code point: E0 80 80 gives 0,
    // which is below 0x800, while E3 81 82 gives 0x3042.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

bool isValid(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t unused;
        const std::size_t length = decode(text, at, unused);
        // The loop keeps at inside the text, so 0 can only mean a malformed character here, not
        // the end.
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace win32::utf8
