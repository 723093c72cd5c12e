/*
 * Checks a key-value pair and an ordered list of such pairs. Pairs keep the order in which they
 * were added, and equal keys may stand side by side; a lookup or removal by key takes the first
 * match and ignores ASCII case. A miss is answered with an empty value, an empty pair or index -1.
 * Numbers and dates are turned into text as they are added, so the tests read them back as
 * strings.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "orva3/type/DateTime.h"
#include "orva3/type/Pair.h"
#include "orva3/type/PairList.h"

using orva3::type::DateTime;
using orva3::type::Pair;
using orva3::type::PairList;

namespace {

// Only the separator shapes the text of a list; the braces, equals sign and square brackets are
// fixed.
std::string textOf(PairList& list, const std::string& separator) {
    return list.toString(separator, "", "", "");
}

}  // namespace

TEST(PairTest, TextFormIsKeyEqualsBracketedValue) {
    Pair pair("user", "anonymous");
    EXPECT_EQ("user=[anonymous]", pair.toString("", "", "", ""));
    EXPECT_EQ(pair.toString(", ", "=", "[", "]"), pair.describe(", ", "=", "[", "]"));

    Pair empty;
    EXPECT_EQ("=[]", empty.toString("x", "y", "z", "w"));

    pair.set("code", "331");
    EXPECT_EQ("code", pair.getKey());
    EXPECT_EQ("331", pair.getValue());
    pair.clear();
    EXPECT_EQ("=[]", pair.toString("", "", "", ""));
}

TEST(PairListTest, IndexOutsideTheListGivesAnEmptyPair) {
    PairList list;
    // On an empty list even index 0 is outside. The two extreme ints would expose a bounds check
    // that overflows.
    for (int index : {-1, 0, 1, INT_MIN, INT_MAX}) {
        Pair pair = list.get(index);
        EXPECT_EQ("", pair.getKey());
        EXPECT_EQ("", pair.getValue());
    }
    list.add("a", "1");
    list.add("b", "2");
    // With two pairs the valid indexes are 0 and 1, so these are the nearest ones outside on
    // either side.
    for (int index : {-1, 2}) {
        EXPECT_EQ("", list.get(index).getKey()) << index;
        EXPECT_EQ("", list.get(index).getValue()) << index;
    }
    EXPECT_EQ("b", list.get(1).getKey());
    EXPECT_EQ("2", list.get(1).getValue());
}

TEST(PairListTest, KeysMatchIgnoringAsciiCase) {
    for (const char* asked : {"user", "User", "USER", "uSeR"}) {
        // Each spelling needs its own list, since the removal below empties it.
        PairList list;
        list.add("USER", "a");
        EXPECT_EQ("a", list.getValue(asked)) << asked;
        EXPECT_EQ(0, list.indexOf(asked)) << asked;
        list.remove(asked);
        EXPECT_EQ(0, list.size()) << asked;
    }
}

TEST(PairListTest, LookupsFindTheFirstOfEqualKeys) {
    PairList list;
    list.add("k", "1");
    list.add("K", "2");
    EXPECT_EQ("1", list.getValue("k"));
    EXPECT_EQ("1", list.getValue("K"));
    EXPECT_EQ(0, list.indexOf("K"));
    // Takes out the pair stored as "k", the first match, although "K" is spelled exactly like the
    // second. One call removes one pair.
    list.remove("K");
    ASSERT_EQ(1, list.size());
    EXPECT_EQ("K", list.get(0).getKey());
    EXPECT_EQ("2", list.get(0).getValue());
}

TEST(PairListTest, DoubleByteCharactersMustMatchExactly) {
    // Both trail bytes are ASCII letter codes ('A' and 'a'); they must not
    // fold into one another.
    const std::string upperTrail = "\x83\x41";
    const std::string lowerTrail = "\x83\x61";
    PairList list;
    list.add(upperTrail, "first");
    // The trail bytes 0x41 and 0x61 differ only by the ASCII case bit, so folding byte by byte
    // would wrongly find index 0 here. The lead byte 0x83 marks the next byte as part of the same
    // character.
    EXPECT_EQ(-1, list.indexOf(lowerTrail));
    EXPECT_EQ("", list.getValue(lowerTrail));
    list.remove(lowerTrail);
    EXPECT_EQ(1, list.size());

    list.add(lowerTrail, "second");
    EXPECT_EQ("second", list.getValue(lowerTrail));
    EXPECT_EQ(1, list.indexOf(lowerTrail));

    // Japanese text from source literals is Shift_JIS too.
    list.add("ユーザー", "jp");
    EXPECT_EQ("jp", list.getValue("ユーザー"));
    EXPECT_EQ(2, list.indexOf("ユーザー"));
}

TEST(PairListTest, AbsentKeysChangeNothing) {
    PairList list;
    list.add("a", "1");
    list.add("b", "2");
    EXPECT_EQ("", list.getValue("c"));
    EXPECT_EQ(-1, list.indexOf("c"));
    list.remove("c");
    EXPECT_EQ("{a=[1], b=[2]}", textOf(list, ", "));

    PairList empty;
    // The empty list is asked for an empty key too, so that neither call depends on there being a
    // first pair.
    EXPECT_EQ(-1, empty.indexOf(""));
    empty.remove("");
    EXPECT_EQ(0, empty.size());
}

TEST(PairListTest, RemoveMovesLaterPairsUp) {
    PairList list;
    list.add("a", "1");
    list.add("b", "2");
    list.add("c", "3");
    list.remove("B");
    EXPECT_EQ("{a=[1],c=[3]}", textOf(list, ","));
    // The pair "c" moves from index 2 to 1, so an index taken before a removal may be stale.
    EXPECT_EQ(1, list.indexOf("c"));
}

TEST(PairListTest, AddIntWritesPlainDecimal) {
    PairList list;
    // Values and texts match by position. INT_MIN is included because its magnitude does not fit
    // in an int, which breaks a conversion that negates first.
    const int values[] = {-5, 0, 7, INT_MIN, INT_MAX};
    const char* texts[] = {"-5", "0", "7", "-2147483648", "2147483647"};
    for (int value : values) {
        list.addInt("n", value);
    }
    for (int i = 0; i < 5; ++i) {
        // All five pairs share the key "n", so they must be read by index; a lookup by key would
        // give "-5" each time.
        EXPECT_EQ(texts[i], list.get(i).getValue());
    }
}

TEST(PairListTest, AddDateTimeWritesTheMillisecondForm) {
    DateTime value;
    value.setYear(2024);
    value.setMonth(1);
    value.setDay(5);
    value.setHour(9);
    value.setMinute(8);
    value.setSecond(7);
    value.setMillisecond(6);
    PairList list;
    list.addDateTime("lastLogin", value);
    list.addDateTime("cleared", DateTime());
    EXPECT_EQ("2024/01/05 09:08:07.006", list.getValue("LASTLOGIN"));
    EXPECT_EQ("0000/00/00 00:00:00.000", list.getValue("cleared"));
}

TEST(PairListTest, TextFormSeparatesPairsOnly) {
    PairList list;
    EXPECT_EQ("{}", textOf(list, ", "));
    EXPECT_EQ("{}", textOf(list, "|"));

    list.add("user", "anonymous");
    EXPECT_EQ("{user=[anonymous]}", textOf(list, ", "));
    list.add("code", "331");
    EXPECT_EQ("{user=[anonymous], code=[331]}", textOf(list, ", "));
    // The separator stands between pairs only and nothing replaces it when it is empty, so the two
    // pairs touch.
    EXPECT_EQ("{user=[anonymous]code=[331]}", textOf(list, ""));
    EXPECT_EQ(list.toString(" / ", "b", "c", "d"), list.describe(" / ", "b", "c", "d"));

    list.clear();
    EXPECT_EQ(0, list.size());
    EXPECT_EQ("{}", textOf(list, ", "));
}

TEST(PairListTest, CopiesAreIndependent) {
    PairList original;
    original.add("a", "1");
    PairList copy = original;
    // Changes the copy both ways, by adding and by removing, so shared storage would show in the
    // original's text.
    copy.add("b", "2");
    copy.remove("a");
    EXPECT_EQ("{a=[1]}", textOf(original, ","));
    EXPECT_EQ("{b=[2]}", textOf(copy, ","));
}
