/*
 * Checks a small format language that looks like printf but is run over a text to test it and cut
 * it into fields. Most tests are tables whose rows go through expectCase(), which drives both the
 * calls on C strings and those on std::string, so these have to agree. A result of 1 means that
 * the whole text fits, 0 that it does not, and -1 that the format has no usable letter after a
 * "%". The last tests take the steps below that, reading one field and one character of a format,
 * and format(), which writes text.
 */
#include "orva3/UtilityFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orva3::UtilityFormat;
using Texts = std::vector<std::string>;

namespace {

// The fields are those expected even when the match fails, since scan keeps what it had cut before
// the mismatch: "USER x\n" gives 0 and still "USER". The format is a bare pointer, so a string it
// comes from must outlive the row.
struct MatchCase {
    const char* format;
    std::string text;
    int result;
    Texts fields;  // what scan appends
};

// Each scan gets its own empty list because the functions append; a shared list would hold the
// fields twice.
void expectCase(const MatchCase& c)
{
    SCOPED_TRACE(std::string("format ") + c.format + " text " + c.text);
    EXPECT_EQ(UtilityFormat::match(c.format, c.text.c_str()), c.result);
    EXPECT_EQ(UtilityFormat::matchString(c.format, c.text), c.result);
    Texts fields;
    EXPECT_EQ(UtilityFormat::scan(c.format, c.text.c_str(), fields), c.result);
    EXPECT_EQ(fields, c.fields);
    Texts viaString;
    EXPECT_EQ(UtilityFormat::scanString(c.format, c.text, viaString), c.result);
    EXPECT_EQ(viaString, c.fields);
}

// A plain text field ends at the first byte that equals the one behind it in the format. The first
// field therefore stops at the first blank, while the second runs up to "\r" and may hold blanks,
// as in "my file.txt".
const char* const kRequest = "%s %s\r\n";
// The third field is exactly five bytes wide, so "INFO " keeps its padding. "second line of a
// message" fails there: five bytes give "of a ", and the next byte is "m" instead of the blank.
const char* const kLogLine = "%s %s %05s %s %s(%s|%s) :%s";
// A two-place field also takes a blank as filler, so " 7" fits, but "7/" does not.
const char* const kDateTime = "%04d/%02d/%02d %02d:%02d:%02d.%03d";

}  // namespace

// The formats the request, reply and log parsers and the date parser use.
TEST(UtilityFormatMatch, WorkedExamples)
{
    // The byte behind the number decides between "%d %s" and "%d-%s" for the same reply. A text
    // field at the very end of a format takes the rest of the text, line end included.
    const MatchCase cases[] = {
        {kRequest, "USER anonymous\r\n", 1, {"USER", "anonymous"}},
        {kRequest, "STOR my file.txt\r\n", 1, {"STOR", "my file.txt"}},
        {kRequest, "CWD \r\n", 1, {"CWD", ""}},
        {kRequest, "USER  x\r\n", 1, {"USER", " x"}},
        {kRequest, "NOOP\r\n", 0, {}},
        {kRequest, "USER x\n", 0, {"USER"}},
        {"%d %s", "220 Service ready for new user.\r\n", 1, {"220", "Service ready for new user.\r\n"}},
        {"%d %s", "214-Help message.", 0, {"214"}},
        {"%d-%s", "214-Help message.", 1, {"214", "Help message."}},
        {"%d %s", "  220 ok", 1, {"  220", "ok"}},
        {kLogLine,
         "2010/07/01 09:05:03.120 INFO  C1000004 Main(run|10) :text with blanks",
         1,
         {"2010/07/01", "09:05:03.120", "INFO ", "C1000004", "Main", "run", "10", "text with blanks"}},
        {kLogLine, "second line of a message", 0, {"second", "line"}},
        {kDateTime, "2010/07/01 09:05:03.120", 1, {"2010", "07", "01", "09", "05", "03", "120"}},
        {kDateTime, "2010/7/1 09:05:03.120", 0, {"2010"}},
        {kDateTime, "2010/ 7/01 09:05:03.120", 1, {"2010", " 7", "01", "09", "05", "03", "120"}},
        {"%d.%d.%d.%d", "192.168.0.10", 1, {"192", "168", "0", "10"}},
    };
    for (const MatchCase& c : cases) {
        expectCase(c);
    }
}

