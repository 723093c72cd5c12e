/*
 * Fixes the behaviour of UtilityString on Shift_JIS text, where a character takes one or two bytes
 * and the second may look like a letter, a backslash or a blank. The first tests cover scanning:
 * byte kinds, trimming, case, matching, finding and replacing. The later ones cover splitting,
 * squeezing and placeholders, and several of them repeat the rule that a trail byte is no
 * character of its own. Wildcards and squeezing differ, as they work byte by byte. No test shares
 * state with another.
 */
#include "orva3/UtilityString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orva3/define/DefineString.h"
#include "orva3/type/PairList.h"

using orva3::UtilityString;
using orva3::define::DefineString;
using Texts = std::vector<std::string>;

namespace {

// Bytes written out, so that no escape swallows the letter behind it.
std::string bytes(std::initializer_list<int> values)
{
    // Appending one char at a time also keeps zero bytes, at which a conversion from a C string
    // would stop.
    std::string text;
    for (int value : values) {
        text += static_cast<char>(value);
    }
    return text;
}

}  // namespace

TEST(UtilityStringScan, LeadBytesAreTheTwoShiftJisRanges)
{
    // The rows stand on both sides of each range limit. 0xA0 to 0xDF lies between the two ranges,
    // so a byte such as 0xB1 is a character by itself.
    const struct {
        int byte;
        bool lead;
    } cases[] = {{0x00, false}, {0x41, false}, {0x80, false}, {0x81, true}, {0x9F, true},
                 {0xA0, false}, {0xB1, false}, {0xDF, false}, {0xE0, true}, {0xFC, true},
                 {0xFD, false}, {0xFF, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityString::isLeadByte(static_cast<unsigned char>(c.byte)), c.lead) << c.byte;
    }
}

TEST(UtilityStringScan, ByteKindsAreClassifiedFromTheFirstByte)
{
    // The kind is 0 for a single byte, 1 for a lead byte, 2 for a trail byte and -1 for a position
    // outside the text.
    const std::string mixed = bytes({0x41, 0x82, 0xA0, 0x42});
    EXPECT_EQ(UtilityString::getByteKind(mixed, 0), 0);
    EXPECT_EQ(UtilityString::getByteKind(mixed, 1), 1);
    EXPECT_EQ(UtilityString::getByteKind(mixed, 2), 2);
    EXPECT_EQ(UtilityString::getByteKind(mixed, 3), 0);
    EXPECT_EQ(UtilityString::getByteKind(mixed, 4), -1);
    EXPECT_EQ(UtilityString::getByteKind(mixed, -1), -1);

    // A trail byte may itself hold a lead value; the last lead has no partner.
    const std::string leads = bytes({0x82, 0x82, 0x82});
    // Pairing runs from the start: bytes 0 and 1 form one character, so byte 2 opens a new one.
    // Looked at alone, the three equal bytes could not be told apart.
    EXPECT_EQ(UtilityString::getByteKind(leads, 0), 1);
    EXPECT_EQ(UtilityString::getByteKind(leads, 1), 2);
    EXPECT_EQ(UtilityString::getByteKind(leads, 2), 1);

    EXPECT_EQ(UtilityString::getByteKind("", 0), -1);
}

TEST(UtilityStringScan, TrimModes)
{
    // TRIM_ALL also drops blanks between other characters, so "a b" becomes "ab"; the other modes
    // leave inner blanks alone.
    const std::string text = " \ta b\r\n";
    EXPECT_EQ(UtilityString::trim(text, DefineString::TRIM_BOTH), "a b");
    EXPECT_EQ(UtilityString::trim(text, DefineString::TRIM_LEFT), "a b\r\n");
    EXPECT_EQ(UtilityString::trim(text, DefineString::TRIM_RIGHT), " \ta b");
    EXPECT_EQ(UtilityString::trim(text, DefineString::TRIM_ALL), "ab");

    for (int mode : {1, 2, 3, 4}) {
        EXPECT_EQ(UtilityString::trim(" \t\r\n ", mode), "") << mode;
        EXPECT_EQ(UtilityString::trim("", mode), "") << mode;
    }
    // An unknown mode gives empty text, not the unchanged input, so a caller with a wrong mode
    // loses its text.
    for (int mode : {0, 5, -1}) {
        EXPECT_EQ(UtilityString::trim("abc", mode), "") << mode;
    }
}

