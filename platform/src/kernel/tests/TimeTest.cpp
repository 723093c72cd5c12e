// What the library relies on from the Win32 time calls.
#include <gtest/gtest.h>
#include <win32/time.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Checks the Win32 calendar, time zone and clock calls by reducing dates to one 64-bit count of
// 100 ns ticks and comparing the counts. Dates are built as SYSTEMTIME, converted to FILETIME and
// mostly converted back, so both directions are tested against each other as well as against fixed
// numbers. The local-time tests change the process-wide TZ variable through a fixture that
// restores it. The clock tests read a reference clock before and after the call and expect the
// answer to lie in between.
std::uint64_t ticksOf(const FILETIME& ft) {
    return (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

// The inverse of ticksOf: the cast keeps the low 32 bits and the shift brings down the rest.
// 0x0000000200000000 becomes high 2, low 0.
FILETIME fileTime(std::uint64_t ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// Does no range check, so that invalid dates can be built for the refusal test. The day of the
// week stays 0, and a date given alone means midnight.
SYSTEMTIME systemTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    st.wMilliseconds = static_cast<WORD>(millisecond);
    return st;
}

// Counted in ticks of 100 ns, so a millisecond is 10000. HOUR comes to 36000000000, more than 32
// bits hold, hence the 64-bit type.
constexpr std::uint64_t SECOND = 10000000;
constexpr std::uint64_t HOUR = 3600 * SECOND;
constexpr std::uint64_t UNIX_EPOCH = 116444736000000000ULL;  // 1970-01-01 as a FILETIME

// Sets TZ for one test and puts the old value back afterwards.
class TimeZone : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so a broken test does not leave its zone to the tests
    // that follow. A TZ that was unset is removed again, not set to an empty string.
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // May be called several times in one test. The first call alone saves the old value; a later
    // one would save the zone the test itself had set.
    void use(const char* zone) {
        if (!touched_) {
            touched_ = true;
            if (const char* old = std::getenv("TZ")) {
                saved_ = old;
            }
        }
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; localtime_r need not do that by itself.
        tzset();
    }

private:
    // Kept apart from saved_, because an empty saved_ can also mean that TZ was looked up and
    // found unset.
    bool touched_ = false;
    std::optional<std::string> saved_;
};

}  // namespace

struct CalendarCase {
    SYSTEMTIME st;
    std::uint64_t ticks;
    // The expected answer, with Sunday as 0. It has its own field because the one inside st stays
    // 0 and is no input to the conversion.
    WORD dayOfWeek;
};

// Known instants, checked against the 100 ns count since 1601.
TEST(SystemTimeToFileTime, KnownInstantsAndBackAgain) {
    // The counts are Unix seconds moved to the 1601 epoch. For 2024-01-05 09:08:07.006 that is
    // 1704445687 seconds in ticks plus 6 ms, or 60000 ticks. 2000-02-29 is a leap day in a century
    // year, and 2100-03-01 directly follows February 28.
    const CalendarCase cases[] = {
        {systemTime(1601, 1, 1), 0, 1},                                        // Monday
        {systemTime(1970, 1, 1), UNIX_EPOCH, 4},                               // Thursday
        {systemTime(2000, 2, 29, 12, 0, 0), UNIX_EPOCH + (951782400ULL + 43200) * SECOND, 2},
        {systemTime(2024, 1, 5, 9, 8, 7, 6), UNIX_EPOCH + 1704445687ULL * SECOND + 60000, 5},
        {systemTime(2100, 3, 1), UNIX_EPOCH + 4107542400ULL * SECOND, 1},
        {systemTime(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ULL, 5},  // as 2027-12-31
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.st.wYear);
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(ticksOf(ft), c.ticks);

        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
    }
}

TEST(SystemTimeToFileTime, IgnoresDayOfWeek) {
    SYSTEMTIME st = systemTime(2024, 1, 1);
    st.wDayOfWeek = 6;  // 2024-01-01 is a Monday
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wDayOfWeek, 1);
}

TEST(SystemTimeToFileTime, RefusesFieldsOutOfRange) {
    // Each entry breaks a limit of the calendar or the clock, many by a single step: hour 24,
    // minute 60, millisecond 1000. February 29 is refused in 2023 and also in 2100, a century year
    // not divisible by 400.
    const SYSTEMTIME bad[] = {
        systemTime(0, 0, 0),          systemTime(1600, 12, 31),     systemTime(30828, 1, 1),
        systemTime(2024, 0, 1),       systemTime(2024, 13, 1),      systemTime(2024, 1, 0),
        systemTime(2024, 4, 31),      systemTime(2023, 2, 29),      systemTime(2100, 2, 29),
        systemTime(2024, 1, 1, 24),   systemTime(2024, 1, 1, 0, 60), systemTime(2024, 1, 1, 0, 0, 60),
        systemTime(2024, 1, 1, 0, 0, 0, 1000),
    };
    for (const auto& st : bad) {
        SCOPED_TRACE(std::to_string(st.wYear) + "/" + std::to_string(st.wMonth) + "/" +
                     std::to_string(st.wDay));
        FILETIME ft = fileTime(12345);
        // Cleared in each round, so that the code left by the previous refusal cannot satisfy the
        // check.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // The counterpart to 2100 above: 2000 is divisible by 400 and has its leap day.
    const SYSTEMTIME leapDay2000 = systemTime(2000, 2, 29);
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&leapDay2000, &ft));
}

