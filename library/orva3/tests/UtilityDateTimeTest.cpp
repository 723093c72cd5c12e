/*
 * Checks the calendar arithmetic, the text forms and the clock conversions of UtilityDateTime.
 * Tests build values with dateTime() and compare results through expectFields(), which looks at
 * all eight fields, so one stray field is enough to fail. Calendar, difference, parse and format
 * tests work on plain numbers and texts and need no set-up. The tests for a given time zone run on
 * a fixture that changes TZ for the whole process, so they call use() before converting anything
 * and the fixture puts the variable back.
 */
#include <gtest/gtest.h>
#include <win32/time.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "orva3/UtilityDateTime.h"
#include "orva3/type/DateTime.h"

using orva3::UtilityDateTime;
using orva3::type::DateTime;

namespace {

// Sets the fields unchecked and does not work out the weekday, which stays 0 unless the caller
// passes one. Tests rely on this to build impossible values such as month 13, or a weekday that
// contradicts the date.
DateTime dateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                  int millisecond = 0, int dayOfWeek = 0) {
    DateTime value;
    value.setYear(year);
    value.setMonth(month);
    value.setDay(day);
    value.setHour(hour);
    value.setMinute(minute);
    value.setSecond(second);
    value.setMillisecond(millisecond);
    value.setDayOfWeek(dayOfWeek);
    return value;
}

// Uses EXPECT rather than ASSERT, so one run reports every field that differs. A failure is
// reported at these lines and not at the caller's, which is why loops over cases set a
// SCOPED_TRACE first.
void expectFields(const DateTime& value, int year, int month, int day, int hour, int minute,
                  int second, int millisecond, int dayOfWeek) {
    EXPECT_EQ(value.getYear(), year);
    EXPECT_EQ(value.getMonth(), month);
    EXPECT_EQ(value.getDay(), day);
    EXPECT_EQ(value.getHour(), hour);
    EXPECT_EQ(value.getMinute(), minute);
    EXPECT_EQ(value.getSecond(), second);
    EXPECT_EQ(value.getMillisecond(), millisecond);
    EXPECT_EQ(value.getDayOfWeek(), dayOfWeek);
}

// Sets TZ for one test and puts the old value back afterwards.
class UtilityDateTimeZone : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so a zone cannot leak into later tests. An empty saved_
    // means TZ was not set, which differs from TZ set to an empty text, so the variable is removed
    // instead of being written.
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps its own copy of the zone; without this call it could go on using the
        // one of the finished test.
        tzset();
    }
    // May be called several times in one test, as with JST-9 and then EST5. Only the first call
    // saves the old value; a second save would store the test's own zone and restore that at the
    // end.
    void use(const char* zone) {
        if (!touched_) {
            touched_ = true;
            if (const char* old = std::getenv("TZ")) {
                // Copies the text, because the pointer from getenv need not survive the setenv
                // below.
                saved_ = old;
            }
        }
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool touched_ = false;
    std::optional<std::string> saved_;
};

}  // namespace

// Weekdays run from 0 for Sunday to 6 for Saturday. The dates lie on both sides of leap days and
// centuries: 2000/02/29 is a Tuesday (2) and 2000/03/01 the Wednesday after it (3).
TEST(UtilityDateTime, GetDayOfWeekOfKnownDates) {
    struct Case {
        int year, month, day, expected;
    } const cases[] = {
        {2024, 1, 1, 1},   {2000, 2, 29, 2}, {2000, 3, 1, 3}, {2023, 12, 31, 0},
        {1970, 1, 1, 4},   {1, 1, 1, 1},     {2024, 2, 29, 4}, {2100, 3, 1, 1},
        {1900, 1, 1, 1},   {2024, 1, 6, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityDateTime::getDayOfWeek(c.year, c.month, c.day), c.expected)
            << c.year << "/" << c.month << "/" << c.day;
    }
}

