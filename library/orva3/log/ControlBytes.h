#pragma once
// What a record shows of a value: every byte below 0x20 and 0x7F (a line
// break, a tab, ESC, DEL) as "\x" and two upper-case digits, so that no
// value breaks a record into lines or puts a terminal sequence into what an
// administrator reads with cat or less -R. Shift_JIS never uses these bytes
// inside a character (trail bytes are 0x40-0x7E and 0x80-0xFC), so the scan
// goes byte by byte, eight at a step: a value without them is appended as
// it is, after one pass that costs little beside its copy.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orva3::log {

class ControlBytes {
public:
    ControlBytes() = delete;

    // The text appended to out with its control bytes escaped.
    static void appendEscaped(std::string& out, std::string_view text)
    {
        const std::size_t at = firstControl(text);
        if (at == text.size()) {
            out.append(text.data(), text.size());
            return;
        }
        appendFrom(out, text, at);
    }

    // Where the first control byte stands, or the text's size.
    static std::size_t firstControl(std::string_view text)
    {
        constexpr std::size_t WORD = sizeof(std::uint64_t);
        std::size_t at = 0;
        if (text.size() >= WORD) {
            // Whole words, the last one overlapping the one before it.
            for (;; at += WORD) {
                if (at + WORD > text.size()) at = text.size() - WORD;
                if (holdsControl(text.data() + at)) break;
                if (at + WORD == text.size()) return text.size();
            }
        }
        for (; at < text.size(); ++at)
            if (isControl(static_cast<unsigned char>(text[at]))) return at;
        return at;
    }

    static bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

    // Whether the eight bytes at word hold a byte below 0x20 or one equal
    // to 0x7F.
    static bool holdsControl(const char* word)
    {
        using Word = std::uint64_t;
        constexpr Word ONES = ~Word{0} / 255;
        constexpr Word HIGHS = ONES * 0x80;
        Word bytes;
        std::memcpy(&bytes, word, sizeof bytes);
        const Word del = bytes ^ (ONES * 0x7F);
        return ((((bytes - ONES * 0x20) & ~bytes) | ((del - ONES) & ~del)) & HIGHS) != 0;
    }

private:
    // The text from the control byte at on, escaped.
    static void appendFrom(std::string& out, std::string_view text, std::size_t at);
};

}  // namespace orva3::log