TEST(UtilityFormatMatch, LiteralsAndTheEndOfTheText)
{
    // Format and text have to end together, so "abc" refuses both "ab" and "abcd". A text field
    // may be empty, but still adds an entry to the list. The pair "%%" matches one percent sign
    // and, unlike other literals, hands it out as a field.
    const MatchCase cases[] = {
        {"", "", 1, {}},
        {"abc", "abc", 1, {}},
        {"abc", "abcd", 0, {}},
        {"abc", "ab", 0, {}},
        {"ABC", "abc", 0, {}},
        {"", "x", 0, {}},
        {"a%s", "a", 1, {""}},
        {"a%s", "abc def", 1, {"bc def"}},
        {"%s", "", 1, {""}},
        {"100%%", "100%", 1, {"%"}},
        {"100%%", "100", 0, {}},
        {"a\r\n", "a\n", 0, {}},
    };
    for (const MatchCase& c : cases) {
        expectCase(c);
    }
}

TEST(UtilityFormatMatch, NumberFields)
{
    // Blanks and signs stay in the field's text. %d takes a sign or none, %i demands one and %u
    // refuses it. A bare width or "-" sets the most bytes, "+" the least, "2-3" both, while "0"
    // and "#" fix the exact number. %f and %o take no text and add no field; they switch blank
    // skipping off and on for what follows.
    const MatchCase cases[] = {
        {"%d", "", 0, {}},
        {"%d", "-", 0, {}},
        {"%d", " +7", 1, {" +7"}},
        {"%d", "-12", 1, {"-12"}},
        {"%d", "\t7", 0, {}},  // tabs are no blanks here
        {"%d", "7x", 0, {"7"}},
        {"%i", "7", 0, {}},
        {"%i", "+7", 1, {"+7"}},
        {"%u", "+7", 0, {}},
        {"%u", "7", 1, {"7"}},
        {"%5d", "123456", 0, {}},
        {"%5d", "12345", 1, {"12345"}},
        {"%+3d", "12", 0, {}},
        {"%+3d", "123", 1, {"123"}},
        {"%-3d", "1234", 0, {}},
        {"%-3d", "12", 1, {"12"}},
        {"%2-3d", "1234", 0, {}},
        {"%2-3d", "123", 1, {"123"}},
        {"%2-3d", "1", 0, {}},
        {"%02d:", "7 :", 1, {"7 "}},
        {"%02d:", "123:", 0, {}},
        {"%02d:", "7:", 0, {}},
        {"%02d", "12", 1, {"12"}},
        {"%#3d.", "1 2.", 1, {"1 2"}},
        {"%#3d.", "1x2.", 0, {}},
        {"%#3d", "123", 0, {}},  // a "#" number field must not reach the end of the text
        {"%#3d", "   .", 0, {}},  // blanks only: no digit
        {"%f%i", "+7", 1, {"+7"}},
        {"%f%i", " +7", 0, {}},  // blank skipping off
        {"%o%i", " +7", 1, {" +7"}},
    };
    for (const MatchCase& c : cases) {
        expectCase(c);
    }
}