// Day 1 is 0001/01/01 in the Gregorian rules carried backwards. For 1970, 1969 full years give
// 1969 * 365 = 718685 days plus 492 - 19 + 4 = 477 leap days, and the first day itself makes
// 719163.
TEST(UtilityDateTime, ToDayNumberOfKnownDates) {
    EXPECT_EQ(UtilityDateTime::toDayNumber(1, 1, 1), 1);
    EXPECT_EQ(UtilityDateTime::toDayNumber(1970, 1, 1), 719163);
    EXPECT_EQ(UtilityDateTime::toDayNumber(2024, 1, 1), 738886);
    // 2000 is a leap year, 2100 is not.
    EXPECT_EQ(UtilityDateTime::toDayNumber(2000, 3, 1) - UtilityDateTime::toDayNumber(2000, 2, 29), 1);
    EXPECT_EQ(UtilityDateTime::toDayNumber(2000, 3, 1) - UtilityDateTime::toDayNumber(2000, 2, 28), 2);
    EXPECT_EQ(UtilityDateTime::toDayNumber(2100, 3, 1) - UtilityDateTime::toDayNumber(2100, 2, 28), 1);
    // 2024 has a leap day, hence 366. The result is second minus first, so swapping the dates only
    // turns the sign.
    EXPECT_EQ(UtilityDateTime::diffDateParts(2024, 1, 1, 2025, 1, 1), 366);
    EXPECT_EQ(UtilityDateTime::diffDateParts(2025, 1, 1, 2024, 1, 1), -366);
}

// Every day of 1599-2401 counted one by one: the day number rises by one each
// day and the day of the week follows it (day 1 was a Monday).
TEST(UtilityDateTime, DayNumberAndDayOfWeekAgreeWithTheCalendar) {
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The start value comes from the function under test, so this loop proves the steps between
    // days; the absolute numbers are pinned by the known dates above.
    std::int64_t expected = UtilityDateTime::toDayNumber(1599, 1, 1);
    for (int year = 1599; year <= 2401; ++year) {
        // The span holds both kinds of century: 1600, 2000 and 2400 are leap years, while 1700,
        // 1800, 1900, 2100, 2200 and 2300 are not.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 1; month <= 12; ++month) {
            const int length = DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
            for (int day = 1; day <= length; ++day) {
                // ASSERT stops at the first wrong day. After one slip every later number would be
                // off too and would flood the output.
                ASSERT_EQ(UtilityDateTime::toDayNumber(year, month, day), expected)
                    << year << "/" << month << "/" << day;
                // Since day 1 is a Monday, the remainder by 7 is the weekday itself: 738886 for
                // 2024/01/01 leaves 1, and day 7 leaves 0 for Sunday.
                ASSERT_EQ(UtilityDateTime::getDayOfWeek(year, month, day), expected % 7)
                    << year << "/" << month << "/" << day;
                ++expected;
            }
        }
    }
}

// Each row pins four views of one pair. From 23:59:59 to 00:00:01 the date alone gives 1 day and
// the clock alone gives 1 - 86399 = -86398, which add up to 86400 - 86398 = 2 seconds. Seconds are
// not rounded milliseconds: from 0.900 to 1.100 the second field moves by 1 although only 200 ms
// pass.
TEST(UtilityDateTime, DifferencesAreSecondMinusFirst) {
    struct Case {
        DateTime first, second;
        std::int64_t days, timeOfDay, seconds, milliseconds;
    } const cases[] = {
        {dateTime(2024, 1, 1, 23, 59, 59), dateTime(2024, 1, 2, 0, 0, 1), 1, -86398, 2, 2000},
        {dateTime(2024, 1, 2, 0, 0, 1), dateTime(2024, 1, 1, 23, 59, 59), -1, 86398, -2, -2000},
        {dateTime(2024, 1, 5, 10, 0, 0, 900), dateTime(2024, 1, 5, 10, 0, 1, 100), 0, 1, 1, 200},
        {dateTime(2024, 1, 5, 10, 0, 1, 100), dateTime(2024, 1, 5, 10, 0, 0, 900), 0, -1, -1, -200},
        {dateTime(2024, 1, 5, 9, 8, 7, 6), dateTime(2024, 1, 5, 9, 8, 7, 6), 0, 0, 0, 0},
        {dateTime(1970, 1, 1), dateTime(2024, 1, 5, 9, 8, 7, 6), 19727, 32887, 1704445687,
         1704445687006},
        // Dates across a leap day and a year end.
        {dateTime(2023, 12, 31, 12), dateTime(2024, 3, 1, 12), 61, 0, 61 * 86400, 61 * 86400000LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DateTime(c.first).toString("", "", "", "") + " -> " +
                     DateTime(c.second).toString("", "", "", ""));
        EXPECT_EQ(UtilityDateTime::diffDays(c.first, c.second), c.days);
        EXPECT_EQ(UtilityDateTime::diffTimeOfDay(c.first, c.second), c.timeOfDay);
        EXPECT_EQ(UtilityDateTime::diffSeconds(c.first, c.second), c.seconds);
        EXPECT_EQ(UtilityDateTime::diffMilliseconds(c.first, c.second), c.milliseconds);
    }
}

