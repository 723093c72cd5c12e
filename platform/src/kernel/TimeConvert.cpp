// Calendar fields <-> FILETIME, and the UTC/local file-time shift.
#include <win32/time.h>

#include <cstdint>
#include <ctime>

namespace {

// A FILETIME counts 100 ns ticks, so a millisecond holds 10000 of them. The constants are unsigned
// 64-bit, which keeps products such as days * TICKS_PER_DAY out of 32-bit arithmetic.
constexpr std::uint64_t TICKS_PER_MILLISECOND = 10000;
constexpr std::uint64_t TICKS_PER_SECOND = 10000000;
constexpr std::uint64_t SECONDS_PER_DAY = 86400;
constexpr std::uint64_t TICKS_PER_DAY = TICKS_PER_SECOND * SECONDS_PER_DAY;
constexpr std::uint64_t FILETIME_LIMIT = std::uint64_t{1} << 63;  // first value Win32 refuses

// Days from 1601-01-01 (a year after a 400-year cycle start, which keeps the
// arithmetic non-negative) to the given date of the proleptic Gregorian calendar.
std::int64_t daysSince1601(int year, int month, int day) {
    // Count from March so that the leap day closes the year.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t m = month <= 2 ? month + 9 : month - 3;  // 0 March .. 11 February
    // Gives 0, 31, 61, 92 for March, April, May, June, and so on to 337 for February. February
    // comes last, so its varying length never enters the sum.
    const std::int64_t daysBeforeMonth = (153 * m + 2) / 5;
    // The leap terms use y itself: 29 February of calendar year y lies just before 1 March of y.
    const std::int64_t daysBeforeYear = 365 * y + y / 4 - y / 100 + y / 400;
    // 1601-01-01 counted the same way: y 1600, month index 10, day 1.
    constexpr std::int64_t origin = 365 * 1600 + 400 - 16 + 4 + (153 * 10 + 2) / 5 + 1;
    // Example: 1601-03-01 has y 1601 and m 0, one counted year after 1600 with day 1, and gives
    // 365 + 1 - 307 = 59, the days of January and February.
    return daysBeforeYear + daysBeforeMonth + day - origin;
}

// The date of a day count from 1601-01-01 (0 or more).
void dateOf(std::uint64_t days, int& year, int& month, int& day) {
    // Shift the origin to 1600-03-01, the start of a 400-year cycle.
    const std::uint64_t shifted = days + 306;
    const std::uint64_t era = shifted / 146097;
    const std::uint64_t dayOfEra = shifted % 146097;
    // The divisions take out the leap days met so far, so that 365 divides evenly into years. The
    // last term matters only on the era's final day: 146096 - 100 + 4 - 1 = 145999 gives year 399,
    // where 146000 would give 400.
    const std::uint64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of daysSince1601. Day count 0 is shifted to 306, which gives index
    // 10 and day 1: January, so the year goes up by one to 1601.
    const std::uint64_t monthIndex = (5 * dayOfYear + 2) / 153;  // 0 March .. 11 February
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(1600 + era * 400 + yearOfEra + (month <= 2 ? 1 : 0));
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table unchecked.
int daysInMonth(int year, int month) {
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : DAYS[month - 1];
}

std::uint64_t ticksOf(const FILETIME& fileTime) {
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    return (std::uint64_t{fileTime.dwHighDateTime} << 32) | fileTime.dwLowDateTime;
}

void setTicks(FILETIME& fileTime, std::uint64_t ticks) {
    fileTime.dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// Seconds east of UTC in force now. tzset first, so a changed TZ is seen the way
// Win32 sees a changed time-zone setting.
std::int64_t currentOffsetSeconds() {
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        // With no local time to be had, offset 0 makes the shift leave the file time as it is.
        return 0;
    }
    return local.tm_gmtoff;
}

// ticks + offset seconds, refused when the result leaves the range Win32 accepts.
BOOL shift(const FILETIME* from, LPFILETIME to, std::int64_t offsetSeconds) {
    if (from == nullptr || to == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::uint64_t ticks = ticksOf(*from);
    const std::uint64_t delta =
        static_cast<std::uint64_t>(offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) * TICKS_PER_SECOND;
    std::uint64_t result;
    if (offsetSeconds >= 0) {
        // Comparing against the room left, rather than adding first, keeps the unsigned sum from
        // wrapping. The result stays strictly below the limit.
        if (ticks >= FILETIME_LIMIT || delta >= FILETIME_LIMIT - ticks) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        result = ticks + delta;
    } else {
        // A result before 1601 is refused: at UTC+9, a local time of 01:00 on 1601-01-01 has
        // 36000000000 ticks, less than the delta of 324000000000.
        if (ticks >= FILETIME_LIMIT || delta > ticks) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        result = ticks - delta;
    }
    // Written only after the input was read and checked, so both pointers may name the same object
    // and a refusal leaves the output untouched.
    setTicks(*to, result);
    return TRUE;
}

}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (lpSystemTime == nullptr || lpFileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& st = *lpSystemTime;
    // The month is checked before daysInMonth uses it. Year 30827 is the last that fits whole
    // below FILETIME_LIMIT, so the sum below cannot overflow. wDayOfWeek is ignored.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > daysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59 || st.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto days = static_cast<std::uint64_t>(daysSince1601(st.wYear, st.wMonth, st.wDay));
    const std::uint64_t seconds =
        std::uint64_t{st.wHour} * 3600 + std::uint64_t{st.wMinute} * 60 + st.wSecond;
    setTicks(*lpFileTime,
             days * TICKS_PER_DAY + seconds * TICKS_PER_SECOND + st.wMilliseconds * TICKS_PER_MILLISECOND);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (lpFileTime == nullptr || lpSystemTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::uint64_t ticks = ticksOf(*lpFileTime);
    if (ticks >= FILETIME_LIMIT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::uint64_t days = ticks / TICKS_PER_DAY;
    const std::uint64_t ticksOfDay = ticks % TICKS_PER_DAY;
    const std::uint64_t secondOfDay = ticksOfDay / TICKS_PER_SECOND;
    int year = 0;
    int month = 0;
    int day = 0;
    dateOf(days, year, month, day);
    SYSTEMTIME& st = *lpSystemTime;
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    st.wHour = static_cast<WORD>(secondOfDay / 3600);
    st.wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    st.wSecond = static_cast<WORD>(secondOfDay % 60);
    // Ticks below a millisecond are dropped: 15000 ticks read as 1 ms and convert back to 10000.
    st.wMilliseconds = static_cast<WORD>(ticksOfDay % TICKS_PER_SECOND / TICKS_PER_MILLISECOND);
    return TRUE;
}

// The offset is today's, not the one in force at the file time's own date, so a summer date
// converted in winter gets the winter offset.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    return shift(lpFileTime, lpLocalFileTime, currentOffsetSeconds());
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
    return shift(lpLocalFileTime, lpFileTime, -currentOffsetSeconds());
}

// Orders the full 64-bit values as unsigned, so those at or above FILETIME_LIMIT, which the
// conversions refuse, still compare as the larger.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
    const std::uint64_t first = ticksOf(*lpFileTime1);
    const std::uint64_t second = ticksOf(*lpFileTime2);
    return first < second ? -1 : (first > second ? 1 : 0);
}
