#include <gtest/gtest.h>

#include <string>

#include "orva3/convert/CodecShiftJis.h"

using orva3::convert::CodecShiftJis;

TEST(CodecShiftJis, ConvertsEachUnitThroughTheTable) {
    const struct {
        std::u16string wide;
        std::string sjis;
    } cases[] = {
        {u"A\u3042", "A\x82\xA0"},
        {u"\uFF71", "\xB1"},
        {u"\\", "\\"},
        {u"\u00A5", "\\"},
        {u"~", "~"},
        {u"\u8868\u793A", "\x95\x5C\x8E\xA6"},
        {u"\uFF5E\u2225\uFF0D\uFFE0", "\x81\x60\x81\x61\x81\x7C\x81\x91"},
        {u"\u301C\u2014\u2016", "???"},
        {u"\U0001F600", "??"},                         // a surrogate pair: one '?' per unit
        {std::u16string(1, u'\xDC00') + u"x", "?x"},  // unpaired surrogate
        {u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodecShiftJis::toShiftJis(c.wide), c.sjis);
    }
}

TEST(CodecShiftJis, StopsAtTheFirstZeroUnit) {
    EXPECT_EQ(CodecShiftJis::toShiftJis(std::u16string(u"A\0B", 3)), "A");
    EXPECT_EQ(CodecShiftJis::toShiftJis(u"AB"), "AB");  // zero-terminated form
    EXPECT_EQ(CodecShiftJis::toShiftJis(static_cast<const char16_t*>(nullptr)), "");
}

TEST(CodecShiftJis, ToShiftJisCode) {
    EXPECT_EQ(CodecShiftJis::toShiftJisCode(0x3000), 0x8140);
    EXPECT_EQ(CodecShiftJis::toShiftJisCode(0x0041), 0x41);
    EXPECT_EQ(CodecShiftJis::toShiftJisCode(0xFF9F), 0xDF);
    EXPECT_EQ(CodecShiftJis::toShiftJisCode(0xD800), 0);
    EXPECT_EQ(CodecShiftJis::toShiftJisCode(0x0000), 0);
    EXPECT_EQ(CodecShiftJis::toShiftJisCode(0x0081), 0);  // page present, no code
    EXPECT_EQ(CodecShiftJis::toShiftJisCode(0xE000), 0);  // page absent
    // JIS X 0213:2000 has U+9B1D at 0xFC5A (a later table moved it to U+9B1C).
    EXPECT_EQ(CodecShiftJis::toShiftJisCode(0x9B1D), 0xFC5A);
    EXPECT_EQ(CodecShiftJis::toShiftJisCode(0x9B1C), 0);
}

TEST(CodecShiftJis, AgreesWithTheCompilersShiftJisForCommonText) {
    // The compiler turns this literal into code page 932 bytes.
    EXPECT_EQ(CodecShiftJis::toShiftJis(u"停止　ユーザー名：ﾃｽﾄ"), "停止　ユーザー名：ﾃｽﾄ");
}
