/*
 * Calendar arithmetic, SYSTEMTIME conversion and text forms for date-times. Both the weekday and
 * the day count rest on one month shift, and the differences build on the day count: days first,
 * then seconds from days and time of day, then milliseconds from seconds. Values that arrive as
 * SYSTEMTIME pass through fromSystemTime, which computes the weekday afresh, while parsing fills
 * the fields one by one and leaves the weekday alone. Reading and writing text share the same
 * three patterns, so a change to one of them alters both directions.
 */
#include "orva3/UtilityDateTime.h"

#include <algorithm>

#include <win32/time.h>

#include <iterator>
#include <vector>

#include "orva3/define/DefineDateTime.h"
#include "orva3/define/DefineFormat.h"
#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"

namespace orva3 {

namespace {

// January and February count as months 13 and 14 of the year before, so that
// the leap day ends the counted year.
void shiftJanuaryFebruary(std::int64_t& year, std::int64_t& month) {
    // 2024/02/29 becomes day 29 of month 14 of 2023, directly before month 3 of 2024. A month of 0
    // is shifted as well and counts as December of the year before.
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
}

}  // namespace

// The formulas are evaluated in 64 bits: the same results as 32-bit arithmetic
// wherever that does not overflow, and no overflow for any int field.
int UtilityDateTime::getDayOfWeek(int year, int month, int day) {
    std::int64_t y = year;
    std::int64_t m = month;
    shiftJanuaryFebruary(y, m);
    // A common year moves the weekday on by one (365 = 52 × 7 + 1), hence the bare y, and the
    // three quotients add the leap days. (13 * m + 8) / 5 carries the uneven month lengths.
    // 2024/03/01: 2024 + 506 - 20 + 5 + 9 + 1 = 2525, and 2525 % 7 = 5, Friday.
    const std::int64_t sum = y + y / 4 - y / 100 + y / 400 + (13 * m + 8) / 5 + day;
    const std::int64_t weekday = sum % 7;
    // The remainder takes the sign of the sum, so a negative year can give -6 to -1; adding 7
    // brings it back into 0 to 6.
    return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

std::int64_t UtilityDateTime::toDayNumber(int year, int month, int day) {
    std::int64_t y = year;
    std::int64_t m = month;
    shiftJanuaryFebruary(y, m);
    // 28 * m plus the month quotient gives each month its true length: March to April goes from 84
    // + 9 to 112 + 12, which is 31 days. The 399 sets the origin: 0001/01/01 is month 13 of year
    // 0, so 35 + 364 + 1 - 399 = 1.
    return 365 * y + y / 4 - y / 100 + y / 400 + (13 * m + 8) / 5 + 28 * m + day - 399;
}

std::int64_t UtilityDateTime::diffDateParts(int year1, int month1, int day1,
                                            int year2, int month2, int day2) {
    return toDayNumber(year2, month2, day2) - toDayNumber(year1, month1, day1);
}

std::int64_t UtilityDateTime::diffDays(const type::DateTime& first, const type::DateTime& second) {
    return diffDateParts(first.getYear(), first.getMonth(), first.getDay(),
                         second.getYear(), second.getMonth(), second.getDay());
}

// Hours, minutes and seconds beyond their usual range are simply counted: 25:00:00 gives 90000,
// and a minute of -1 comes back from the unsigned sum as -60.
std::int64_t UtilityDateTime::toSecondOfDay(std::int64_t hour, std::int64_t minute, std::int64_t second) {
    // Unsigned so that absurd arguments wrap instead of overflowing.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(hour) * 3600 +
                                     static_cast<std::uint64_t>(minute) * 60 +
                                     static_cast<std::uint64_t>(second));
}

std::int64_t UtilityDateTime::diffTimeParts(int hour1, int minute1, int second1,
                                            int hour2, int minute2, int second2) {
    return toSecondOfDay(hour2, minute2, second2) - toSecondOfDay(hour1, minute1, second1);
}

std::int64_t UtilityDateTime::diffTimeOfDay(const type::DateTime& first, const type::DateTime& second) {
    return diffTimeParts(first.getHour(), first.getMinute(), first.getSecond(),
                         second.getHour(), second.getMinute(), second.getSecond());
}

// days × 86400 + the difference of the times of day. Unsigned arithmetic: the
// same result for every real date, and years near the int limits wrap instead
// of overflowing.
std::int64_t UtilityDateTime::diffSeconds(const type::DateTime& first, const type::DateTime& second) {
    // A negative difference survives the unsigned detour, since the cast back restores its sign.
    // From 2024/02/29 23:59:50 to 2024/03/01 00:00:10 there is 1 day and -86380 seconds of day:
    // 86400 - 86380 = 20.
    const auto days = static_cast<std::uint64_t>(diffDays(first, second));
    const auto seconds = static_cast<std::uint64_t>(diffTimeOfDay(first, second));
    return static_cast<std::int64_t>(days * 86400 + seconds);
}

std::int64_t UtilityDateTime::diffMilliseconds(const type::DateTime& first, const type::DateTime& second) {
    const auto seconds = static_cast<std::uint64_t>(diffSeconds(first, second));
    // This part may be negative while the seconds are positive: from .900 to .100 of the next
    // second is 1000 - 800 = 200.
    const auto milliseconds = static_cast<std::uint64_t>(
        static_cast<std::int64_t>(second.getMillisecond()) - first.getMillisecond());
    return static_cast<std::int64_t>(seconds * 1000 + milliseconds);
}

std::string UtilityDateTime::getMonthName(int month) {
    if (month < define::DefineDateTime::MONTH_MIN || month > define::DefineDateTime::MONTH_MAX) {
        return std::string();
    }
    const auto& names = define::DefineDateTime::MONTH_NAMES_SHORT;
    // Months count from 1 and the table from 0. The size test below keeps the access inside the
    // table even if it holds fewer names than the month limits allow.
    const auto index = static_cast<std::size_t>(month - 1);
    return index < names.size() ? names[index] : std::string();
}

type::DateTime UtilityDateTime::fromSystemTime(const SYSTEMTIME& systemTime) {
    type::DateTime value;
    value.setYear(systemTime.wYear);
    value.setMonth(systemTime.wMonth);
    value.setDay(systemTime.wDay);
    value.setDayOfWeek(getDayOfWeek(systemTime.wYear, systemTime.wMonth, systemTime.wDay));
    value.setHour(systemTime.wHour);
    value.setMinute(systemTime.wMinute);
    value.setSecond(systemTime.wSecond);
    value.setMillisecond(systemTime.wMilliseconds);
    return value;
}

type::DateTime UtilityDateTime::toDateTime(const SYSTEMTIME& systemTime) { return fromSystemTime(systemTime); }

SYSTEMTIME UtilityDateTime::toSystemTime(const type::DateTime& value) {
    SYSTEMTIME systemTime{};
    // The casts keep the low 16 bits, so a field of -1 is stored as 65535.
    systemTime.wYear = static_cast<WORD>(value.getYear());
    systemTime.wMonth = static_cast<WORD>(value.getMonth());
    systemTime.wDayOfWeek = static_cast<WORD>(value.getDayOfWeek());
    systemTime.wDay = static_cast<WORD>(value.getDay());
    systemTime.wHour = static_cast<WORD>(value.getHour());
    systemTime.wMinute = static_cast<WORD>(value.getMinute());
    systemTime.wSecond = static_cast<WORD>(value.getSecond());
    systemTime.wMilliseconds = static_cast<WORD>(value.getMillisecond());
    return systemTime;
}

// A value the platform cannot convert (a month of 0, a day of 45) gives the
// cleared value rather than whatever an unset record would hold.
type::DateTime UtilityDateTime::localToUtc(const type::DateTime& value) {
    // The shift to UTC works on a FILETIME, hence the way there and back. The chain below stops at
    // the first conversion that fails.
    const SYSTEMTIME local = toSystemTime(value);
    FILETIME localFileTime{};
    FILETIME utcFileTime{};
    SYSTEMTIME utc{};
    if (!SystemTimeToFileTime(&local, &localFileTime) ||
        !LocalFileTimeToFileTime(&localFileTime, &utcFileTime) ||
        !FileTimeToSystemTime(&utcFileTime, &utc)) {
        // Returned directly, because an all-zero SYSTEMTIME sent through fromSystemTime would get
        // a computed weekday of 3 instead of the cleared 0.
        return type::DateTime();
    }
    // The weekday is computed from the UTC date, so it is right when the shift crosses midnight
    // and also when the value came from parse with its weekday still 0.
    return fromSystemTime(utc);
}

type::DateTime UtilityDateTime::toUtc(const type::DateTime& value) { return localToUtc(value); }

// The scanner reads NUL-terminated bytes, so a text with a NUL inside would be
// judged by its head alone; such a text is no date-time.
type::DateTime UtilityDateTime::parse(const std::string& text) {
    type::DateTime value;
    if (text.find('\0') != std::string::npos) {
        return value;
    }
    // Longest first; the first match ends the search. Pointers spare copying the pattern texts.
    const std::string* const patterns[] = {&define::DefineFormat::PATTERN_DATETIME_MS,
                                           &define::DefineFormat::PATTERN_DATETIME,
                                           &define::DefineFormat::PATTERN_DATE};
    std::vector<std::string> fields;
    bool matched = false;
    for (const std::string* pattern : patterns) {
        // Each try starts with an empty list, so nothing from a failed pattern can push the later
        // fields out of their places.
        fields.clear();
        if (UtilityFormat::scan(pattern->c_str(), text.c_str(), fields) != 0) {
            matched = true;
            break;
        }
    }
    if (!matched) {
        return value;
    }
    // The fields in the order the patterns scan them: year to millisecond.
    const std::size_t count = std::min<std::size_t>(fields.size(), 7);
    // A shorter pattern yields fewer fields, and those it lacks keep their cleared values: a date
    // alone leaves the time at 0.
    for (std::size_t i = 0; i < count; ++i) {
        const int number = UtilityNumber::stringToInt(fields[i]);
        switch (i) {
            case 0: value.setYear(number); break;
            case 1: value.setMonth(number); break;
            case 2: value.setDay(number); break;
            case 3: value.setHour(number); break;
            case 4: value.setMinute(number); break;
            case 5: value.setSecond(number); break;
            // Only index 6 arrives here, as count is capped at 7.
            default: value.setMillisecond(number); break;
        }
    }
    return value;
}

std::string UtilityDateTime::formatById(const type::DateTime& value, int formatId) {
    using define::DefineDateTime;
    using define::DefineFormat;
    // The values must follow the order and number of the fields in the chosen pattern: seven, six
    // or three, year first. The same order is relied on by the switch in parse.
    switch (formatId) {
    case DefineDateTime::FORMAT_DATETIME_MS:
        return UtilityFormat::format(DefineFormat::PATTERN_DATETIME_MS.c_str(), value.getYear(),
                                     value.getMonth(), value.getDay(), value.getHour(),
                                     value.getMinute(), value.getSecond(), value.getMillisecond());
    case DefineDateTime::FORMAT_DATETIME:
        return UtilityFormat::format(DefineFormat::PATTERN_DATETIME.c_str(), value.getYear(),
                                     value.getMonth(), value.getDay(), value.getHour(),
                                     value.getMinute(), value.getSecond());
    case DefineDateTime::FORMAT_DATE:
        return UtilityFormat::format(DefineFormat::PATTERN_DATE.c_str(), value.getYear(),
                                     value.getMonth(), value.getDay());
    default:
        return std::string();
    }
}

std::string UtilityDateTime::format(const type::DateTime& value, int formatId) {
    return formatById(value, formatId);
}

type::DateTime UtilityDateTime::now() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return fromSystemTime(local);
}

}  // namespace orva3