TEST(UtilityFormatMatch, TextFields)
{
    // A "#" field counts bytes and looks at no terminator, so "%#3s" cuts "abc" from "abcdef" and
    // fails only because text is left over. The other widths limit how far off the terminator may
    // be: "%3s." accepts nothing at all before the dot, "%+3s." needs three bytes.
    const MatchCase cases[] = {
        {"%#3s", "abcdef", 0, {"abc"}},
        {"%#3sdef", "abcdef", 1, {"abc", }},
        {"%#3s", "ab", 0, {}},
        {"%05s", "abcde", 0, {}},  // a fixed width needs a byte behind it
        {"%05s", "abcdef", 0, {}},
        {"%05s|", "abcde|", 1, {"abcde"}},
        {"%05s|", "abcd|", 0, {}},
        {"%3-8s x", "ab x", 0, {}},
        {"%3-8s x", "abc x", 1, {"abc"}},
        {"%3-8s x", "abcdefghi x", 0, {}},
        {"%-3s.", "abcd.", 0, {}},
        {"%-3s.", "abc.", 1, {"abc"}},
        {"%3s.", ".", 1, {""}},
        {"%+3s.", "ab.", 0, {}},
        {"%+3s.", "abcd.", 1, {"abcd"}},
        // Plain text fields stop at the first terminator byte, even a trail byte.
        {"%s\\%s", "\x95\x5C" "x\\y", 1, {"\x95", "x\\y"}},
    };
    for (const MatchCase& c : cases) {
        expectCase(c);
    }
    // "#3sdef" keeps "abc" and the literal "def" adds nothing.
    Texts fields;
    EXPECT_EQ(UtilityFormat::scan("%#3sdef", "abcdef", fields), 1);
    EXPECT_EQ(fields, Texts{"abc"});
}

TEST(UtilityFormatMatch, DoubleByteTerminator)
{
    // "表" (0x95 0x5C) ends the field as a whole character.
    const std::string format = "%s\x95\x5C%s";
    // The literals are split behind \x5C because "cd" are hex digits and would be read into the
    // escape. A lone backslash or a lone 0x95 is only half of the terminator and must not end the
    // field.
    const MatchCase cases[] = {
        {format.c_str(), "ab\x95\x5C" "cd", 1, {"ab", "cd"}},
        {format.c_str(), "ab\\cd", 0, {}},
        {format.c_str(), "ab\x95", 0, {}},
    };
    for (const MatchCase& c : cases) {
        expectCase(c);
    }
    // A fixed width checks both bytes behind the field as well: 0x95 0x41 shares the first byte
    // with 表 and still fails.
    const std::string zero = "%02s\x95\x5C";
    expectCase({zero.c_str(), "ab\x95\x5C", 1, {"ab"}});
    expectCase({zero.c_str(), "ab\x95\x41", 0, {}});
}

TEST(UtilityFormatMatch, MalformedFormats)
{
    // Two kinds of bad format differ: an unknown or missing letter gives -1, an impossible width
    // such as "00" or "3-" gives 0, the same as a plain mismatch. The huge width passes with "12"
    // under %d, where it is an upper limit, but not with "0", where it is exact.
    const MatchCase cases[] = {
        {"%00d", "1", 0, {}},
        {"%3-s", "abc", 0, {}},
        {"%3-0s", "abc", 0, {}},
        {"x%00d", "x1", 0, {}},
        {"%q", "abc", -1, {}},
        {"abc%", "abc", -1, {}},
        {"%5", "abc", -1, {}},
        {"%d %q", "1 a", -1, {"1"}},
        // An absurd width saturates instead of overflowing; it just cannot be met.
        {"%99999999999999999999d", "12", 1, {"12"}},
        {"%099999999999999999999s|", "12|", 0, {}},
    };
    for (const MatchCase& c : cases) {
        expectCase(c);
    }
}

TEST(UtilityFormatScan, AppendsAndKeepsEarlierFields)
{
    // The third number fails on "x", yet 10 and 0 stay in the list. Nothing is rolled back, so a
    // caller has to look at the result before using the fields.
    Texts fields = {"kept"};
    EXPECT_EQ(UtilityFormat::scan("%d.%d.%d.%d", "10.0.x.1", fields), 0);
    EXPECT_EQ(fields, (Texts{"kept", "10", "0"}));
    EXPECT_EQ(UtilityFormat::scan("%d", "5", fields), 1);
    EXPECT_EQ(fields, (Texts{"kept", "10", "0", "5"}));
}

TEST(UtilityFormatScan, MatchStringStopsAtTheFirstNul)
{
    // The length 5 keeps the NUL inside the string. Bytes behind it do not take part in the match,
    // so a caller for whom they matter has to test for a NUL first.
    EXPECT_EQ(UtilityFormat::matchString(std::string("ab\0cd", 5), "ab"), 1);
    EXPECT_EQ(UtilityFormat::matchString("ab", std::string("ab\0cd", 5)), 1);
}

