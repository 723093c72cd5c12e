// Conformance of the code page 932 table and the text conversions the
// library and the platform's edges (file names, window texts) rely on.
#include <gtest/gtest.h>
#include <win32/codepage.h>

#include <set>
#include <string>

namespace cp = win32::cp932;

namespace {

std::string bytes(std::initializer_list<unsigned> list) {
    std::string out;
    for (unsigned b : list) out += static_cast<char>(b);
    return out;
}

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

TEST(CodePage932, TableHas10928UnitsIn130Pages) {
    int units = 0;
    std::set<unsigned> pages;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        if (cp::fromUnit(static_cast<WCHAR>(u)) >= 0) {
            ++units;
            pages.insert(u >> 8);
        }
    }
    EXPECT_EQ(units, 10928);
    EXPECT_EQ(pages.size(), 130u);
}

TEST(CodePage932, FromUnitGivesTheSystemsCodes) {
    struct Case {
        unsigned unit;
        int code;
    } cases[] = {
        {0x0041, 0x41}, {0x005C, 0x5C}, {0x007E, 0x7E}, {0x00A5, 0x5C}, {0x0080, 0x80},
        {0x0001, 0x01}, {0x007F, 0x7F},
        {0xF8F0, 0xA0}, {0xF8F1, 0xFD}, {0xF8F2, 0xFE}, {0xF8F3, 0xFF},
        {0xFF61, 0xA1}, {0xFF71, 0xB1}, {0xFF9F, 0xDF},
        {0x3000, 0x8140}, {0x3042, 0x82A0}, {0x8868, 0x955C}, {0x2015, 0x815C},
        // Windows forms
        {0x2225, 0x8161}, {0xFF0D, 0x817C}, {0xFF5E, 0x8160}, {0xFF3C, 0x815F},
        {0xFFE0, 0x8191}, {0xFFE1, 0x8192}, {0xFFE2, 0x81CA},
        {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00AC, 0x81CA},
        {0x00B5, 0x83CA}, {0x03BC, 0x83CA}, {0x2211, 0x83B0}, {0x03A3, 0x83B0},
        // JIS X 0213 plane 2: 0xFC5A as JIS X 0213:2000 maps it
        {0x9B1D, 0xFC5A}, {0x9B1C, -1},
        // no code
        {0x0000, -1}, {0x2014, -1}, {0x2016, -1}, {0x2212, -1}, {0x301C, -1}, {0x203E, -1},
        {0xD800, -1}, {0xDC00, -1}, {0xDFFF, -1}, {0x2047, -1}, {0x23BE, -1}, {0x23CC, -1},
        {0x24FE, -1}, {0x303B, -1}, {0x31F0, -1}, {0x325F, -1}, {0x32BF, -1}, {0x69EA, -1},
        {0x9B2D, -1}, {0xFA30, -1}, {0xFA6A, -1}, {0xFE45, -1}, {0xFF02, -1}, {0xFF07, -1},
        {0x4FF1, -1}, {0x7E6B, -1}, {0xFF5F, -1}, {0xFF60, -1}, {0xFFFF, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp::fromUnit(static_cast<WCHAR>(c.unit)), c.code) << std::hex << "U+" << c.unit;
    }
}

TEST(CodePage932, ToUnitIsTheInverseOfTheTable) {
    // Every code that reads back reads as a unit that encodes to it, and
    // every unit but the six sharing a code comes back as itself.
    int sharing = 0;
    for (unsigned u = 1; u <= 0xFFFF; ++u) {
        const int code = cp::fromUnit(static_cast<WCHAR>(u));
        if (code < 0) continue;
        const int back = cp::toUnit(static_cast<unsigned>(code));
        ASSERT_GE(back, 0) << std::hex << "U+" << u;
        EXPECT_EQ(cp::fromUnit(static_cast<WCHAR>(back)), code);
        if (back != static_cast<int>(u)) ++sharing;
    }
    EXPECT_EQ(sharing, 6);
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const int unit = cp::toUnit(code);
        if (unit >= 0) {
            EXPECT_EQ(cp::fromUnit(static_cast<WCHAR>(unit)), static_cast<int>(code)) << std::hex << code;
        }
    }
}

TEST(CodePage932, ToUnitReadsSharedCodesAsWindowsDoes) {
    struct Case {
        unsigned code;
        int unit;
    } cases[] = {
        {0x5C, 0x005C}, {0x7E, 0x007E}, {0x8160, 0xFF5E}, {0x815F, 0xFF3C}, {0x8161, 0x2225},
        {0x817C, 0xFF0D}, {0x815C, 0x2015}, {0x8191, 0xFFE0}, {0x8192, 0xFFE1}, {0x81CA, 0xFFE2},
        {0x83CA, 0x03BC}, {0x83B0, 0x03A3}, {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1},
        {0xFF, 0xF8F3}, {0xB1, 0xFF71}, {0x82A0, 0x3042}, {0x955C, 0x8868}, {0xFC5A, 0x9B1D},
        // no unit: the terminator, lone lead bytes, unused and orphaned codes,
        // trail bytes out of range, values wider than two bytes
        {0x00, -1}, {0x81, -1}, {0x9F, -1}, {0xE0, -1}, {0xFC, -1}, {0x81B0, -1}, {0x81D2, -1},
        {0x8100, -1}, {0x817F, -1}, {0x4141, -1}, {0xA0A0, -1}, {0xFD40, -1}, {0x10000, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp::toUnit(c.code), c.unit) << std::hex << "0x" << c.code;
    }
}