TEST(UtilityStringScan, TrimNeverCutsADoubleByteCharacter)
{
    const std::string wideBlank = bytes({0x81, 0x40});
    const std::string blankTrail = bytes({0x81, 0x20});  // 0x20 is the trail byte here
    // The double-byte blank 0x81 0x40 is no blank for trim, not even in the mode that removes
    // inner blanks; trimWith strips it when it is listed.
    for (int mode : {1, 2, 3, 4}) {
        EXPECT_EQ(UtilityString::trim(wideBlank + "a" + wideBlank, mode), wideBlank + "a" + wideBlank);
        EXPECT_EQ(UtilityString::trim(blankTrail, mode), blankTrail) << mode;
    }
    const std::string loneLead = bytes({0x41, 0x82});
    EXPECT_EQ(UtilityString::trim(loneLead, DefineString::TRIM_RIGHT), loneLead);
    // The added blank lands behind 0x82 and becomes its trail byte, so there is nothing left to
    // trim.
    EXPECT_EQ(UtilityString::trim(loneLead + " ", DefineString::TRIM_BOTH), loneLead + " ");
}

TEST(UtilityStringScan, TrimOfBothEndsIsTrimWithTheFourBlanks)
{
    const Texts blanks = {" ", "\t", "\r", "\n"};
    const std::string wideBlank = bytes({0x81, 0x40});
    const std::string hyo = bytes({0x95, 0x5C});  // a trail byte that is no separator
    // The texts with a NUL inside pass their length of 3, as the string would otherwise end at the
    // NUL.
    for (const std::string& text :
         {std::string("a"), std::string("abc"), std::string(" a"), std::string("a\n"), std::string("\tab\r\n"),
          hyo, "x" + hyo, hyo + " ", bytes({0x81, 0x20}), bytes({0x41, 0x82}), bytes({0x41, 0x82}) + " ",
          wideBlank + "a" + wideBlank, std::string("a\0b", 3), std::string("a\0 ", 3), std::string(" \0a", 3)}) {
        EXPECT_EQ(UtilityString::trimWith(text, DefineString::TRIM_BOTH, blanks),
                  UtilityString::trim(text, DefineString::TRIM_BOTH))
            << text;
    }
}

TEST(UtilityStringScan, TrimWithOwnBlanks)
{
    const std::string wideBlank = bytes({0x81, 0x40});
    const Texts blanks = {" ", wideBlank};
    // The wide blank has two bytes but is one character, so it goes at the end too, and both kinds
    // of blank may alternate.
    EXPECT_EQ(UtilityString::trimWith(wideBlank + " a" + wideBlank + " ", DefineString::TRIM_BOTH, blanks),
              "a");
    // A blank of several characters goes at the start only.
    const Texts word = {"ab"};
    // At the start "ab" goes twice; the one behind the x stays.
    EXPECT_EQ(UtilityString::trimWith("ababxab", DefineString::TRIM_BOTH, word), "xab");
    EXPECT_EQ(UtilityString::trimWith("xabab", DefineString::TRIM_RIGHT, word), "xabab");
    // An empty blank is no blank (it would match without moving on).
    EXPECT_EQ(UtilityString::trimWith("  x ", DefineString::TRIM_BOTH, Texts{"", " "}), "x");
}

TEST(UtilityStringScan, CaseChangesSingleByteLettersOnly)
{
    EXPECT_EQ(UtilityString::toUpper("get list -a"), "GET LIST -A");
    EXPECT_EQ(UtilityString::toLower("ANONYMOUS"), "anonymous");
    // 0x61 alone is the letter a, but here it is a trail byte, and changing it would turn the
    // character into another one.
    const std::string trailLetter = bytes({0x82, 0x61});
    EXPECT_EQ(UtilityString::toUpper(trailLetter), trailLetter);
    EXPECT_EQ(UtilityString::toLower(bytes({0x83, 0x41})), bytes({0x83, 0x41}));
    // 0xB1 is no lead byte, so the 0x7A behind it is a real z and becomes 0x5A.
    EXPECT_EQ(UtilityString::toUpper(bytes({0xB1, 0x7A})), bytes({0xB1, 0x5A}));
    // From the first NUL on nothing changes.
    EXPECT_EQ(UtilityString::toUpper(std::string("a\0b", 3)), std::string("A\0b", 3));
    // These four stand right before and right after the ASCII letter ranges and catch a range that
    // is one too wide.
    EXPECT_EQ(UtilityString::toUpper("@[`{"), "@[`{");
}