TEST(FileTimeToSystemTime, RefusesTheUpperHalfOfTheRange) {
    SYSTEMTIME st{};
    // The largest count with the top bit clear. It falls in 30828, a year the opposite conversion
    // refuses, so this value has no round trip.
    const FILETIME last = fileTime(0x7FFFFFFFFFFFFFFFULL);
    EXPECT_TRUE(FileTimeToSystemTime(&last, &st));
    EXPECT_EQ(st.wYear, 30828);
    const FILETIME tooLate = fileTime(0x8000000000000000ULL);
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &st));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FileTimeToSystemTime, EveryDayOfALeapCentury) {
    // Walks 2000-01-01 .. 2100-12-31 a day at a time; each day must follow the
    // one before it in the calendar, and convert back to the same count.
    SYSTEMTIME previous{};
    const SYSTEMTIME start = systemTime(2000, 1, 1);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&start, &ft));
    const std::uint64_t first = ticksOf(ft);
    // 101 years of 365 days are 36865, plus 25 leap days from 2000 to 2096, which makes 36890. The
    // last pass has day 36889 and lands on 2100-12-31.
    for (std::uint64_t day = 0; day < 36890; ++day) {
        const FILETIME now = fileTime(first + day * 24 * HOUR);
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&now, &st));
        if (day > 0) {
            const bool nextDay = st.wYear == previous.wYear && st.wMonth == previous.wMonth &&
                                 st.wDay == previous.wDay + 1;
            // Accepts a new month after any day. A month of the wrong length shows up in the
            // conversion back or in the end date checked after the loop.
            const bool nextMonth = st.wYear == previous.wYear && st.wMonth == previous.wMonth + 1 &&
                                   st.wDay == 1;
            const bool nextYear = st.wYear == previous.wYear + 1 && st.wMonth == 1 && st.wDay == 1 &&
                                  previous.wMonth == 12 && previous.wDay == 31;
            ASSERT_TRUE(nextDay || nextMonth || nextYear) << st.wYear << "/" << st.wMonth << "/" << st.wDay;
            ASSERT_EQ(st.wDayOfWeek, (previous.wDayOfWeek + 1) % 7);
        }
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        ASSERT_EQ(ticksOf(back), ticksOf(now));
        previous = st;
    }
    EXPECT_EQ(previous.wYear, 2100);
    EXPECT_EQ(previous.wMonth, 12);
    EXPECT_EQ(previous.wDay, 31);
}

TEST_F(TimeZone, FileTimeToLocalFileTimeAddsTheOffset) {
    // POSIX zone strings count hours west of Greenwich as positive, so JST-9 is nine hours ahead
    // of UTC and EST5 five hours behind.
    use("JST-9");
    const FILETIME utc = fileTime(UNIX_EPOCH);
    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(ticksOf(local), UNIX_EPOCH + 9 * HOUR);

    use("UTC0");
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(ticksOf(local), UNIX_EPOCH);

    use("EST5");
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(ticksOf(local), UNIX_EPOCH - 5 * HOUR);
}

TEST_F(TimeZone, LocalFileTimeToFileTimeUndoesIt) {
    use("JST-9");
    // The extra 1234567 ticks are a fraction of a second, about 0.123 s. They must come through
    // untouched, not rounded to milliseconds or seconds.
    const FILETIME local = fileTime(UNIX_EPOCH + 9 * HOUR + 1234567);
    FILETIME utc{};
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(ticksOf(utc), UNIX_EPOCH + 1234567);
    FILETIME again{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &again));
    EXPECT_EQ(ticksOf(again), ticksOf(local));
}

