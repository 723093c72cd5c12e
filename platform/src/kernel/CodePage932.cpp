/*
 * Converts text between code page 932 (Shift_JIS) and UTF-16 or UTF-8, strictly: a character
 * without a counterpart or a malformed sequence fails the whole call instead of being replaced.
 * Encoding looks a UTF-16 unit up in the generated pages, while decoding uses a reverse table
 * built from those same pages on first use. UTF-8 input is first turned into UTF-16 units, and
 * only the Basic Multilingual Plane is handled. When a conversion returns false, the output string
 * may hold the part converted so far, so callers must check the result before using it.
 */
#include <win32/codepage.h>

#include <cstdint>

#include "CodePage932Table.h"

namespace win32::cp932 {
namespace {

// A linear search is enough because only the one-time construction of the reverse table calls it.
bool isEncodeOnly(unsigned unit) {
    for (std::size_t i = 0; i < kEncodeOnlyUnitCount; ++i) {
        if (kEncodeOnlyUnits[i] == unit) return true;
    }
    return false;
}

// Shift_JIS code to unit, the inverse of the generated table; 0 = none.
// Static storage, built once on first use (thread-safe initialisation).
struct ReverseTable {
    // Indexed directly by the full code, one or two bytes, so decoding needs a single lookup. The
    // array takes 128 KiB, which is why it belongs in static storage and not on a stack.
    std::uint16_t units[0x10000] = {};

    ReverseTable() {
        for (unsigned high = 0; high < 256; ++high) {
            const std::uint16_t* page = kUnitPages[high];
            if (page == nullptr) continue;
            for (unsigned low = 0; low < 256; ++low) {
                const unsigned unit = (high << 8) | low;
                // Several units can share one code, and the last one visited would win. Skipping
                // the encode-only units keeps 0x5C decoding to the backslash and not to the yen
                // sign, U+00A5, which comes later in the loop.
                if (page[low] != 0 && !isEncodeOnly(unit)) units[page[low]] = static_cast<std::uint16_t>(unit);
            }
        }
    }
};

const ReverseTable& reverseTable() {
    static const ReverseTable table;
    return table;
}

// Appends one BMP unit (never a surrogate here) as UTF-8.
void appendUtf8(std::string& out, unsigned unit) {
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        // U+3042 becomes E3 81 82: the top 4 bits go into the first byte and 6 bits into each of
        // the other two.
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// Strict UTF-8 to UTF-16 for the BMP: anything else (overlong forms,
// surrogates, four-byte forms, stray or missing continuation bytes) fails.
bool utf8ToUnits(std::string_view utf8, std::u16string& out) {
    out.clear();
    std::size_t i = 0;
    const std::size_t n = utf8.size();
    while (i < n) {
        const unsigned b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out += static_cast<char16_t>(b0);
            i += 1;
            continue;
        }
        auto continuation = [&](std::size_t at) {
            // The bounds test comes first, so a sequence cut off at the end of the text fails
            // without reading past it.
            return at < n && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80;
        };
        // Two-byte leads start at 0xC2 because 0xC0 and 0xC1 could only encode values below 0x80,
        // which must be a single byte.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (!continuation(i + 1)) return false;
            const unsigned b1 = static_cast<unsigned char>(utf8[i + 1]);
            out += static_cast<char16_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
            i += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (!continuation(i + 1) || !continuation(i + 2)) return false;
            const unsigned b1 = static_cast<unsigned char>(utf8[i + 1]);
            const unsigned b2 = static_cast<unsigned char>(utf8[i + 2]);
            const unsigned unit = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
            if (unit < 0x800) return false;                     // overlong
            if (unit >= 0xD800 && unit <= 0xDFFF) return false;  // surrogate
            out += static_cast<char16_t>(unit);
            i += 3;
        } else {
            // 0x80-0xC1: stray continuation or overlong lead; 0xF0 and up:
            // beyond the BMP, which has no Shift_JIS form anyway.
            return false;
        }
    }
    return true;
}

}  // namespace