TEST(UtilityStringScan, MatchAtTestsOnCharacterBoundaries)
{
    int position = 3;
    // A match moves position behind the matched text, 3 + 2 = 5, so calls can be chained on the
    // same variable.
    EXPECT_TRUE(UtilityString::matchAt("abcdef", position, "de"));
    EXPECT_EQ(position, 5);

    position = 2;
    // An empty text matches without moving on, so a loop that repeats while matchAt succeeds must
    // skip empty texts or it never ends.
    EXPECT_TRUE(UtilityString::matchAt("abc", position, ""));
    EXPECT_EQ(position, 2);

    // Position 3 is the end of "abc" and already counts as outside.
    for (int outside : {-1, 3, 10}) {
        position = outside;
        EXPECT_FALSE(UtilityString::matchAt("abc", position, "a")) << outside;
    }
    // Never starts on a trail byte.
    position = 1;
    EXPECT_FALSE(UtilityString::matchAt(bytes({0x83, 0x41}), position, "A"));
    // Never ends between a lead byte and its trail byte.
    position = 0;
    EXPECT_FALSE(UtilityString::matchAt(bytes({0x41, 0x83, 0x41}), position, bytes({0x41, 0x83})));
    position = 0;
    EXPECT_FALSE(UtilityString::matchAt("ABC", position, "abc"));
}

TEST(UtilityStringScan, FindSkipsTrailBytes)
{
    // Byte 1 equals 'A' but belongs to 0x83; the first real A is at 2. Positions count bytes, not
    // characters.
    EXPECT_EQ(UtilityString::find(bytes({0x83, 0x41, 0x41}), "A"), 2);
    EXPECT_EQ(UtilityString::find(bytes({0x83, 0x5C, 0x5C}), "\\"), 2);
    EXPECT_EQ(UtilityString::findLast(bytes({0x83, 0x5C, 0x5C}), "\\"), 2);
    EXPECT_EQ(UtilityString::find("abcabc", "c"), 2);
    EXPECT_EQ(UtilityString::findLast("abcabc", "c"), 5);
    EXPECT_EQ(UtilityString::find("aaa", "aa"), 0);
    // findLast also sees overlapping places, so it answers 1 here, while replaceAll goes from the
    // left and takes the pair at 0.
    EXPECT_EQ(UtilityString::findLast("aaa", "aa"), 1);
    EXPECT_EQ(UtilityString::find("abc", ""), -1);
    EXPECT_EQ(UtilityString::findLast("abc", ""), -1);
    EXPECT_EQ(UtilityString::find("", "a"), -1);
    EXPECT_EQ(UtilityString::findLast("", "a"), -1);
    EXPECT_EQ(UtilityString::find("abc", "x"), -1);
    // After the first NUL no byte pairs with another.
    EXPECT_EQ(UtilityString::find(bytes({0x00, 0x83, 0x41}), "A"), 2);
    // A double-byte character is found whole.
    const std::string hyo = bytes({0x95, 0x5C});
    EXPECT_EQ(UtilityString::find("a" + hyo + "\\", hyo), 1);
    // Byte 2 is the trail byte 0x5C of the character at 1, so the first backslash is at 3.
    EXPECT_EQ(UtilityString::find("a" + hyo + "\\", "\\"), 3);
}

TEST(UtilityStringScan, LoneLeadBytesMatchNothingInsteadOfThrowing)
{
    // The searched text ends inside a character, or the text ends inside
    // the would-be match: no occurrence, no exception.
    EXPECT_EQ(UtilityString::find(bytes({0x82, 0xA0}), bytes({0x82})), -1);
    EXPECT_EQ(UtilityString::findLast(bytes({0x82, 0xA0}), bytes({0x82})), -1);
    // The 0x95 at the end has no trail byte, so comparing two bytes from there would reach past
    // the text.
    EXPECT_EQ(UtilityString::find(bytes({0x41, 0x95}), bytes({0x95, 0x5C})), -1);
    EXPECT_EQ(UtilityString::replaceAll(bytes({0x41, 0x95}), bytes({0x95, 0x5C}), "x"),
              bytes({0x41, 0x95}));
    int position = 0;
    EXPECT_FALSE(UtilityString::matchAt(bytes({0x82}), position, bytes({0x82})));
}