// The offset is the one in force now, whatever the date converted: a winter
// and a summer date move by the same amount, so a round trip is exact.
TEST_F(TimeZone, TheOffsetInForceNowAppliesToEveryDate) {
    // Summer time runs from the last Sunday in March to the last Sunday in October, so the
    // expected offset is 3600 or 7200 seconds depending on the day the test runs.
    use("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    localtime_r(&now, &fields);
    // Seconds east of UTC, taken from the C library for the present moment instead of being fixed
    // in the test.
    const std::int64_t offset = fields.tm_gmtoff;

    const SYSTEMTIME winter = systemTime(2023, 1, 15, 12);
    const SYSTEMTIME summer = systemTime(2023, 7, 15, 12);
    for (const SYSTEMTIME& st : {winter, summer}) {
        FILETIME utc{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &utc));
        FILETIME local{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        // The unsigned difference is cast to signed before comparing, so an offset west of UTC
        // would come out negative and not as a huge count.
        EXPECT_EQ(static_cast<std::int64_t>(ticksOf(local) - ticksOf(utc)),
                  offset * static_cast<std::int64_t>(SECOND));
        FILETIME back{};
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(ticksOf(back), ticksOf(utc));
    }
}

TEST_F(TimeZone, LocalConversionsRefuseToLeaveTheRange) {
    use("JST-9");
    FILETIME out = fileTime(42);
    const FILETIME early = fileTime(HOUR);  // 1601-01-01 01:00 local is still 1600 in UTC
    EXPECT_FALSE(LocalFileTimeToFileTime(&early, &out));
    // One hour below the upper limit: adding nine hours would pass it by eight.
    const FILETIME late = fileTime(0x7FFFFFFFFFFFFFFFULL - HOUR);
    EXPECT_FALSE(FileTimeToLocalFileTime(&late, &out));
    // Both refused calls were given out, and it still holds its starting 42: a failure writes no
    // result.
    EXPECT_EQ(ticksOf(out), 42u);
}

TEST_F(TimeZone, GetLocalTimeIsGetSystemTimeShiftedByTheOffset) {
    use("JST-9");
    SYSTEMTIME local{};
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    FILETIME localTicks{};
    FILETIME utcTicks{};
    ASSERT_TRUE(SystemTimeToFileTime(&local, &localTicks));
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &utcTicks));
    // What remains after taking off the nine hours is the time between the two reads. It is
    // signed, so a clock set back in between gives a small negative number.
    const std::int64_t apart = static_cast<std::int64_t>(ticksOf(localTicks) - ticksOf(utcTicks)) -
                               static_cast<std::int64_t>(9 * HOUR);
    // Read one after the other: the same instant give or take a minute.
    EXPECT_LT(apart < 0 ? -apart : apart, static_cast<std::int64_t>(60 * SECOND));
}

// The clock GetSystemTime reads. Not time(): glibc answers it from the
// coarse clock, which lags the precise one by up to a tick, so a second's
// turn between the two reads would put the system time past "after".
static std::time_t realtimeSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

TEST(GetSystemTime, MatchesTheSystemClock) {
    const std::time_t before = realtimeSeconds();
    SYSTEMTIME st{};
    GetSystemTime(&st);
    const std::time_t after = realtimeSeconds();
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    // The division drops the milliseconds just as tv_sec drops the nanoseconds, so the three
    // values can be compared as whole seconds.
    const auto seconds = static_cast<std::time_t>((ticksOf(ft) - UNIX_EPOCH) / SECOND);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_LT(st.wMilliseconds, 1000);

    // The day of the week is filled in: the same as the calendar gives.
    FILETIME again{};
    // The conversion to ticks ignores the day of the week, so the value computed here is
    // independent of the one GetSystemTime filled in.
    SYSTEMTIME computed{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &again));
    ASSERT_TRUE(FileTimeToSystemTime(&again, &computed));
    EXPECT_EQ(st.wDayOfWeek, computed.wDayOfWeek);
}

TEST(CompareFileTime, OrdersByTheWhole64BitCount) {
    // The two counts are neighbours, but their low halves are 0xFFFFFFFF and 0. Comparing the low
    // halves first would reverse the order.
    const FILETIME low = fileTime(0x00000001FFFFFFFFULL);
    const FILETIME high = fileTime(0x0000000200000000ULL);  // larger high half, smaller low half
    EXPECT_EQ(CompareFileTime(&low, &high), -1);
    EXPECT_EQ(CompareFileTime(&high, &low), 1);
    EXPECT_EQ(CompareFileTime(&low, &low), 0);
}

TEST(GetTickCount, IsMonotonicMilliseconds) {
    const ULONGLONG first = GetTickCount64();
    // Read between two 64-bit counts and compared by distance from the first in 32-bit arithmetic,
    // which survives a wrap: from 0xFFFFFFFE to 1 is 3.
    const DWORD narrow = GetTickCount();
    const ULONGLONG second = GetTickCount64();
    EXPECT_LE(first, second);
    // The 32-bit count is the low half of the 64-bit one.
    EXPECT_LE(static_cast<DWORD>(narrow - static_cast<DWORD>(first)),
              static_cast<DWORD>(second - first));
    ULONGLONG previous = GetTickCount64();
    // Reads in quick succession often fall in the same millisecond, so equal values are accepted
    // and a step back is not.
    for (int i = 0; i < 1000; ++i) {
        const ULONGLONG now = GetTickCount64();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

// The tick count is not the wall clock: it follows the monotonic clock.
TEST(GetTickCount64, FollowsTheMonotonicClock) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Rounded down to whole milliseconds: 12 s and 345678901 ns give 12345. Both bounds are cut
    // the same way, so a tick count that rounded up could exceed the later one.
    const ULONGLONG before = static_cast<ULONGLONG>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    const ULONGLONG ticks = GetTickCount64();
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const ULONGLONG after = static_cast<ULONGLONG>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    EXPECT_GE(ticks, before);
    EXPECT_LE(ticks, after);
}
