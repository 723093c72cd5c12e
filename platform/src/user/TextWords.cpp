/*
 * Finds the stops for moving and deleting by words in Shift_JIS text. Each call decodes the whole
 * text into UTF-16 units, sorts them into letters, numbers and the rest, and marks at which
 * characters a word starts or ends. The two public functions turn the byte position into a
 * character index, step at least one character and walk to the next mark, then turn the index back
 * into a byte offset. Nothing is kept between calls, so the text may change freely in between.
 */
#include "TextWords.h"

#include <vector>

#include <win32/codepage.h>

namespace win32::user {

namespace {

enum class Kind { Other, Letter, Number };

// The letters and digits Shift_JIS holds, by their UTF-16 unit.
Kind kindOf(int unit) {
    auto in = [unit](int first, int last) { return unit >= first && unit <= last; };
    // Besides the ASCII digits these are the full-width digits, the Roman numerals, the circled
    // numbers and the ideographic zero.
    if (in('0', '9') || in(0xFF10, 0xFF19) || in(0x2160, 0x217F) || in(0x2460, 0x2473) || unit == 0x3007)
        return Kind::Number;
    if (in('A', 'Z') || in('a', 'z') || in(0xFF21, 0xFF3A) || in(0xFF41, 0xFF5A) || in(0x0391, 0x03C9) ||
        in(0x0401, 0x0451) || in(0x3041, 0x3096) || in(0x309D, 0x309E) || in(0x30A1, 0x30FA) ||
        in(0x30FC, 0x30FE) || in(0x3005, 0x3006) || in(0x4E00, 0x9FFF) || in(0xF900, 0xFAFF) ||
        in(0xFF66, 0xFF9F))
        return Kind::Letter;
    return Kind::Other;
}

bool hiragana(int u) { return u >= 0x3040 && u <= 0x309F; }
bool katakana(int u) { return u >= 0x30A0 && u <= 0x30FF; }
bool kanji(int u) { return u >= 0x4E00 && u <= 0x9FFF; }
// The symbols, kana and marks of Japanese writing (kanji stand apart).
bool japanese(int u) { return u >= 0x2F00 && u <= 0x30FF; }

// Whether a letter after the last one of a word ends that word first.
bool scriptChanges(int last, int now) {
    // Kanji lie outside japanese(), so kanji next to Latin letters leaves here without a break.
    // Kanji followed by hiragana passes on and breaks through the last comparison below.
    if (!japanese(last) && !japanese(now)) return false;
    return (hiragana(last) && !hiragana(now)) || (katakana(last) && !(katakana(now) || hiragana(now))) ||
           (kanji(last) && !(hiragana(now) || kanji(now))) || (japanese(last) != japanese(now));
}

struct Boundaries {
    std::vector<size_t> offsets;  // each character's first byte, then the text's length
    std::vector<bool> starts;     // a word begins at the character
    std::vector<bool> ends;       // a word ends before it
};

Boundaries boundariesOf(const std::string& text) {
    Boundaries b;
    std::vector<int> units;
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        // A lead byte that is the text's last byte counts as a character of its own, so nothing is
        // read past the end.
        bool wide = cp932::isLeadByte(lead) && i + 1 < text.size();
        unsigned code = wide ? (lead << 8) | static_cast<unsigned char>(text[i + 1]) : lead;
        b.offsets.push_back(i);
        units.push_back(cp932::toUnit(code));
        i += wide ? 2 : 1;
    }
    b.offsets.push_back(text.size());
    const size_t count = units.size();
    b.starts.assign(count + 1, false);
    b.ends.assign(count + 1, false);
    Kind word = Kind::Other;
    int last = 0;
    // Runs one step past the last character and treats that step as a blank, so a word that
    // reaches the text's end gets its end mark at index count.
    for (size_t i = 0; i <= count; ++i) {
        const int unit = i < count ? units[i] : 0;
        const Kind kind = i < count ? kindOf(unit) : Kind::Other;
        if (word == Kind::Other) {
            if (kind != Kind::Other) {
                word = kind;
                last = unit;
                b.starts[i] = true;
            }
        } else if (kind == Kind::Other) {
            b.ends[i] = true;
            word = Kind::Other;
        } else {
            // A change of script marks an end but no start: going right stops there, going left
            // runs on to the start of the whole run. Letters next to digits do not break, so
            // "abc123" is one word.
            if (kind == Kind::Letter && word == Kind::Letter && scriptChanges(last, unit)) b.ends[i] = true;
            last = unit;
        }
    }
    return b;
}

// The first character at or after pos. A pos inside a two-byte character moves on to the next one,
// and a pos beyond the text gives the index of the end.
size_t indexOf(const Boundaries& b, size_t pos) {
    size_t i = 0;
    while (i + 1 < b.offsets.size() && b.offsets[i] < pos) ++i;
    return i;
}

}  // namespace

// With "ab cd", 0 gives 2, and 2 gives 5: the step over the blank comes first, then the walk to
// the next end.
size_t wordEndAfter(const std::string& text, size_t pos) {
    const Boundaries b = boundariesOf(text);
    const size_t count = b.offsets.size() - 1;
    size_t i = indexOf(b, pos);
    if (i < count) {
        ++i;
        while (i < count && !b.ends[i]) ++i;
    }
    return b.offsets[i];
}

// With "ab cd", 5 gives 3, and 3 gives 0.
size_t wordStartBefore(const std::string& text, size_t pos) {
    const Boundaries b = boundariesOf(text);
    size_t i = indexOf(b, pos);
    if (i > 0) {
        --i;
        while (i > 0 && !b.starts[i]) --i;
    }
    return b.offsets[i];
}

}  // namespace win32::user
