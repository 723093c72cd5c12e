#pragma once
// What a record shows of a value from outside the catalogue: the text as it
// is where it is plain (printable ASCII and the Shift_JIS characters every
// strict reader knows), else with every byte below 0x20 and 0x7F escaped
// (ControlBytes) and every character or byte a strict Shift_JIS reader
// cannot read escaped as client text is shown everywhere (CodecShownText):
// so `iconv -f SHIFT_JIS` reads every log to its end, and a log written in
// UTF-8 holds the same text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>


namespace orva3::log {

class RecordText {
public:
    RecordText() = delete;

    // The value appended to out as records show it.
    static void appendValue(std::string& out, std::string_view value);
    // True when the text is printable ASCII only: shown as it is, and the
    // same bytes in UTF-8.
    static bool isPlainAscii(std::string_view text)
    {
        const char* at = text.data();
        const std::size_t size = text.size();
        if (size >= 8) {
            // Whole words, the last one overlapping the one before it.
            for (std::size_t done = 0; done + 8 < size; done += 8)
                if (!isPlainWord(load8(at + done))) return false;
            return isPlainWord(load8(at + size - 8));
        }
        if (size >= 4) return isPlainWord((std::uint64_t{load4(at)} << 32) | load4(at + size - 4));
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char byte = static_cast<unsigned char>(at[i]);
            if (byte < 0x20 || byte >= 0x7F) return false;
        }
        return true;
    }
    // Copies a piece of a record without a call: a record's pieces are
    // short, and a call to memcpy costs more than moving them. Each size
    // class moves two blocks that overlap where the size falls between.
    static char* copy(char* out, std::string_view piece)
    {
        const std::size_t size = piece.size();
        const char* from = piece.data();
        if (size >= 16) {
            for (std::size_t done = 0; done + 16 < size; done += 16) std::memcpy(out + done, from + done, 16);
            std::memcpy(out + size - 16, from + size - 16, 16);
        } else if (size >= 8) {
            std::memcpy(out, from, 8);
            std::memcpy(out + size - 8, from + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(out, from, 4);
            std::memcpy(out + size - 4, from + size - 4, 4);
        } else if (size >= 2) {
            std::memcpy(out, from, 2);
            std::memcpy(out + size - 2, from + size - 2, 2);
        } else if (size == 1) {
            out[0] = from[0];
        }
        return out + size;
    }

    // Copies a value that records show as it is (isPlainAscii) in the same
    // moves that check it: past its end, or null (what was written then
    // undefined) when it is to be shown otherwise.
    [[gnu::always_inline]] static char* copyPlain(char* out, std::string_view value)
    {
        const std::size_t size = value.size();
        const char* from = value.data();
        if (size >= 8) {
            bool plain = true;
            for (std::size_t done = 0; done + 8 < size; done += 8) {
                const std::uint64_t word = load8(from + done);
                plain = plain && isPlainWord(word);
                std::memcpy(out + done, &word, 8);
            }
            const std::uint64_t last = load8(from + size - 8);
            std::memcpy(out + size - 8, &last, 8);
            return plain && isPlainWord(last) ? out + size : nullptr;
        }
        if (size >= 4) {
            const std::uint32_t first = load4(from);
            const std::uint32_t last = load4(from + size - 4);
            if (!isPlainWord((std::uint64_t{first} << 32) | last)) return nullptr;
            std::memcpy(out, &first, 4);
            std::memcpy(out + size - 4, &last, 4);
            return out + size;
        }
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char byte = static_cast<unsigned char>(from[i]);
            if (byte < 0x20 || byte >= 0x7F) return nullptr;
            out[i] = from[i];
        }
        return out + size;
    }
    // Copies count bytes in whole blocks of BLOCK, at least one: from must
    // be readable and out writable BLOCK bytes past them (what lies there
    // is written over or left beyond the record).
    static constexpr std::size_t BLOCK = 16;
    static char* copyBlocks(char* out, const char* from, std::size_t count)
    {
        std::size_t done = 0;
        do {
            std::memcpy(out + done, from + done, BLOCK);
            done += BLOCK;
        } while (done < count);
        return out + count;
    }

    // Shift_JIS text in UTF-8 onto out. A record's text is Shift_JIS that
    // converts; should some byte not, it is shown as "\xHH".
    static void appendUtf8(std::string& out, std::string_view shiftJis);

private:
    static std::uint64_t load8(const char* at)
    {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    static std::uint32_t load4(const char* at)
    {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    // No byte of 0x80 and up, below 0x20, or 0x7F.
    static bool isPlainWord(std::uint64_t bytes)
    {
        constexpr std::uint64_t ONES = ~std::uint64_t{0} / 255;
        constexpr std::uint64_t HIGHS = ONES * 0x80;
        const std::uint64_t del = bytes ^ (ONES * 0x7F);
        return ((bytes | (bytes - ONES * 0x20) | (del - ONES)) & HIGHS) == 0;
    }
};

}  // namespace orva3::log
