/*
 * Checks how a date-time value is cleared, set, copied and turned into text. The setters store
 * numbers as given, and the text form writes them as year/month/day hour:minute:second.millisecond
 * with zero padding. The tests fill a value through one helper and compare its text through
 * another. A subclass opens the two fields that have no public access, so that clearing and
 * copying can be checked for them as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "orva3/type/DateTime.h"

namespace {

using orva3::type::DateTime;

// Reaches the format id and the text, which the class keeps to itself.
class DateTimeProbe : public DateTime {
public:
    DateTimeProbe() = default;
    // Copies a plain DateTime into a probe, because a subclass may reach protected members only
    // through an object of its own type.
    explicit DateTimeProbe(const DateTime& value) : DateTime(value) {}
    void setHidden(int formatId, const std::string& text) {
        formatId_ = formatId;
        text_ = text;
    }
    int formatId() const { return formatId_; }
    std::string text() const { return text_; }
};

// The arguments do not affect the text, which a test below confirms with other values.
std::string textOf(DateTime& value) {
    return value.toString("", "", "", "");
}

void setAll(DateTime& value, int year, int month, int day, int dayOfWeek, int hour, int minute,
            int second, int millisecond) {
    value.setYear(year);
    value.setMonth(month);
    value.setDay(day);
    value.setDayOfWeek(dayOfWeek);
    value.setHour(hour);
    value.setMinute(minute);
    value.setSecond(second);
    value.setMillisecond(millisecond);
}

}  // namespace

TEST(DateTimeTest, NewAndClearedValuesAreZeroWithDefaultFormat) {
    DateTimeProbe value;
    EXPECT_EQ("0000/00/00 00:00:00.000", textOf(value));
    EXPECT_EQ(1, value.formatId());
    EXPECT_EQ("", value.text());

    setAll(value, 2024, 1, 5, 5, 9, 8, 7, 6);
    value.setHidden(3, "note");
    value.clear();
    EXPECT_EQ("0000/00/00 00:00:00.000", textOf(value));
    EXPECT_EQ(0, value.getDayOfWeek());
    EXPECT_EQ(1, value.formatId());
    EXPECT_EQ("", value.text());
}

TEST(DateTimeTest, TextFormIgnoresDayOfWeekFormatIdTextAndArguments) {
    DateTimeProbe value;
    setAll(value, 2024, 1, 5, 3, 9, 8, 7, 6);
    value.setHidden(3, "ignored");
    EXPECT_EQ("2024/01/05 09:08:07.006", textOf(value));
    EXPECT_EQ("2024/01/05 09:08:07.006", value.toString(", ", "=", "[", "]"));
    EXPECT_EQ(value.toString("a", "b", "c", "d"), value.describe("a", "b", "c", "d"));
}

TEST(DateTimeTest, FieldsOutOfRangeAreWrittenInFull) {
    struct Case {
        int year, month, day, hour, minute, second, millisecond;
        const char* text;
    };
    // The padding widths of 4, 2 and 3 are minimums: a longer number is not cut, and a minus sign
    // counts towards the width. So -5 milliseconds become -05 and year -1 becomes -001.
    const Case cases[] = {
        {2024, 13, 1, 0, 0, 0, 0, "2024/13/01 00:00:00.000"},
        {12345, 1, 1, 0, 0, 0, 0, "12345/01/01 00:00:00.000"},
        {2024, 1, 1, 0, 0, 0, -5, "2024/01/01 00:00:00.-05"},
        {-1, 0, 45, 24, 60, 61, 1000, "-001/00/45 24:60:61.1000"},
    };
    for (const Case& c : cases) {
        DateTime value;
        setAll(value, c.year, c.month, c.day, 0, c.hour, c.minute, c.second, c.millisecond);
        EXPECT_EQ(c.text, textOf(value));
    }
}

TEST(DateTimeTest, SettersStoreValuesUnchanged) {
    DateTime value;
    // 31 December 1999 was a Friday and 29 February 2024 a Thursday, so a recomputed day of week
    // would show below as a change from 5.
    setAll(value, 1999, 12, 31, 5, 23, 59, 58, 999);
    EXPECT_EQ(1999, value.getYear());
    EXPECT_EQ(12, value.getMonth());
    EXPECT_EQ(31, value.getDay());
    EXPECT_EQ(5, value.getDayOfWeek());
    EXPECT_EQ(23, value.getHour());
    EXPECT_EQ(59, value.getMinute());
    EXPECT_EQ(58, value.getSecond());
    EXPECT_EQ(999, value.getMillisecond());

    // A new date does not recompute the day of week.
    value.setYear(2024);
    value.setMonth(2);
    value.setDay(29);
    EXPECT_EQ(5, value.getDayOfWeek());
}

TEST(DateTimeTest, CopiesCarryEveryField) {
    DateTimeProbe original;
    setAll(original, 2024, 2, 29, 4, 13, 14, 15, 16);
    original.setHidden(2, "carried");

    // The copy drops the probe part but keeps the inherited format id and text; they are read back
    // by copying it into a new probe.
    DateTime copied(original);
    DateTimeProbe fromCopy(copied);
    EXPECT_EQ(4, fromCopy.getDayOfWeek());
    EXPECT_EQ(2, fromCopy.formatId());
    EXPECT_EQ("carried", fromCopy.text());
    EXPECT_EQ("2024/02/29 13:14:15.016", textOf(fromCopy));

    DateTime assigned;
    assigned = original;
    DateTimeProbe fromAssigned(assigned);
    EXPECT_EQ(4, fromAssigned.getDayOfWeek());
    EXPECT_EQ(2, fromAssigned.formatId());
    EXPECT_EQ("carried", fromAssigned.text());
    EXPECT_EQ("2024/02/29 13:14:15.016", textOf(fromAssigned));
}
