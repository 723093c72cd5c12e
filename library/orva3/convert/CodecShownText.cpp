#include "orva3/convert/CodecShownText.h"

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include <win32/codepage.h>
#include <win32/names.h>

namespace orva3::convert {

namespace {

// The double-byte codes that glibc's strict Shift_JIS decoder reads as the
// same character the system's table does: learnt once from the decoder
// itself, so the log holds only what `iconv -f SHIFT_JIS` reads.
class StrictCodes {
public:
    StrictCodes() : plain_(0x10000, false)
    {
        iconv_t decoder = iconv_open("UTF-16LE", "SHIFT_JIS");
        if (decoder == reinterpret_cast<iconv_t>(-1)) {
            return;
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!win32::cp932::isLeadByte(static_cast<unsigned char>(lead))) {
                continue;
            }
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const unsigned code = (lead << 8) | trail;
                const int unit = win32::cp932::toUnit(code);
                if (unit < 0) {
                    continue;
                }
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                unsigned char out[8];
                char* inAt = in;
                char* outAt = reinterpret_cast<char*>(out);
                std::size_t inLeft = sizeof in;
                std::size_t outLeft = sizeof out;
                iconv(decoder, nullptr, nullptr, nullptr, nullptr);
                if (iconv(decoder, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) ||
                    sizeof out - outLeft != 2) {
                    continue;
                }
                plain_[code] = static_cast<int>(out[0] | (out[1] << 8)) == unit;
            }
        }
        iconv_close(decoder);
    }

    // Single bytes are JIS X 0201 wherever the table has them.
    bool isPlain(unsigned code) const { return code < 0x100 || plain_[code]; }

private:
    std::vector<bool> plain_;
};

const StrictCodes& strictCodes()
{
    static const StrictCodes codes;
    return codes;
}

void appendByteEscape(std::string& out, unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    out += text;
}

void appendCodePointEscape(std::string& out, char32_t codePoint)
{
    char text[16];
    std::snprintf(text, sizeof text, "\\u+%04X", static_cast<unsigned>(codePoint));
    out += text;
}

void appendCode(std::string& out, unsigned code)
{
    if (code > 0xFF) {
        out += static_cast<char>(code >> 8);
    }
    out += static_cast<char>(code & 0xFF);
}

// U+0080-U+009F: control characters as much as the bytes below 0x20, which
// a terminal may act on (U+009B begins a sequence as ESC [ does); shown as
// escapes, never as themselves.
bool isC1Control(char32_t codePoint)
{
    return codePoint >= 0x80 && codePoint <= 0x9F;
}

// The code of a character that reads back as itself and that strict
// decoders know; -1 otherwise.
int plainCodeOf(char32_t codePoint)
{
    if (codePoint == 0 || codePoint > 0xFFFF || isC1Control(codePoint)) {
        return -1;
    }
    const int code = win32::cp932::fromUnit(static_cast<WCHAR>(codePoint));
    if (code < 0 || win32::cp932::toUnit(static_cast<unsigned>(code)) != static_cast<int>(codePoint) ||
        !strictCodes().isPlain(static_cast<unsigned>(code))) {
        return -1;
    }
    return code;
}

}  // namespace

std::string CodecShownText::fromUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = win32::utf8::decode(text, at, codePoint);
        if (length == 0) {
            appendByteEscape(out, static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        const int code = plainCodeOf(codePoint);
        if (code >= 0) {
            appendCode(out, static_cast<unsigned>(code));
        } else {
            appendCodePointEscape(out, codePoint);
        }
        at += length;
    }
    return out;
}

std::string CodecShownText::fromShiftJis(std::string_view text)
{
    std::string out;
    appendFromShiftJis(out, text);
    return out;
}

void CodecShownText::appendFromShiftJis(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        unsigned code = byte;
        std::size_t length = 1;
        if (win32::cp932::isLeadByte(byte) && at + 1 < text.size()) {
            code = (code << 8) | static_cast<unsigned char>(text[at + 1]);
            length = 2;
        }
        const int unit = win32::cp932::toUnit(code);
        if (unit < 0) {
            // Not a character of the table: this byte alone, and the next
            // one starts afresh (it may be a character of its own).
            appendByteEscape(out, byte);
            ++at;
            continue;
        }
        if (isC1Control(static_cast<char32_t>(unit))) {
            appendByteEscape(out, byte);
        } else if (strictCodes().isPlain(code)) {
            appendCode(out, code);
        } else {
            appendCodePointEscape(out, static_cast<char32_t>(unit));
        }
        at += length;
    }
}

std::string CodecShownText::fromSession(std::string_view text, bool utf8)
{
    if (isShownAsItself(text)) return std::string(text);
    return utf8 ? fromUtf8(text) : fromShiftJis(text);
}

bool CodecShownText::isShownAsItself(std::string_view text)
{
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string CodecShownText::escapeInvalidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t unused;
        const std::size_t length = win32::utf8::decode(text, at, unused);
        if (length == 0) {
            appendByteEscape(out, static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace orva3::convert
