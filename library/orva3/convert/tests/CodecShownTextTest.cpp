// Client text as the log shows it: Shift_JIS that strict decoders read, with
// visible escapes for everything else, never a dropped or broken byte.
#include <gtest/gtest.h>

#include <string>

#include "orva3/convert/CodecShownText.h"

using orva3::convert::CodecShownText;

namespace {

std::string u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

TEST(CodecShownText, Utf8BecomesShiftJisOrEscapes)
{
    const struct {
        std::string utf8;
        std::string shown;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {u8(u8"日本語.txt"), "\x93\xFA\x96\x7B\x8C\xEA.txt"},
        {u8(u8"ｶﾀｶﾅ"), "\xB6\xC0\xB6\xC5"},
        {u8(u8"表"), "\x95\x5C"},
        {u8(u8"café"), "caf\\u+00E9"},
        {u8(u8"😀.txt"), "\\u+1F600.txt"},
        {u8(u8"①髙"), "\\u+2460\\u+9AD9"},
        {"caf\xE9.txt", "caf\\xE9.txt"},
        {"\xC0\xAE\xC0\xAF", "\\xC0\\xAE\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {std::string("a\0b", 3), "a\\u+0000b"},
        // C1 controls are escapes, never characters a terminal acts on; the
        // C0 ones the log escapes itself, as it does for every record.
        {"\xC2\x85x", "\\u+0085x"},
        {"\xC2\x9B" "0m", "\\u+009B0m"},
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u+0080\\u+009F\\u+00A0"},
        {"\x1B[0m", "\x1B[0m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodecShownText::fromUtf8(c.utf8), c.shown) << c.utf8;
    }
}

TEST(CodecShownText, ShiftJisKeepsWhatStrictDecodersReadAndEscapesTheRest)
{
    const struct {
        std::string sjis;
        std::string shown;
    } cases[] = {
        {"\x93\xFA\x96\x7B", "\x93\xFA\x96\x7B"},
        {"\x95\x5C", "\x95\x5C"},
        {"\x87\x40", "\\u+2460"},         // ①: the table has it, strict Shift_JIS not
        {"\x81\x20" "a", "\\x81 a"},    // no such character: byte by byte
        {"end\x88", "end\\x88"},          // cut short
        {"\x80x", "\\x80x"},              // a lone byte of the C1 range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodecShownText::fromShiftJis(c.sjis), c.shown) << c.sjis;
    }
}

TEST(CodecShownText, TheWireGetsValidUtf8)
{
    const std::string valid = u8(u8"日本😀");
    EXPECT_EQ(CodecShownText::escapeInvalidUtf8(valid), valid);
    EXPECT_EQ(CodecShownText::escapeInvalidUtf8("caf\xE9\xC0\xAE.txt"), "caf\\xE9\\xC0\\xAE.txt");
}