TEST(CodePage932, IsLeadByteCoversBothRanges) {
    for (unsigned b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(cp::isLeadByte(static_cast<unsigned char>(b)), lead) << b;
    }
}

TEST(CodePage932, ToUtf16DecodesPairsAndFailsOnCutOrUnknown) {
    std::u16string out;
    // 0x5C as a trail byte belongs to its character, it is no backslash.
    ASSERT_TRUE(cp::toUtf16(bytes({0x41, 0x95, 0x5C, 0x5C, 0xB1, 0x82, 0xA0}), out));
    EXPECT_EQ(out, u"A\u8868\\\uFF71\u3042");
    ASSERT_TRUE(cp::toUtf16("", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(cp::toUtf16(bytes({0x41, 0x82}), out));        // cut short
    EXPECT_FALSE(cp::toUtf16(bytes({0x81, 0xB0}), out));        // no unit
    EXPECT_FALSE(cp::toUtf16(bytes({0x41, 0x00, 0x42}), out));  // terminator inside
}

TEST(CodePage932, FromUtf16IsStrict) {
    std::string out;
    ASSERT_TRUE(cp::fromUtf16(u"C:\\\u8868\uFF5E~", out));
    EXPECT_EQ(out, bytes({'C', ':', 0x5C, 0x95, 0x5C, 0x81, 0x60, 0x7E}));
    EXPECT_FALSE(cp::fromUtf16(u"a\u2014", out));          // no code: no best fit
    EXPECT_FALSE(cp::fromUtf16(u"\U0001F600", out));       // surrogate pair
    EXPECT_FALSE(cp::fromUtf16(std::u16string(1, u'\xD800'), out));
    EXPECT_FALSE(cp::fromUtf16(std::u16string(u"a\0b", 3), out));
}

TEST(CodePage932, Utf8RoundTripsThroughUtf16) {
    const std::string sjis = "停止　表示～ｱ\\~";  // Shift_JIS bytes from the compiler
    std::string text;
    ASSERT_TRUE(cp::toUtf8(sjis, text));
    EXPECT_EQ(text, utf8(u8"停止　表示～ｱ\\~"));
    std::string back;
    ASSERT_TRUE(cp::fromUtf8(text, back));
    EXPECT_EQ(back, sjis);
    ASSERT_TRUE(cp::fromUtf8Reversible(text, back));
    EXPECT_EQ(back, sjis);
}

TEST(CodePage932, FromUtf8RejectsMalformedInput) {
    const std::string bad[] = {
        bytes({0x80}),                    // stray continuation
        bytes({0xC3}),                    // cut short
        bytes({0xE3, 0x81}),              // cut short
        bytes({0xC0, 0xAF}),              // overlong '/'
        bytes({0xE0, 0x80, 0xAF}),        // overlong '/'
        bytes({0xED, 0xA0, 0x80}),        // encoded surrogate
        bytes({0xF0, 0x9F, 0x98, 0x80}),  // beyond the BMP
        bytes({0xE3, 0x41, 0x82}),        // bad continuation
        bytes({0xFF}),
        utf8(u8"a\u2014"),                // valid, but no code
        std::string("a\0b", 3),
    };
    std::string out;
    for (const std::string& text : bad) {
        EXPECT_FALSE(cp::fromUtf8(text, out)) << testing::PrintToString(text);
    }
}

TEST(CodePage932, FromUtf8ReversibleRefusesSharedCodes) {
    std::string out;
    // U+00A5 encodes to 0x5C, which reads back as the backslash: a file so
    // named could not be opened again by its Shift_JIS name.
    ASSERT_TRUE(cp::fromUtf8(utf8(u8"a¥"), out));
    EXPECT_EQ(out, "a\\");
    EXPECT_FALSE(cp::fromUtf8Reversible(utf8(u8"a¥"), out));
    EXPECT_FALSE(cp::fromUtf8Reversible(utf8(u8"\u00B5"), out));
    EXPECT_TRUE(cp::fromUtf8Reversible(utf8(u8"\uFFE0"), out));
    EXPECT_EQ(out, bytes({0x81, 0x91}));
}

// Every single byte and every lead byte with every trail byte: appendUtf8
// adds what toUtf16 reads, as UTF-8, behind what the text held, and fails
// where toUtf16 fails.
TEST(CodePage932, AppendUtf8AddsWhatToUtf16ReadsBehindTheText) {
    const auto expected = [](const std::string& sjis, std::string& out) {
        std::u16string units;
        if (!cp::toUtf16(sjis, units)) return false;
        std::string utf8;
        for (char16_t unit : units) {
            if (unit < 0x80) {
                utf8 += static_cast<char>(unit);
            } else if (unit < 0x800) {
                utf8 += static_cast<char>(0xC0 | (unit >> 6));
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | (unit >> 12));
                utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            }
        }
        out += utf8;
        return true;
    };
    int converted = 0;
    for (unsigned first = 0; first < 0x100; ++first) {
        for (unsigned second = 0; second < (cp::isLeadByte(static_cast<unsigned char>(first)) ? 0x100u : 1u); ++second) {
            std::string sjis(1, static_cast<char>(first));
            if (cp::isLeadByte(static_cast<unsigned char>(first))) sjis += static_cast<char>(second);
            sjis += "/x";
            std::string want = "kept:";
            std::string got = "kept:";
            const bool known = expected(sjis, want);
            EXPECT_EQ(known, cp::appendUtf8(sjis, got)) << std::hex << first << " " << second;
            if (known) {
                EXPECT_EQ(want, got) << std::hex << first << " " << second;
                ++converted;
            }
        }
    }
    EXPECT_GT(converted, 7000);
}