TEST(UtilityDateTime, TimePartsAreCountedWithTheirSign) {
    EXPECT_EQ(UtilityDateTime::toSecondOfDay(23, 59, 59), 86399);
    // No field is clamped or wrapped: hour -1 counts as -3600 seconds, not as 23 o'clock of the
    // day before.
    EXPECT_EQ(UtilityDateTime::toSecondOfDay(-1, 0, 0), -3600);
    EXPECT_EQ(UtilityDateTime::diffTimeParts(10, 0, 0, 9, 59, 30), -30);
    // Out-of-range fields are counted with the value they have.
    EXPECT_EQ(UtilityDateTime::diffTimeParts(0, 0, 0, 25, 61, 61), 25 * 3600 + 61 * 60 + 61);
    // Day 45 is counted on from the start of January, so the gap to day 1 is 44 and no month
    // change is needed.
    EXPECT_EQ(UtilityDateTime::diffDateParts(2024, 1, 1, 2024, 1, 45), 44);
}

// Fields at the limits of int must not overflow anywhere (the sanitizer build
// aborts if they do).
TEST(UtilityDateTime, ExtremeFieldsDoNotOverflow) {
    // INT_MAX is odd, so that year has 365 days and its ends lie 364 apart. Its day numbers are
    // near 784 thousand million, far beyond the range of int.
    EXPECT_EQ(UtilityDateTime::toDayNumber(INT_MAX, 12, 31) - UtilityDateTime::toDayNumber(INT_MAX, 1, 1), 364);
    // The weekday of such values has no meaning, but it has to stay within 0 to 6. A plain
    // remainder of a negative day number would fall below 0.
    for (int value : {INT_MIN, -1, 0, INT_MAX}) {
        const int weekday = UtilityDateTime::getDayOfWeek(value, value, value);
        EXPECT_GE(weekday, 0);
        EXPECT_LE(weekday, 6);
    }
    const DateTime low = dateTime(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN);
    const DateTime high = dateTime(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    // These two results are dropped on purpose: the calls only have to run through without
    // overflow, in both directions.
    UtilityDateTime::diffMilliseconds(low, high);
    UtilityDateTime::diffMilliseconds(high, low);
    EXPECT_GT(UtilityDateTime::diffSeconds(low, high), 0);
}

// Months count from 1. A number outside 1 to 12 gives the empty text, also at the limits of int,
// so it must not reach a table lookup.
TEST(UtilityDateTime, GetMonthName) {
    EXPECT_EQ(UtilityDateTime::getMonthName(1), "Jan");
    EXPECT_EQ(UtilityDateTime::getMonthName(6), "Jun");
    EXPECT_EQ(UtilityDateTime::getMonthName(12), "Dec");
    for (int month : {0, 13, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(UtilityDateTime::getMonthName(month), "") << month;
    }
}

// The weekday in the record is ignored and computed from the date, so the 3 set below comes out as
// 5. Both function names have to give the same value.
TEST(UtilityDateTime, FromSystemTimeComputesTheDayOfWeek) {
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 1;
    st.wDay = 5;
    st.wDayOfWeek = 3;  // wrong: 2024/01/05 is a Friday
    st.wHour = 9;
    st.wMinute = 8;
    st.wSecond = 7;
    st.wMilliseconds = 6;
    expectFields(UtilityDateTime::fromSystemTime(st), 2024, 1, 5, 9, 8, 7, 6, 5);
    expectFields(UtilityDateTime::toDateTime(st), 2024, 1, 5, 9, 8, 7, 6, 5);
}

TEST(UtilityDateTime, ToSystemTimeCopiesTheFieldsCutTo16Bits) {
    // The value's own day of the week goes over as it is, right or wrong.
    const SYSTEMTIME st = UtilityDateTime::toSystemTime(dateTime(2024, 1, 5, 9, 8, 7, 6, 2));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 5);
    EXPECT_EQ(st.wDayOfWeek, 2);
    EXPECT_EQ(st.wHour, 9);
    EXPECT_EQ(st.wMinute, 8);
    EXPECT_EQ(st.wSecond, 7);
    EXPECT_EQ(st.wMilliseconds, 6);

    // The record's fields are 16 bits wide and the upper bits are dropped without a sign of it:
    // 70000 becomes 4464, -1 becomes 65535 and 65539 becomes 3.
    const SYSTEMTIME cut = UtilityDateTime::toSystemTime(dateTime(70000, -1, 65536 + 3));
    EXPECT_EQ(cut.wYear, 70000 - 65536);
    EXPECT_EQ(cut.wMonth, 0xFFFF);
    EXPECT_EQ(cut.wDay, 3);
}

// Has no weekday because parse does not compute one; the loop expects 0 for it in each row.
struct ParseCase {
    const char* text;
    int year, month, day, hour, minute, second, millisecond;
};

// The text must fit a format from its first byte to its last. A partial match leaves nothing
// behind: "2024/01/05 10:20" holds a readable date, yet every field is 0. The result of
// "0000/00/00 00:00:00.000" looks just like a refusal, so a caller cannot tell the two apart by
// the value.
TEST(UtilityDateTime, ParseTakesTheFirstFormatTheWholeTextFollows) {
    const ParseCase cases[] = {
        {"2024/01/05 10:20:30.123", 2024, 1, 5, 10, 20, 30, 123},
        {"2024/01/05 10:20:30", 2024, 1, 5, 10, 20, 30, 0},
        {"2024/01/05", 2024, 1, 5, 0, 0, 0, 0},
        {"2010/ 7/01 09:05:03.120", 2010, 7, 1, 9, 5, 3, 120},  // a blank may fill a field
        {"2024/13/45 25:61:61.999", 2024, 13, 45, 25, 61, 61, 999},  // no range tests
        {"0000/00/00 00:00:00.000", 0, 0, 0, 0, 0, 0, 0},
        // No format matches: every field 0.
        {"", 0, 0, 0, 0, 0, 0, 0},
        {"2024/1/5", 0, 0, 0, 0, 0, 0, 0},
        {"2024-01-05", 0, 0, 0, 0, 0, 0, 0},
        {"2024/01/05 10:20", 0, 0, 0, 0, 0, 0, 0},
        {"12345/01/05", 0, 0, 0, 0, 0, 0, 0},
        {"2024/01/05 ", 0, 0, 0, 0, 0, 0, 0},
        {"2024/01/05 10:20:30.1234", 0, 0, 0, 0, 0, 0, 0},
        {"2024/01/05 10:20:30.12", 0, 0, 0, 0, 0, 0, 0},
        {"2024/01/05x", 0, 0, 0, 0, 0, 0, 0},
        {"abcd/ef/gh", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectFields(UtilityDateTime::parse(c.text), c.year, c.month, c.day, c.hour, c.minute,
                     c.second, c.millisecond, 0);
    }
}

// The scanner stops at a NUL byte; what follows it must not be ignored.
TEST(UtilityDateTime, ParseRefusesATextWithANulInside) {
    // The length is needed to get the NUL into the string: 10 bytes of date, the NUL and 5 bytes
    // behind it make 16. Without it the text would end at the NUL and be a valid date.
    const std::string text("2024/01/05\0 junk", 16);
    expectFields(UtilityDateTime::parse(text), 0, 0, 0, 0, 0, 0, 0, 0);
}

TEST(UtilityDateTime, FormatByIdAndBackAgain) {
    const DateTime value = dateTime(2024, 1, 5, 9, 8, 7, 6, 5);
    struct Case {
        int id;
        const char* text;
    } const cases[] = {
        {1, "2024/01/05 09:08:07.006"},
        {2, "2024/01/05 09:08:07"},
        {3, "2024/01/05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(UtilityDateTime::format(value, c.id), c.text);
        EXPECT_EQ(UtilityDateTime::formatById(value, c.id), c.text);
        const DateTime back = UtilityDateTime::parse(c.text);
        // Only what the form writes can come back: id 2 loses the 6 milliseconds, id 3 the whole
        // time. The weekday 5 is in none of the texts and returns as 0.
        expectFields(back, 2024, 1, 5, c.id <= 2 ? 9 : 0, c.id <= 2 ? 8 : 0, c.id <= 2 ? 7 : 0,
                     c.id == 1 ? 6 : 0, 0);
    }
    // Any other id has no text form.
    EXPECT_EQ(UtilityDateTime::format(value, 0), "");
    EXPECT_EQ(UtilityDateTime::format(value, 4), "");
}

// The widths in the formats are minimums, so nothing is cut: year 12345 takes five places. A minus
// sign counts as one place, so -5 in three places is "-05" and -1 in four is "-001".
TEST(UtilityDateTime, FormatWritesWideAndNegativeFieldsInFull) {
    EXPECT_EQ(UtilityDateTime::format(DateTime(), 1), "0000/00/00 00:00:00.000");
    EXPECT_EQ(UtilityDateTime::format(dateTime(12345, 13, 45, 100, 0, 0, -5), 1),
              "12345/13/45 100:00:00.-05");
    EXPECT_EQ(UtilityDateTime::format(dateTime(-1, 1, 1), 3), "-001/01/01");
}

TEST_F(UtilityDateTimeZone, ToUtcAppliesTheOffsetAndRecomputesTheDayOfWeek) {
    // In a TZ text the sign is turned round: JST-9 lies nine hours ahead of UTC. So 09:08 becomes
    // 00:08 on the same day, and the wrong weekday 3 is replaced by 5.
    use("JST-9");
    expectFields(UtilityDateTime::toUtc(dateTime(2024, 1, 5, 9, 8, 7, 6, 3)), 2024, 1, 5, 0, 8, 7, 6, 5);
    // Across a year end.
    expectFields(UtilityDateTime::localToUtc(dateTime(2024, 1, 1, 5, 0, 0)), 2023, 12, 31, 20, 0, 0, 0, 0);
    // Five hours behind UTC, so the time moves forward: 22:30 on 28 February becomes 03:30 on the
    // leap day, a Thursday (4).
    use("EST5");
    expectFields(UtilityDateTime::toUtc(dateTime(2024, 2, 28, 22, 30, 0, 1)), 2024, 2, 29, 3, 30, 0, 1, 4);
}

// A file time made local the way the file classes do it (FileTimeToLocalFileTime,
// FileTimeToSystemTime, toDateTime) comes back to the same UTC time through
// toUtc, in winter and in summer alike: both steps use the offset in force now.
TEST_F(UtilityDateTimeZone, ToUtcUndoesTheFileTimeToLocalStep) {
    // Spells out its own summer time rule, one hour ahead of UTC in winter and two in summer.
    // Whatever the season of the run, one of the two dates lies in the other season, where mixing
    // the date's offset with the current one would show as a one-hour error.
    use("CET-1CEST,M3.5.0,M10.5.0/3");
    // The July time passes midnight when it is made local, so the way back has to restore the day
    // as well. The milliseconds must survive both steps.
    for (const DateTime& utc : {dateTime(2023, 1, 15, 12, 0, 0, 250), dateTime(2023, 7, 15, 23, 30, 0, 999)}) {
        const SYSTEMTIME utcRecord = UtilityDateTime::toSystemTime(utc);
        FILETIME fileTime{};
        ASSERT_TRUE(SystemTimeToFileTime(&utcRecord, &fileTime));
        FILETIME localFileTime{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&fileTime, &localFileTime));
        SYSTEMTIME localRecord{};
        ASSERT_TRUE(FileTimeToSystemTime(&localFileTime, &localRecord));
        const DateTime local = UtilityDateTime::toDateTime(localRecord);

        const DateTime back = UtilityDateTime::toUtc(local);
        // The weekday is worked out anew because the two source values were built with 0 in that
        // field.
        expectFields(back, utc.getYear(), utc.getMonth(), utc.getDay(), utc.getHour(), utc.getMinute(),
                     utc.getSecond(), utc.getMillisecond(),
                     UtilityDateTime::getDayOfWeek(utc.getYear(), utc.getMonth(), utc.getDay()));
    }
}

// The platform cannot convert a month of 0 or a day of 45: the result is the
// cleared value, not an unset record.
TEST_F(UtilityDateTimeZone, ToUtcOfAnUnconvertibleValueIsCleared) {
    // Unlike the day arithmetic, which counts day 45 onwards, this conversion gives up and returns
    // zeros in every field, the weekday included.
    use("JST-9");
    expectFields(UtilityDateTime::toUtc(dateTime(2024, 0, 5)), 0, 0, 0, 0, 0, 0, 0, 0);
    expectFields(UtilityDateTime::toUtc(dateTime(2024, 1, 45, 1)), 0, 0, 0, 0, 0, 0, 0, 0);
}

// The reference is read first, so the gap cannot be negative while the clock runs forward, and a
// minute leaves room for a slow machine. In a zone hours away from UTC, a UTC reading would fall
// outside these limits.
TEST(UtilityDateTime, NowIsTheLocalClock) {
    SYSTEMTIME before{};
    GetLocalTime(&before);
    const DateTime now = UtilityDateTime::now();
    const DateTime reference = UtilityDateTime::toDateTime(before);
    const std::int64_t apart = UtilityDateTime::diffMilliseconds(reference, now);
    EXPECT_GE(apart, 0);
    EXPECT_LT(apart, 60000);  // read one after the other
    // Compares the weekday with the value's own date, not with the reference, so the test also
    // holds when midnight falls between the two readings.
    EXPECT_EQ(now.getDayOfWeek(), UtilityDateTime::getDayOfWeek(now.getYear(), now.getMonth(), now.getDay()));
}
