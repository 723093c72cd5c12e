/*
 * Converts window texts between code page 932 bytes and UTF-8, and offsets between bytes and
 * characters. The label functions settle the "&" marks on the original bytes, then pass the result
 * through displayText, which folds line ends before toUtf8 converts it. The scans of Shift_JIS
 * text step by charLength, so a trail byte is not taken for a character of its own. The offset
 * functions count CR LF as one character, to agree with displayText.
 */
#include "Text.h"

#include <win32/codepage.h>

namespace win32::gtkview {

namespace {

bool lead(unsigned char c) { return win32::cp932::isLeadByte(c); }

// The length of the character at i: 2 for a whole double-byte character.
size_t charLength(const std::string& s, size_t i) {
    // A lead byte that ends the string counts as one, so callers may read or copy the whole
    // character without passing the end.
    return (lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // Three bytes reach U+FFFF, enough for the single unit toUtf8 passes: U+3042 gives E3 81
        // 82.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string toUtf8(const std::string& sjis) {
    std::string whole;
    if (win32::cp932::toUtf8(sjis, whole)) return whole;
    // Character by character, so one bad character spoils only itself.
    std::string out;
    for (size_t i = 0; i < sjis.size();) {
        size_t n = charLength(sjis, i);
        unsigned code = n == 2 ? (static_cast<unsigned char>(sjis[i]) << 8) | static_cast<unsigned char>(sjis[i + 1])
                               : static_cast<unsigned char>(sjis[i]);
        int unit = code ? win32::cp932::toUnit(code) : -1;
        appendUtf8(out, unit > 0 ? static_cast<unsigned>(unit) : 0xFFFD);
        i += n;
    }
    return out;
}

std::string toSjis(const std::string& utf8) {
    std::string whole;
    if (win32::cp932::fromUtf8(utf8, whole)) return whole;
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::string one;
        // substr shortens a sequence cut off by the end of the text; i may then pass size(), which
        // ends the loop.
        if (win32::cp932::fromUtf8(utf8.substr(i, n), one)) out += one;
        i += n;
    }
    return out;
}

std::string displayText(const std::string& sjis) {
    std::string lf;
    for (size_t i = 0; i < sjis.size(); ++i) {
        if (sjis[i] == '\r') {
            lf += '\n';
            if (i + 1 < sjis.size() && sjis[i + 1] == '\n') ++i;
            continue;
        }
        size_t n = charLength(sjis, i);
        lf.append(sjis, i, n);
        // The loop's own ++i steps over the last byte.
        i += n - 1;
    }
    return toUtf8(lf);
}

std::string mnemonicText(const std::string& sjis) {
    std::string out;
    for (size_t i = 0; i < sjis.size();) {
        size_t n = charLength(sjis, i);
        if (n == 1 && sjis[i] == '&') {
            if (i + 1 < sjis.size() && sjis[i + 1] == '&') {
                out += '&';
                i += 2;
                continue;
            }
            out += '_';
            ++i;
            continue;
        }
        // GTK reads "__" as a literal underscore. The test for n == 1 matters: 0x5F is also a
        // trail byte, as in 83 5F, and doubling it there would corrupt the character.
        if (n == 1 && sjis[i] == '_') out += '_';  // a plain "_" stays one
        out.append(sjis, i, n);
        i += n;
    }
    return displayText(out);
}

std::string plainText(const std::string& sjis) {
    std::string out;
    for (size_t i = 0; i < sjis.size();) {
        size_t n = charLength(sjis, i);
        if (n == 1 && sjis[i] == '&') {
            if (i + 1 < sjis.size() && sjis[i + 1] == '&') out += '&';
            i += (i + 1 < sjis.size() && sjis[i + 1] == '&') ? 2 : 1;
            continue;
        }
        out.append(sjis, i, n);
        i += n;
    }
    return displayText(out);
}

// For the bytes 41 0D 0A 82 A0, offset 3 gives 2. Offset 4, inside the last character, gives 3: a
// character begun before the offset counts whole.
int charIndexOf(const std::string& sjis, size_t byteOffset) {
    int chars = 0;
    for (size_t i = 0; i < sjis.size() && i < byteOffset;) {
        if (sjis[i] == '\r' && i + 1 < sjis.size() && sjis[i + 1] == '\n') {
            i += 2;
        } else {
            i += charLength(sjis, i);
        }
        ++chars;
    }
    return chars;
}

// An index of zero or less gives 0, one past the end gives size().
size_t byteOffsetOf(const std::string& sjis, int charIndex) {
    size_t i = 0;
    for (int chars = 0; i < sjis.size() && chars < charIndex; ++chars) {
        if (sjis[i] == '\r' && i + 1 < sjis.size() && sjis[i + 1] == '\n') i += 2;
        else i += charLength(sjis, i);
    }
    return i;
}

}  // namespace win32::gtkview