TEST(UtilityFormatField, ParseFieldKinds)
{
    const struct {
        const char* item;  // the bytes behind "%"
        int kind, width, maximum, letterAt;
    } cases[] = {
        {"s", UtilityFormat::FIELD_PLAIN, 0, 0, 0},
        {"05s", UtilityFormat::FIELD_ZERO, 5, 0, 2},
        {"-5s", UtilityFormat::FIELD_MINUS, 5, 0, 2},
        {"+5d", UtilityFormat::FIELD_PLUS, 5, 0, 2},
        {"5d", UtilityFormat::FIELD_WIDTH, 5, 0, 1},
        {"3-8s", UtilityFormat::FIELD_RANGE, 3, 8, 3},
        {"#4d", UtilityFormat::FIELD_HASH, 4, 0, 2},
        {"12d", UtilityFormat::FIELD_WIDTH, 12, 0, 2},
        {"-3-8s", UtilityFormat::FIELD_MINUS, 3, 0, 2},  // one flag; no range after a flag
        {"#s", UtilityFormat::FIELD_HASH, 0, 0, 1},
        {"00d", UtilityFormat::FIELD_ERROR, 0, 0, 2},
        {"3-s", UtilityFormat::FIELD_ERROR, 3, 0, 2},
    };
    for (const auto& c : cases) {
        int position = 0;
        // No row expects -7, so the checks below prove that both numbers are written even when the
        // item has no width.
        int width = -7;
        int maximum = -7;
        EXPECT_EQ(UtilityFormat::parseFieldSpec(c.item, position, width, maximum), c.kind) << c.item;
        EXPECT_EQ(width, c.width) << c.item;
        EXPECT_EQ(maximum, c.maximum) << c.item;
        // After an error there is no letter to go to, so the position is not part of what is
        // promised.
        if (c.kind != UtilityFormat::FIELD_ERROR) {
            EXPECT_EQ(position, c.letterAt) << c.item;
        }
    }
}

TEST(UtilityFormatField, NextFormatCharGivesWholeCharacters)
{
    const char* format = "s\x95\x5C" "x";
    // Starting from "q" shows that unused bytes are cleared: a one-byte character zeroes the
    // second, the end of the format both. The result is 1 for two bytes, 0 for one and -1 at the
    // end, so result + 1 is the step to the next character, as from index 1 to 3.
    char first = 'q';
    char second = 'q';
    EXPECT_EQ(UtilityFormat::nextFormatChar(format, 1, first, second), 1);
    EXPECT_EQ(first, '\x95');
    EXPECT_EQ(second, '\x5C');
    EXPECT_EQ(UtilityFormat::nextFormatChar(format, 3, first, second), 0);
    EXPECT_EQ(first, 'x');
    EXPECT_EQ(second, '\0');
    EXPECT_EQ(UtilityFormat::nextFormatChar(format, 4, first, second), -1);
    EXPECT_EQ(first, '\0');
    EXPECT_EQ(second, '\0');
}

TEST(UtilityFormatText, FormatIsNeverCutShort)
{
    EXPECT_EQ(UtilityFormat::format("%02x", 10), "0a");
    EXPECT_EQ(UtilityFormat::format("Entering Passive Mode (%d,%d,%d,%d,%d,%d).", 127, 0, 0, 1, 8, 5),
              "Entering Passive Mode (127,0,0,1,8,5).");
    EXPECT_EQ(UtilityFormat::format("%4d%02d%02d", 2010, 7, 1), "20100701");
    EXPECT_EQ(UtilityFormat::format("%s", ""), "");
    // Long enough that a result built in a buffer of ordinary fixed size would come back cut.
    const std::string big(100000, 'x');
    EXPECT_EQ(UtilityFormat::format("%s", big.c_str()), big);
    // Outside text is an argument, never the format: its "%" stays as it is.
    const std::string outside = "100%s %n done";
    EXPECT_EQ(UtilityFormat::format("path=[%s]", outside.c_str()), "path=[100%s %n done]");
}