// The high byte picks the page and the low byte the entry. A missing page and a zero entry both
// mean that the unit has no code, reported as -1.
int fromUnit(WCHAR unit) {
    const std::uint16_t* page = kUnitPages[unit >> 8];
    if (page == nullptr) return -1;
    const std::uint16_t code = page[unit & 0xFF];
    return code == 0 ? -1 : code;
}

int toUnit(unsigned code) {
    // Zero marks an empty entry in the tables, so it cannot also stand for a character. Text with
    // an embedded NUL byte therefore fails to decode.
    if (code == 0 || code > 0xFFFF) return -1;
    // These two checks keep the code's form consistent: 0x0141 is rejected because 0x01 is no lead
    // byte, and 0x81 alone because it needs a second byte.
    if (code > 0xFF && !isLeadByte(static_cast<unsigned char>(code >> 8))) return -1;
    if (code <= 0xFF && isLeadByte(static_cast<unsigned char>(code))) return -1;
    const std::uint16_t unit = reverseTable().units[code];
    return unit == 0 ? -1 : unit;
}

bool isLeadByte(unsigned char byte) {
    // The gap from 0xA0 to 0xDF is left out because the half-width katakana there are single
    // bytes.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool toUtf16(std::string_view sjis, std::u16string& out) {
    out.clear();
    // Every unit uses up at least one input byte, so this reservation is always enough.
    out.reserve(sjis.size());
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        unsigned code = static_cast<unsigned char>(sjis[i]);
        if (isLeadByte(static_cast<unsigned char>(code))) {
            if (i + 1 >= sjis.size()) return false;  // cut short
            // Advancing i here consumes the trail byte, which must not be read as a character of
            // its own: it can have the value of an ASCII letter or of a lead byte.
            code = (code << 8) | static_cast<unsigned char>(sjis[++i]);
        }
        const int unit = toUnit(code);
        if (unit < 0) return false;
        out += static_cast<char16_t>(unit);
    }
    return true;
}

bool fromUtf16(std::u16string_view utf16, std::string& out) {
    out.clear();
    out.reserve(utf16.size() * 2);
    for (char16_t unit : utf16) {
        const int code = fromUnit(unit);
        if (code < 0) return false;  // surrogates included: they have no code
        // A two-byte code is written lead byte first, so 0x82A0 becomes 82 A0.
        if (code > 0xFF) out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
    return true;
}

bool toUtf8(std::string_view sjis, std::string& out) {
    // The output is cleared before the input is read, so sjis must not be a view into the same
    // string.
    out.clear();
    return appendUtf8(sjis, out);
}

// Adds to what out already holds. On failure the characters before the bad one remain appended,
// and the caller has to cut them off if it needs the old text back.
bool appendUtf8(std::string_view sjis, std::string& out) {
    out.reserve(out.size() + sjis.size());
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        unsigned code = static_cast<unsigned char>(sjis[i]);
        // A shortcut past the tables for plain ASCII. NUL is kept out of it so that it reaches
        // toUnit and fails there, as it does in toUtf16.
        if (code != 0 && code < 0x80 && code != 0x5C && code != 0x7E) {
            // ASCII reads as itself (0x5C and 0x7E as the table says).
            out += static_cast<char>(code);
            continue;
        }
        if (isLeadByte(static_cast<unsigned char>(code))) {
            if (i + 1 >= sjis.size()) return false;  // cut short
            code = (code << 8) | static_cast<unsigned char>(sjis[++i]);
        }
        const int unit = toUnit(code);
        if (unit < 0) return false;
        appendUtf8(out, static_cast<unsigned>(unit));
    }
    return true;
}

bool fromUtf8(std::string_view utf8, std::string& out) {
    std::u16string units;
    return utf8ToUnits(utf8, units) && fromUtf16(units, out);
}

// Succeeds only if decoding the result gives back the same units. The yen sign U+00A5 encodes to
// 0x5C, which reads back as a backslash, so it fails here though fromUtf8 accepts it. By then out
// already holds the encoded text.
bool fromUtf8Reversible(std::string_view utf8, std::string& out) {
    std::u16string units;
    if (!utf8ToUnits(utf8, units) || !fromUtf16(units, out)) return false;
    std::u16string back;
    return toUtf16(out, back) && back == units;
}

}  // namespace win32::cp932