TEST(UtilityStringScan, ReplaceAllLeftToRightWithoutOverlap)
{
    // Replaced text is not searched again; otherwise "a" to "aa" would never end. In "aaa" the
    // pair at 0 is taken and the last a remains, which gives "ba". An empty search text changes
    // nothing. In the last row the 0x5C inside 0x95 0x5C has to survive while the backslashes
    // around it change.
    const struct {
        std::string text, searched, replacement, expected;
    } cases[] = {
        {bytes({0x83, 0x41, 0x41}), "A", "B", bytes({0x83, 0x41, 0x42})},
        {"aaa", "aa", "b", "ba"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"a", "a", "aa", "aa"},
        {"abc", "", "x", "abc"},
        {"", "a", "x", ""},
        {"/home/${user}/x/${USER}", "${user}", "bob", "/home/bob/x/${USER}"},
        {"a/../b/..", "/..", "", "a/b"},
        {"C:\\a\\b", "\\", "/", "C:/a/b"},
        {"C:\\" + bytes({0x95, 0x5C}) + "\\x", "\\", "/", "C:/" + bytes({0x95, 0x5C}) + "/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityString::replaceAll(c.text, c.searched, c.replacement), c.expected)
            << c.text << " / " << c.searched;
    }
}

TEST(UtilityStringScan, WildcardMatchesByteByByte)
{
    // '*' may match nothing, '?' takes exactly one byte. '#' before a wildcard makes it literal;
    // before another character or at the end it stands for itself. Since bytes are compared, the
    // double-byte character 0x83 0x41 needs two '?', and its trail byte matches a plain A.
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"readme.txt", "*.txt", true},
        {"a.b.txt", "*.txt", true},
        {"a.b.txt", "*.t?t", false},
        {"abc", "a?c", true},
        {"abc", "a*", true},
        {"ab", "a??", false},
        {"a", "a?*", true},
        {"", "*", true},
        {"anything", "*", true},
        {"", "", true},
        {"a", "", false},
        {"a?c", "a#?c", true},
        {"abc", "a#?c", false},
        {"a*c", "a#*c", true},
        {"a#b", "a#b", true},
        {"a#", "a#", true},
        {"A", "a", false},
        {"abc", "abc", true},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"x.txt", "*.doc", false},
        {"\x83\x41", "??", true},
        {"\x83\x41", "?A", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityString::matchWildcard(c.name, c.pattern), c.matches)
            << "name " << c.name << " pattern " << c.pattern;
    }
}

TEST(UtilityStringSplit, SplitKeepsEmptyPieces)
{
    // A separator at either end adds an empty piece, and empty text is one empty piece, but an
    // empty separator gives no piece at all. In the row that ends in 0x81 the appended comma
    // becomes the trail byte of 0x81, so the piece with the x is never closed and is dropped.
    const struct {
        std::string text, separator;
        Texts pieces;
    } cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {"a,b,", ",", {"a", "b", ""}},
        {",a,", ",", {"", "a", ""}},
        {"x", ",", {"x"}},
        {"", ",", {""}},
        {"abc", "", {}},
        {"a<>b", "<>", {"a", "b"}},
        {"line1\r\nline2\n", "\n", {"line1\r", "line2", ""}},
        // The second byte of a double-byte character is no separator.
        {bytes({0x95, 0x5C, 0x5C, 0x78}), "\\", {bytes({0x95, 0x5C}), "x"}},
        {bytes({0x83, 0x5C, 0x5C}), "\\", {bytes({0x83, 0x5C}), ""}},
        // A lone lead byte last swallows the appended separator.
        {bytes({0x61, 0x2C, 0x78, 0x81}), ",", {"a"}},
        {bytes({0x78, 0x81}), ",", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityString::split(c.text, c.separator), c.pieces) << c.text;
    }
}

TEST(UtilityStringSplit, FindAnyTakesTheEarliestSeparator)
{
    // 99 shows whether length was written. Only a hit sets it, so a caller must test the result
    // before using the length.
    int length = 99;
    EXPECT_EQ(UtilityString::findAny("a/b\\c", {"\\", "/"}, &length), 1);
    EXPECT_EQ(length, 1);

    length = 99;
    EXPECT_EQ(UtilityString::findAny("a//b", {"//", "/"}, &length), 1);
    EXPECT_EQ(length, 2);  // a tie goes to the separator listed first

    length = 99;
    EXPECT_EQ(UtilityString::findAny("abc", {"x", "", "/"}, &length), -1);
    EXPECT_EQ(length, 99);
    // A caller that does not need the length may pass null.
    EXPECT_EQ(UtilityString::findAny("a/b", {"/"}, nullptr), 1);
}

TEST(UtilityStringSplit, SplitAnyAtBackslashAndSlash)
{
    const Texts separators = {"\\", "/"};
    // Neighbouring separators leave an empty piece between them, so a path that starts with two
    // backslashes begins with two empty pieces.
    const struct {
        std::string text;
        Texts pieces;
    } cases[] = {
        {"C:\\a/b\\\\c", {"C:", "a", "b", "", "c"}},
        {"\\\\srv\\share", {"", "", "srv", "share"}},
        {"dir/", {"dir", ""}},
        {"", {""}},
        {"a", {"a"}},
        {"\\", {"", ""}},
        {"C:\\" + bytes({0x95, 0x5C}) + "/x", {"C:", bytes({0x95, 0x5C}), "x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityString::splitAny(c.text, separators), c.pieces) << c.text;
    }
    // "/" is listed first and wins the tie, so "//" is never taken and the double slash splits
    // twice.
    EXPECT_EQ(UtilityString::splitAny("a//b", {"/", "//"}), (Texts{"a", "", "b"}));
    // Without separators the whole text is one piece, whereas split with an empty separator gives
    // none.
    EXPECT_EQ(UtilityString::splitAny("a/b", {}), (Texts{"a/b"}));
}

TEST(UtilityStringSplit, FindUnquotedSkipsQuotedParts)
{
    // With an empty closing marker the opening marker also closes. The blank at 2 lies between the
    // quotes, so the answer is 5.
    EXPECT_EQ(UtilityString::findUnquoted("\"a b\" c", " ", "\"", ""), 5);
    EXPECT_EQ(UtilityString::findUnquoted("x \"y", " ", "\"", ""), 1);
    // A quote that is never closed hides the rest of the text.
    EXPECT_EQ(UtilityString::findUnquoted("\"y z", " ", "\"", ""), -1);
    EXPECT_EQ(UtilityString::findUnquoted("[a b] c", " ", "[", "]"), 5);
    EXPECT_EQ(UtilityString::findUnquoted("a b", "", "\"", ""), -1);
    // Without an opening marker nothing is found, although a plain blank stands at 1.
    EXPECT_EQ(UtilityString::findUnquoted("a b", " ", "", ""), -1);
}

TEST(UtilityStringSplit, SplitQuotedRemovesMarkersOfQuotedPieces)
{
    // A piece loses its markers only if it starts with the opening one; quotes further in stay, as
    // in ab"c d"e. The cut goes by length: "ab"cd loses one byte at each end and leaves ab"c. A
    // quote that is never closed drops its piece, so a "b c gives only a.
    const struct {
        std::string text, opening, closing;
        Texts pieces;
    } cases[] = {
        {"a \"b c\" d", "\"", "", {"a", "b c", "d"}},
        {"  a  b", "\"", "", {"", "", "a", "", "b"}},
        {"a \"b c", "\"", "", {"a"}},
        {"ab\"c d\"e f", "\"", "", {"ab\"c d\"e", "f"}},
        {"\"ab\"cd e", "\"", "", {"ab\"c", "e"}},
        {"\"\"", "\"", "", {""}},
        {"a \"b c\"", "\"", "", {"a", "b c"}},
        {"\"a b", "\"", "", {}},
        {"[a b] c", "[", "]", {"a b", "c"}},
        {"a b", "", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityString::splitQuoted(c.text, " ", c.opening, c.closing), c.pieces) << c.text;
    }
    EXPECT_EQ(UtilityString::splitQuoted("a b", "", "\"", ""), Texts{});
    // Separator and opening marker at the same place: the piece is empty.
    EXPECT_EQ(UtilityString::splitQuoted("--a", "--", "-", ""), (Texts{"", "a"}));
}

TEST(UtilityStringSplit, SplitArgumentsSeparatesOptions)
{
    // The quotes are removed before the leading '-' is tested, so a quoted "-x" is an option too.
    // Empty pieces are dropped, so extra blanks add no arguments. An unclosed quote loses its
    // piece, yet the call still returns true.
    const struct {
        std::string text;
        Texts arguments, options;
    } cases[] = {
        {"-l \"my dir\"", {"my dir"}, {"-l"}},
        {"\"-x\" y", {"y"}, {"-x"}},
        {" a   b ", {"a", "b"}, {}},
        {"-", {}, {"-"}},
        {"a \"b c", {"a"}, {}},
        {"", {}, {}},
        {"\"\"", {}, {}},
        {"-a -b x y", {"x", "y"}, {"-a", "-b"}},
    };
    for (const auto& c : cases) {
        // The old entries show that both lists are emptied before they are filled.
        Texts arguments = {"old"};
        Texts options = {"old"};
        EXPECT_TRUE(UtilityString::splitArguments(c.text, arguments, options));
        EXPECT_EQ(arguments, c.arguments) << c.text;
        EXPECT_EQ(options, c.options) << c.text;
    }
}

TEST(UtilityStringSplit, SqueezeCollapsesRunsOfOneByte)
{
    EXPECT_EQ(UtilityString::squeeze("//a//b///", '/'), "/a/b/");
    EXPECT_EQ(UtilityString::squeeze("a///", '/'), "a/");
    EXPECT_EQ(UtilityString::squeeze("///", '/'), "/");
    EXPECT_EQ(UtilityString::squeeze("abc", '/'), "abc");
    EXPECT_EQ(UtilityString::squeeze("", '/'), "");
    // Only equal neighbours collapse: two slashes and two backslashes shrink to one each, but a
    // run that alternates between them stays.
    EXPECT_EQ(UtilityString::squeezeAny("a//\\\\b", {'/', '\\'}), "a/\\b");
    EXPECT_EQ(UtilityString::squeezeAny("a/\\/b", {'/', '\\'}), "a/\\/b");
    // The repeated NUL is not the byte to squeeze, and it must not end the text early either.
    EXPECT_EQ(UtilityString::squeeze(std::string("a\0\0b", 4), '/'), std::string("a\0\0b", 4));
    // Byte-wise: a run may start at a trail byte.
    EXPECT_EQ(UtilityString::squeeze(bytes({0x95, 0x5C, 0x5C, 0x5C}), '\\'), bytes({0x95, 0x5C}));
}

TEST(UtilityStringSplit, FillPlaceholders)
{
    orva3::type::PairList pairs;
    pairs.add("USER", "bob");
    pairs.add("PORT", "21");
    // A known name is replaced and its pair used up; an unknown one disappears. Names are
    // case-sensitive, so %user% leaves nothing. Two markers side by side give one literal marker,
    // which is why "%USER%%PORT%" becomes bob%21. The end of the text also ends a name, as in
    // "a%USER". With the last argument true, the unused pairs follow as NAME=[value], joined by
    // commas.
    const struct {
        std::string text, withoutRest, withRest;
    } cases[] = {
        {"Login %USER%.", "Login bob.", "Login bob. PORT=[21]"},
        {"100%% sure", "100% sure", "100% sure USER=[bob], PORT=[21]"},
        {"%user% and %USER%", "bob and ", "bob and  PORT=[21]"},
        {"%NOPE%x", "x", "x USER=[bob], PORT=[21]"},
        {"50%", "50", "50 USER=[bob], PORT=[21]"},
        {"a%USER", "abob", "abob PORT=[21]"},
        {"%USER%%PORT%", "bob%21", "bob%21"},
        {"", "", " USER=[bob], PORT=[21]"},
        {"%% %%", "% %", "% % USER=[bob], PORT=[21]"},
        {"%", "", " USER=[bob], PORT=[21]"},
        {"%%", "%", "% USER=[bob], PORT=[21]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityString::fillPlaceholders(c.text, pairs, "%", false), c.withoutRest) << c.text;
        EXPECT_EQ(UtilityString::fillPlaceholders(c.text, pairs, "%", true), c.withRest) << c.text;
    }
    // The caller's list is untouched.
    EXPECT_EQ(pairs.size(), 2);

    // An empty marker drops the text itself, but the unused pairs can still be listed.
    EXPECT_EQ(UtilityString::fillPlaceholders("a %USER%", pairs, "", false), "");
    EXPECT_EQ(UtilityString::fillPlaceholders("a %USER%", pairs, "", true), " USER=[bob], PORT=[21]");
    EXPECT_EQ(UtilityString::fillPlaceholders("x %A%", orva3::type::PairList(), "%", true), "x ");

    orva3::type::PairList twice;
    twice.add("USER", "a");
    twice.add("USER", "b");
    // Each use takes the first pair left with that name, a and then b, so nothing remains to be
    // listed.
    EXPECT_EQ(UtilityString::fillPlaceholders("%USER% and %USER%", twice, "%", true), "a and b");
}
